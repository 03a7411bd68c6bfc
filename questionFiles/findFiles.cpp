#include "findFiles.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string_view>
#include <sys/stat.h>
#include <system_error>

namespace fs = std::filesystem;

namespace {

bool isQuestionFile(std::string_view name) {
    return name.ends_with(questionFileSuffix);
}

// The program's own folder of a memorybase (its review history): never
// question files, and a folder that cannot be read there is no skipped file.
constexpr std::string_view ownFolderName = ".vantle";

// The directories still to search are kept in a list, not on the call stack,
// so that no depth of nesting can overflow it.
struct Search {
    const fs::path root;
    std::vector<FoundPath> found; // paths relative to the root until the end
    std::vector<std::string> pending;

    void searchDirectory(const std::string& relative) {
        std::error_code failure;
        fs::directory_iterator entries(relative.empty() ? root : root / relative, failure);
        for (; !failure && entries != fs::directory_iterator(); entries.increment(failure)) {
            const fs::directory_entry& entry = *entries;
            std::string name = entry.path().filename().string();
            std::string path = relative.empty() ? name : relative + '/' + name;
            // The entry's own type comes with the listing: asking for it costs
            // no further call to the system but for links.
            std::error_code ignored;
            const bool isLink = entry.is_symlink(ignored);
            if (!isLink && entry.is_directory(ignored)) {
                if (name != ownFolderName) {
                    pending.push_back(std::move(path));
                }
            } else if (isQuestionFile(name) && !(isLink && entry.is_directory(ignored))) {
                // Whatever else it is, reading it tells: a FIFO or a dangling
                // link is then reported, not silently left out.
                found.push_back({std::move(path), {}});
            }
        }
        if (failure) {
            found.push_back({relative, failure.message()});
        }
    }

    // root / relative as plain text: the same path without parsing it again.
    std::string joined(const std::string& relative) const {
        const std::string& base = root.native();
        return base.ends_with('/') ? base + relative : base + '/' + relative;
    }

    void run() {
        pending.push_back({});
        while (!pending.empty()) {
            std::string relative = std::move(pending.back());
            pending.pop_back();
            searchDirectory(relative);
        }
        std::sort(found.begin(), found.end(),
                  [](const FoundPath& a, const FoundPath& b) { return a.path < b.path; });
        for (FoundPath& entry : found) {
            // The root itself is shown as given, without a slash put behind it.
            entry.path = entry.path.empty() ? root.string() : joined(entry.path);
        }
    }
};

} // namespace

std::vector<FoundPath> findQuestionFiles(const std::string& argument) {
    struct stat info;
    if (stat(argument.c_str(), &info) != 0) {
        return {{argument, std::generic_category().message(errno)}};
    }
    if (!S_ISDIR(info.st_mode)) {
        return {{argument, {}}};
    }
    Search search{argument, {}, {}};
    search.run();
    return std::move(search.found);
}
