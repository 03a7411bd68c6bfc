// Linked into every test that drives the main window: before main, HOME,
// XDG_CONFIG_HOME and XDG_STATE_HOME point into a folder of the test's own, so
// that what the program keeps per installation (its device id, what it saw of
// the files) never lands in the real home.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

class PrivateHome {
  public:
    PrivateHome() {
        std::error_code error;
        std::string pattern = (std::filesystem::temp_directory_path(error) / "vantle-home-XXXXXX");
        if (mkdtemp(pattern.data()) == nullptr) {
            std::abort();
        }
        root = pattern;
        const std::string config = (root / ".config").native();
        std::filesystem::create_directory(config);
        setenv("HOME", root.c_str(), 1);
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        setenv("XDG_STATE_HOME", (root / ".local/state").c_str(), 1);
    }
    ~PrivateHome() {
        std::error_code error;
        std::filesystem::remove_all(root, error);
    }
    PrivateHome(const PrivateHome&) = delete;
    PrivateHome& operator=(const PrivateHome&) = delete;

  private:
    std::filesystem::path root;
};

const PrivateHome home;

} // namespace
