/*
 * Makes a uniquely named folder, reads and writes files below it as raw bytes, and deletes the
 * whole tree at the end.
 */
#include "scratchFolder.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace fs = std::filesystem;

ScratchFolder::ScratchFolder() {
    std::string pattern = (fs::temp_directory_path() / "vantle-test-XXXXXX").string();
    // mkdtemp replaces the six X in place, so `pattern` holds the real path afterwards.
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot make a temporary folder");
    }
    root = pattern;
}

ScratchFolder::~ScratchFolder() {
    // With an error_code a failed removal is ignored instead of throwing out of the destructor.
    std::error_code ignored;
    fs::remove_all(root, ignored);
}

void ScratchFolder::write(const fs::path& relative, std::string_view content) const {
    const fs::path target = root / relative;
    fs::create_directories(target.parent_path());
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out.write(content.data(), std::streamsize(content.size()));
}

std::string ScratchFolder::read(const fs::path& relative) const {
    std::ifstream in(root / relative, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}
