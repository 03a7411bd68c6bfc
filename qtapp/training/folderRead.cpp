#include <QtConcurrent>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <fmt/core.h>
#include <sys/stat.h>
#include <unistd.h>

#include "api.h"
#include "folderSession.h"

bool readQuestionFile(const std::string& path, std::string& content) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return false;
    }
    // The file may have been swapped for a pipe since: the descriptor is
    // checked again, and opening without blocking cannot hang meanwhile.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        return false;
    }
    bool readable =
        ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= maxQuestionFileSize;
    if (readable) {
        content.resize(static_cast<size_t>(info.st_size));
        size_t got = 0;
        while (got < content.size()) {
            const ssize_t n = ::read(fd, content.data() + got, content.size() - got);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                readable = n == 0;
                break;
            }
            got += static_cast<size_t>(n);
        }
        content.resize(got); // a file that shrank meanwhile
    }
    ::close(fd);
    return readable;
}

std::string skippedFilesLine(const std::vector<FileOutcome>& files) {
    std::string names;
    int count = 0;
    for (const FileOutcome& file : files) {
        if (file.error.empty() && !file.unreadable) {
            continue;
        }
        if (count++ > 0) {
            names += ", ";
        }
        if (file.unreadable) {
            fmt::format_to(std::back_inserter(names), "{} (unreadable)", file.name);
        } else {
            fmt::format_to(std::back_inserter(names), "{} ({}:{})", file.name, file.row,
                           file.column);
        }
    }
    if (count == 0) {
        return {};
    }
    return count == 1 ? fmt::format(skippedOneFileText, names)
                      : fmt::format(skippedFilesText, count, names);
}

FolderSession::~FolderSession() {
    ParseInfo owned{std::move(questions), 0};
    deleteQuestions(owned);
    for (FileOutcome& file : files) {
        deleteQuestions(file.parsed);
    }
}

void FolderSession::check(FileOutcome& file) {
    if (cancelled.load(std::memory_order_relaxed)) {
        return;
    }
    std::string content;
    if (!readQuestionFile(folder + '/' + file.name, content)) {
        file.unreadable = true;
    } else {
        Result<ParseInfo> result = transpileSilently(std::move(content));
        file.parsed = std::move(result.value);
        file.error = std::move(result.error);
        file.row = result.row;
        file.column = result.column;
    }
    done.fetch_add(1, std::memory_order_relaxed);
}

// Directories are walked, not read, even when named *.krel; links to
// directories are not followed, so a loop of links ends. Whatever else carries
// the name is a question file, and reading it tells a good one from the rest.
static bool isQuestionFile(const std::filesystem::directory_entry& entry) {
    const std::string& path = entry.path().native();
    std::error_code error;
    return path.ends_with(".krel") && !entry.is_directory(error);
}

void FolderSession::read() {
    namespace fs = std::filesystem;
    std::error_code error;
    fs::recursive_directory_iterator walk(folder, fs::directory_options::skip_permission_denied,
                                          error);
    listed = !error && !folder.empty();
    const size_t prefix = folder.size() + (folder.ends_with('/') ? 0 : 1);
    while (listed && walk != fs::recursive_directory_iterator()) {
        if (cancelled.load(std::memory_order_relaxed)) {
            return;
        }
        if (isQuestionFile(*walk)) {
            files.push_back({walk->path().native().substr(prefix), {}, {}, 0, 0, false});
        }
        walk.increment(error);
        if (error) {
            break; // what was listed so far is still read
        }
    }
    // std::string compares as unsigned bytes: the byte order of the paths.
    std::sort(files.begin(), files.end(),
              [](const FileOutcome& a, const FileOutcome& b) { return a.name < b.name; });
    found.store(static_cast<int>(files.size()), std::memory_order_relaxed);

    QtConcurrent::blockingMap(files, [this](FileOutcome& file) { check(file); });
    if (cancelled.load(std::memory_order_relaxed)) {
        return;
    }
    skippedLine = skippedFilesLine(files);
    for (FileOutcome& file : files) {
        questions.insert(questions.end(), file.parsed.questions.begin(),
                         file.parsed.questions.end());
        file.parsed.questions.clear();
    }
    files.clear();
}
