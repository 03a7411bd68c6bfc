#include "logs.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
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

// Why a file of this kind is not read, or null.
const char* refusalOf(const struct stat& s) {
    if (S_ISLNK(s.st_mode)) {
        return logLinkReason;
    }
    if (!S_ISREG(s.st_mode)) {
        return logNotRegularReason;
    }
    return s.st_size > maxLogBytes ? logTooLargeReason : nullptr;
}

// Reads the log `name` of the open folder `folder` into `file`: the whole
// log, or `again` only what it gained since `file` was read, when it is still
// the file read then. The records go to `into`; false when it is not.
bool readLog(int folder, LogFile& file, bool again, std::vector<LogRecord>& into) {
    // The end of what was read is read again: a log put in the place of
    // another (even of the same size and inode) shows there.
    const uint64_t from = again ? file.wholeBytes - file.lastBytes.size() : 0;
    struct stat info;
    if (fstatat(folder, file.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        file.refused = systemReason(errno);
        return false;
    }
    auto refusal = refusalOf;
    auto sameFile = [&](const struct stat& s) {
        return !again || (uint64_t(s.st_dev) == file.device && uint64_t(s.st_ino) == file.inode &&
                          uint64_t(s.st_size) >= file.readBytes);
    };
    // Looked at before it is opened, since opening a device alone can act on
    // it; then what was opened is looked at again, should it have been replaced.
    if (const char* refused = refusal(info)) {
        file.refused = refused;
        return false;
    }
    if (!sameFile(info)) {
        return false;
    }
    auto modified = [](const struct stat& s) {
        return int64_t(s.st_mtim.tv_sec) * 1000000000 + s.st_mtim.tv_nsec;
    };
    if (again && uint64_t(info.st_size) == file.readBytes && modified(info) == file.modifiedNs) {
        return true;
    }
    Descriptor log(openat(folder, file.name.c_str(),
                          O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (log.fd < 0) {
        file.refused = errno == ELOOP ? logLinkReason : systemReason(errno);
        return false;
    }
    // No lock: anyone may hold one, and a line being written is at most a
    // torn last line, skipped like any other.
    if (fstat(log.fd, &info) != 0) {
        file.refused = systemReason(errno);
        return false;
    }
    if (const char* refused = refusal(info)) {
        file.refused = refused;
        return false;
    }
    if (!sameFile(info)) {
        return false;
    }
    std::string bytes;
    bytes.resize(size_t(uint64_t(info.st_size) - from));
    size_t filled = 0;
    while (filled < bytes.size()) {
        const ssize_t n =
            pread(log.fd, bytes.data() + filled, bytes.size() - filled, off_t(from + filled));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            file.refused = systemReason(errno);
            return false;
        }
        if (n == 0) {
            break;
        }
        filled += size_t(n);
    }
    bytes.resize(filled);
    if (!std::string_view(bytes).starts_with(file.lastBytes)) {
        return false;
    }
    // A torn last line read before is read again whole, and counted once.
    if (again && file.readBytes > file.wholeBytes && file.skippedLines > 0) {
        --file.skippedLines;
    }
    file.device = uint64_t(info.st_dev);
    file.inode = uint64_t(info.st_ino);
    file.modifiedNs = modified(info);
    file.readBytes = from + filled;
    const size_t lastLine = bytes.rfind('\n');
    const size_t known = again ? file.lastBytes.size() : 0;
    if (lastLine != std::string::npos && lastLine >= known) {
        file.wholeBytes = from + lastLine + 1;
        constexpr size_t kept = 64;
        const size_t keep = std::min(lastLine + 1, kept);
        file.lastBytes.assign(bytes, lastLine + 1 - keep, keep);
    }
    const std::string_view gained = std::string_view(bytes).substr(known);
    LogFile parsed;
    LogFile& target = &into == &file.records ? file : parsed;
    parseLog(gained, target);
    if (&target == &parsed) {
        file.skippedLines += parsed.skippedLines;
        into.insert(into.end(), parsed.records.begin(), parsed.records.end());
    }
    return true;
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

std::string logFileName(const std::string& device, unsigned part) {
    return part <= 1 ? device + logSuffix : device + "-" + std::to_string(part) + logSuffix;
}

namespace {

// Opens .vantle/{name} of `memorybase` without following links; -1 when it
// is absent or refused (then `refused` says why).
int openVantleFolder(const std::string& memorybase, const char* name, const char* path,
                     std::string& refused) {
    Descriptor base(open(memorybase.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (base.fd < 0) {
        refused = memorybase + ": " + systemReason(errno);
        return -1;
    }
    int fd;
    refused = openFolder(base.fd, vantleFolderName, vantleFolderName, fd);
    Descriptor vantle(fd);
    if (vantle.fd < 0) {
        return -1;
    }
    refused = openFolder(vantle.fd, name, path, fd);
    return fd;
}

int openReviewsFolder(const std::string& memorybase, std::string& refused) {
    return openVantleFolder(memorybase, reviewsFolderName, reviewsFolderPath, refused);
}

// The bytes of the small file `name` of the open folder `folder`, refused as
// a log is; the reason, empty when read.
std::string readWholeFile(int folder, const std::string& name, std::string& bytes) {
    struct stat info;
    if (fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        return systemReason(errno);
    }
    if (const char* refused = refusalOf(info)) {
        return refused;
    }
    Descriptor fd(
        openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.fd < 0) {
        return errno == ELOOP ? logLinkReason : systemReason(errno);
    }
    if (fstat(fd.fd, &info) != 0) {
        return systemReason(errno);
    }
    if (const char* refused = refusalOf(info)) {
        return refused;
    }
    bytes.resize(size_t(info.st_size));
    size_t filled = 0;
    while (filled < bytes.size()) {
        const ssize_t n = read(fd.fd, bytes.data() + filled, bytes.size() - filled);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return systemReason(errno);
        }
        if (n == 0) {
            break;
        }
        filled += size_t(n);
    }
    bytes.resize(filled);
    return {};
}

} // namespace

namespace {

// The names of the logs of the open folder `fd`, which it closes.
void listLogNames(int fd, Logs& logs) {
    DIR* listing = fdopendir(fd);
    if (listing == nullptr) {
        logs.refused = std::string(reviewsFolderPath) + ": " + systemReason(errno);
        close(fd);
        return;
    }
    while (const dirent* entry = readdir(listing)) {
        if (isLogName(entry->d_name)) {
            logs.files.push_back({entry->d_name, {}, 0, {}});
        }
    }
    std::sort(logs.files.begin(), logs.files.end(),
              [](const LogFile& a, const LogFile& b) { return a.name < b.name; });
    closedir(listing);
}

} // namespace

Logs listLogs(const std::string& memorybase) {
    Logs logs;
    const int fd = openReviewsFolder(memorybase, logs.refused);
    if (fd >= 0) {
        listLogNames(fd, logs);
    }
    return logs;
}

Logs readLogs(const std::string& memorybase) {
    Logs logs;
    logs.parameters = readParameterFiles(memorybase);
    const int fd = openReviewsFolder(memorybase, logs.refused);
    if (fd < 0) {
        return logs;
    }
    Descriptor folder(dup(fd));
    listLogNames(fd, logs);
    // One after another: each log is parsed on all cores, and only one log's
    // bytes are held at a time.
    for (LogFile& file : logs.files) {
        readLog(folder.fd, file, false, file.records);
    }
    return logs;
}

LogGrowth readLogGrowth(const std::string& memorybase, LogFile& file,
                        std::vector<LogRecord>& gained) {
    std::string refused;
    Descriptor folder(openReviewsFolder(memorybase, refused));
    if (folder.fd < 0) {
        return file.inode == 0 ? LogGrowth::Unchanged : LogGrowth::Replaced;
    }
    if (file.inode == 0) {
        // Never read: new, or refused until now.
        LogFile fresh;
        fresh.name = file.name;
        const bool read = readLog(folder.fd, fresh, false, gained);
        const bool changed = read || fresh.refused != file.refused;
        file = std::move(fresh);
        return changed ? LogGrowth::Grew : LogGrowth::Unchanged;
    }
    const size_t before = gained.size();
    const uint64_t readBefore = file.readBytes;
    if (!readLog(folder.fd, file, true, gained)) {
        return LogGrowth::Replaced;
    }
    return gained.size() != before || file.readBytes != readBefore ? LogGrowth::Grew
                                                                   : LogGrowth::Unchanged;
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

std::string readTsvFolder(const std::string& memorybase, const char* folderName,
                          const char* folderPath, std::vector<std::string>& names,
                          const std::function<void(size_t, std::string_view, std::string)>& read) {
    std::string refused;
    const int fd = openVantleFolder(memorybase, folderName, folderPath, refused);
    if (fd < 0) {
        return refused;
    }
    DIR* listing = fdopendir(fd);
    if (listing == nullptr) {
        refused = std::string(folderPath) + ": " + systemReason(errno);
        close(fd);
        return refused;
    }
    while (const dirent* entry = readdir(listing)) {
        if (isLogName(entry->d_name)) {
            names.push_back(entry->d_name);
        }
    }
    std::sort(names.begin(), names.end());
    std::string bytes;
    for (size_t k = 0; k < names.size(); ++k) {
        std::string failed = readWholeFile(dirfd(listing), names[k], bytes);
        read(k, failed.empty() ? std::string_view(bytes) : std::string_view(), std::move(failed));
        bytes = {};
    }
    closedir(listing);
    return {};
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
