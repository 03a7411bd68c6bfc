#pragma once

// Points HOME and XDG_CONFIG_HOME at a fresh folder for as long as it lives,
// so that a test neither reads the user's settings nor writes beside them.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

class TemporaryHome {
  public:
    TemporaryHome() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "vantle-home-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) {
            home = pattern;
            config = home + "/.config";
            setenv("HOME", home.c_str(), 1);
            setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        }
    }
    ~TemporaryHome() {
        if (!home.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(home, ignored);
        }
    }
    TemporaryHome(const TemporaryHome&) = delete;
    TemporaryHome& operator=(const TemporaryHome&) = delete;

    bool isValid() const { return !home.empty(); }
    const std::string& path() const { return home; }
    // Where the program keeps its settings inside this home.
    std::string settingsFile() const { return config + "/vantle/vantle.conf"; }

  private:
    std::string home;
    std::string config;
};
