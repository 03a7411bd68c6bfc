#include "logs.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>

#include "dates.h"
#include "key.h"
#include "threads.h"

namespace {

std::string systemReason(int error) {
    return std::generic_category().message(error);
}

// A file descriptor closed when it goes.
struct Descriptor {
    int fd = -1;
    explicit Descriptor(int fd) : fd(fd) {}
    ~Descriptor() {
        if (fd >= 0) {
            close(fd);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
};

// Positions of the fields of a line; a record's first three fields have fixed widths.
constexpr size_t keyAt = logTimeLength + 1;
constexpr size_t thirdAt = keyAt + 17;
constexpr std::string_view carryWord = "carry";
constexpr std::string_view undoWord = "undo";
// A review with a one-digit ms and a one-byte path, and its line feed.
constexpr size_t shortestRecordLine = thirdAt + 7;

// 1 to 8 decimal digits of at most maxAnswerMs.
bool parseMs(std::string_view text, uint32_t& ms) {
    if (text.empty() || text.size() > 8) {
        return false;
    }
    uint32_t value = 0;
    for (char c : text) {
        const unsigned digit = unsigned(c) - '0';
        if (digit > 9) {
            return false;
        }
        value = value * 10 + digit;
    }
    ms = value;
    return value <= maxAnswerMs;
}

// A path field: not empty, no tab, and every backslash one of the four escapes.
bool isPathField(std::string_view path) {
    if (path.empty() || std::memchr(path.data(), '\t', path.size()) != nullptr) {
        return false;
    }
    const char* p = path.data();
    const char* end = p + path.size();
    while ((p = static_cast<const char*>(std::memchr(p, '\\', size_t(end - p)))) != nullptr) {
        if (p + 1 == end) {
            return false;
        }
        const char escaped = p[1];
        if (escaped != '\\' && escaped != 't' && escaped != 'n' && escaped != 'r') {
            return false;
        }
        p += 2;
    }
    return true;
}

// The record `line` holds, or false when it is not of a record's shape.
bool parseRecord(std::string_view line, LogTimeReader& times, LogRecord& record) {
    if (line.size() < thirdAt + 3 || line[logTimeLength] != '\t' || line[thirdAt - 1] != '\t') {
        return false;
    }
    std::optional<int64_t> time = times.parse(line.substr(0, logTimeLength));
    std::optional<uint64_t> key = parseKey(line.substr(keyAt, 16));
    if (!time || !key) {
        return false;
    }
    record.timeMs = *time;
    record.key = *key;
    std::string_view rest = line.substr(thirdAt);
    if (rest[0] >= '1' && rest[0] <= '4' && rest[1] == '\t') {
        record.grade = uint8_t(rest[0] - '0');
        record.fromKey = 0;
        rest.remove_prefix(2);
        const size_t tab = rest.find('\t');
        if (tab == std::string_view::npos || !parseMs(rest.substr(0, tab), record.ms)) {
            return false;
        }
        return isPathField(rest.substr(tab + 1));
    }
    if (rest.starts_with(carryWord) && rest.size() > carryWord.size() + 18 &&
        rest[carryWord.size()] == '\t' && rest[carryWord.size() + 17] == '\t') {
        std::optional<uint64_t> fromKey = parseKey(rest.substr(carryWord.size() + 1, 16));
        if (!fromKey) {
            return false;
        }
        record.grade = 0;
        record.ms = 0;
        record.fromKey = *fromKey;
        return isPathField(rest.substr(carryWord.size() + 18));
    }
    if (rest.starts_with(undoWord) && rest.size() > undoWord.size() + logTimeLength + 2 &&
        rest[undoWord.size()] == '\t' && rest[undoWord.size() + 1 + logTimeLength] == '\t') {
        std::optional<int64_t> undone =
            times.parse(rest.substr(undoWord.size() + 1, logTimeLength));
        // An undo cannot come before what it takes back.
        if (!undone || *undone > record.timeMs) {
            return false;
        }
        record = undoRecord(record.timeMs, record.key, *undone);
        return isPathField(rest.substr(undoWord.size() + 2 + logTimeLength));
    }
    return false;
}

// Reads the log `name` of the open folder `folder` into `file`.
void readLog(int folder, LogFile& file) {
    struct stat info;
    if (fstatat(folder, file.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        file.refused = systemReason(errno);
        return;
    }
    auto refusal = [](const struct stat& s) -> const char* {
        if (S_ISLNK(s.st_mode)) {
            return logLinkReason;
        }
        if (!S_ISREG(s.st_mode)) {
            return logNotRegularReason;
        }
        return s.st_size > maxLogBytes ? logTooLargeReason : nullptr;
    };
    // Looked at before it is opened, since opening a device alone can act on
    // it; then what was opened is looked at again, should it have been replaced.
    if (const char* refused = refusal(info)) {
        file.refused = refused;
        return;
    }
    Descriptor log(openat(folder, file.name.c_str(),
                          O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (log.fd < 0) {
        file.refused = errno == ELOOP ? logLinkReason : systemReason(errno);
        return;
    }
    // A writer appends a whole line under an exclusive lock: the shared one
    // keeps a line being written out of what is read.
    flock(log.fd, LOCK_SH);
    if (fstat(log.fd, &info) != 0) {
        file.refused = systemReason(errno);
        return;
    }
    if (const char* refused = refusal(info)) {
        file.refused = refused;
        return;
    }
    std::string bytes;
    bytes.resize(size_t(info.st_size));
    size_t filled = 0;
    while (filled < bytes.size()) {
        const ssize_t n = read(log.fd, bytes.data() + filled, bytes.size() - filled);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            file.refused = systemReason(errno);
            return;
        }
        if (n == 0) {
            break;
        }
        filled += size_t(n);
    }
    flock(log.fd, LOCK_UN);
    bytes.resize(filled);
    parseLog(bytes, file);
}

bool isLogName(const char* name) {
    const std::string_view n(name);
    return n.size() > std::strlen(logSuffix) && n[0] != '.' && n.ends_with(logSuffix);
}

// Opens `name` below `parent` as a folder, not following a link; the reason
// when that fails, empty and fd -1 when it does not exist.
std::string openFolder(int parent, const char* name, const std::string& shownAs, int& fd) {
    fd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        return {};
    }
    const int error = errno;
    struct stat info;
    if (error == ENOENT) {
        return {};
    }
    if (fstatat(parent, name, &info, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISLNK(info.st_mode)) {
            return shownAs + ": a symbolic link, not a folder";
        }
        if (!S_ISDIR(info.st_mode)) {
            return shownAs + ": not a folder";
        }
    }
    return shownAs + ": " + systemReason(error);
}

} // namespace

namespace {

// Logs smaller than this are read by one thread.
constexpr size_t bytesPerPiece = size_t(4) << 20;

void parseLines(std::string_view bytes, LogFile& file) {
    const char* p = bytes.data();
    const char* const end = p + bytes.size();
    // At most one record per shortest line: one allocation, and the pages of
    // what is reserved but not filled are never touched.
    file.records.reserve(file.records.size() + bytes.size() / shortestRecordLine + 1);
    LogTimeReader times;
    while (p < end) {
        const char* newline = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
        if (newline == nullptr) {
            ++file.skippedLines; // a write cut short
            break;
        }
        std::string_view line(p, size_t(newline - p));
        p = newline + 1;
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        if (line.empty() || line[0] == '#') {
            continue;
        }
        LogRecord record;
        if (parseRecord(line, times, record)) {
            file.records.push_back(record);
        } else {
            ++file.skippedLines;
        }
    }
}

} // namespace

void parseLog(std::string_view bytes, LogFile& file) {
    const size_t pieceCount = std::min<size_t>(coreCount(), bytes.size() / bytesPerPiece);
    if (pieceCount <= 1) {
        parseLines(bytes, file);
        return;
    }
    // Pieces of whole lines, read at once; every piece but the last ends in a
    // line feed, so only the last can hold a torn line.
    std::vector<std::string_view> pieces;
    size_t from = 0;
    for (size_t k = 1; k < pieceCount && from < bytes.size(); ++k) {
        const size_t cut = std::max(from, bytes.size() / pieceCount * k);
        const size_t newline = bytes.find('\n', cut);
        const size_t to = newline == std::string_view::npos ? bytes.size() : newline + 1;
        pieces.push_back(bytes.substr(from, to - from));
        from = to;
    }
    pieces.push_back(bytes.substr(from));
    // The first piece goes straight into the file's records, reserved for
    // the whole log, and each other one is freed as soon as it is appended:
    // the records are not held twice over.
    file.records.reserve(file.records.size() + bytes.size() / shortestRecordLine + 1);
    std::vector<LogFile> parsed(pieces.size());
    {
        std::vector<std::jthread> pool;
        for (size_t k = 1; k < pieces.size(); ++k) {
            pool.emplace_back([&parsed, &pieces, k] { parseLines(pieces[k], parsed[k]); });
        }
        parseLines(pieces[0], file);
    }
    for (size_t k = 1; k < parsed.size(); ++k) {
        LogFile& piece = parsed[k];
        file.records.insert(file.records.end(), piece.records.begin(), piece.records.end());
        file.skippedLines += piece.skippedLines;
        piece.records = {};
    }
}

Logs readLogs(const std::string& memorybase) {
    Logs logs;
    Descriptor base(open(memorybase.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (base.fd < 0) {
        logs.refused = memorybase + ": " + systemReason(errno);
        return logs;
    }
    int fd;
    logs.refused = openFolder(base.fd, vantleFolderName, vantleFolderName, fd);
    Descriptor vantle(fd);
    if (vantle.fd < 0) {
        return logs;
    }
    logs.refused = openFolder(vantle.fd, reviewsFolderName, reviewsFolderPath, fd);
    if (fd < 0) {
        return logs;
    }
    DIR* listing = fdopendir(fd);
    if (listing == nullptr) {
        logs.refused = std::string(reviewsFolderPath) + ": " + systemReason(errno);
        close(fd);
        return logs;
    }
    while (const dirent* entry = readdir(listing)) {
        if (isLogName(entry->d_name)) {
            logs.files.push_back({entry->d_name, {}, 0, {}});
        }
    }
    std::sort(logs.files.begin(), logs.files.end(),
              [](const LogFile& a, const LogFile& b) { return a.name < b.name; });
    // One after another: each log is parsed on all cores, and only one log's
    // bytes are held at a time.
    for (LogFile& file : logs.files) {
        readLog(dirfd(listing), file);
    }
    closedir(listing);
    return logs;
}

std::string_view logDevice(std::string_view logName) {
    std::string_view device =
        logName.substr(0, logName.size() - std::min(logName.size(), std::strlen(logSuffix)));
    const size_t dash = device.rfind('-');
    if (dash != std::string_view::npos && dash + 1 < device.size() &&
        device.find_first_not_of("0123456789", dash + 1) == std::string_view::npos) {
        device = device.substr(0, dash);
    }
    return device;
}

bool unescapeLogPath(std::string_view field, std::string& path) {
    if (!isPathField(field)) {
        return false;
    }
    path.clear();
    for (size_t i = 0; i < field.size(); ++i) {
        if (field[i] != '\\') {
            path += field[i];
            continue;
        }
        switch (field[++i]) {
        case 't':
            path += '\t';
            break;
        case 'n':
            path += '\n';
            break;
        case 'r':
            path += '\r';
            break;
        default:
            path += '\\';
        }
    }
    return true;
}
