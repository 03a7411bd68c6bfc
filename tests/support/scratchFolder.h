#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// A fresh folder below the system's temporary folder, removed with all it
// holds when the object goes (links are removed, not followed).
class ScratchFolder {
  public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& path() const { return root; }
    std::filesystem::path operator/(const std::filesystem::path& relative) const {
        return root / relative;
    }
    // Writes `content` to `relative` below the folder, making its folders.
    void write(const std::filesystem::path& relative, std::string_view content) const;
    // The whole content of `relative`, empty when it cannot be read.
    std::string read(const std::filesystem::path& relative) const;

  private:
    std::filesystem::path root;
};
