#pragma once

// Points HOME and XDG_CONFIG_HOME at a fresh folder for as long as it lives,
// so that a test neither reads the user's settings nor writes beside them.

#include <optional>
#include <string>

#include "environment.h"
#include "scratchFolder.h"

class TemporaryHome {
  public:
    TemporaryHome() : home(folder.path().string()), config((folder.path() / ".config").string()) {
        homeVariable.emplace("HOME", home.c_str());
        configVariable.emplace("XDG_CONFIG_HOME", config.c_str());
    }

    bool isValid() const { return !home.empty(); }
    const std::string& path() const { return home; }
    // Where the program keeps its settings inside this home.
    std::string settingsFile() const { return config + "/vantle/vantle.conf"; }

  private:
    ScratchFolder folder;
    std::string home;
    std::string config;
    std::optional<ScopedVariable> homeVariable;
    std::optional<ScopedVariable> configVariable;
};
