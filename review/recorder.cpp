#include "recorder.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <pwd.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>

#include "dates.h"
#include "key.h"
#include "logs.h"
#include "pathText.h"

namespace fs = std::filesystem;

namespace {

std::string systemReason(int error = errno) {
    return std::generic_category().message(error);
}

struct Descriptor {
    int fd = -1;
    Descriptor() = default;
    explicit Descriptor(int fd) : fd(fd) {}
    ~Descriptor() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    void reset(int other) {
        if (fd >= 0) {
            ::close(fd);
        }
        fd = other;
    }
};

bool isDeviceId(std::string_view text) {
    return parseKey(text).has_value();
}

std::string homeFolder() {
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
        return home;
    }
    if (const passwd* user = getpwuid(getuid()); user != nullptr && user->pw_dir != nullptr) {
        return user->pw_dir;
    }
    return {};
}

// Reads at most a short line from `path`: the device id with or without its
// line feed. Every reason names the file, which lies outside the memorybase.
Result<std::string> readDeviceFile(const std::string& path) {
    Result<std::string> read;
    struct stat info;
    // Looked at before it is opened, since opening a device alone can act on it.
    if (stat(path.c_str(), &info) != 0) {
        read.error = path + ": " + systemReason();
        return read;
    }
    if (!S_ISREG(info.st_mode)) {
        read.error = path + ": not a regular file";
        return read;
    }
    Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (file.fd < 0 || fstat(file.fd, &info) != 0) {
        read.error = path + ": " + systemReason();
        return read;
    }
    if (!S_ISREG(info.st_mode)) {
        read.error = path + ": not a regular file";
        return read;
    }
    char text[64];
    const ssize_t n = ::read(file.fd, text, sizeof text);
    if (n < 0) {
        read.error = path + ": " + systemReason();
        return read;
    }
    std::string_view id(text, size_t(n));
    if (id.ends_with('\n')) {
        id.remove_suffix(1);
    }
    if (!isDeviceId(id)) {
        read.error = path + ": not a device id (16 lowercase hex digits)";
        return read;
    }
    read.value = id;
    return read;
}

std::string writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return systemReason();
        }
        bytes.remove_prefix(size_t(n));
    }
    return {};
}

// A new random id, written whole to a file of its own and then linked to
// `path`, so that no reader ever sees half of one and two programs starting
// at once agree on the one that was linked first.
Result<std::string> makeDeviceId(const std::string& path) {
    Result<std::string> made;
    uint64_t random = 0;
    if (getrandom(&random, sizeof random, 0) != sizeof random) {
        made.error = systemReason();
        return made;
    }
    const std::string id = keyText(random);
    std::error_code failure;
    const fs::path folder = fs::path(path).parent_path();
    fs::create_directories(folder, failure);
    if (failure) {
        made.error = path + ": " + failure.message();
        return made;
    }
    std::string temporary = path + ".XXXXXX";
    Descriptor file(mkostemp(temporary.data(), O_CLOEXEC));
    if (file.fd < 0) {
        made.error = path + ": " + systemReason();
        return made;
    }
    std::string failed = writeAll(file.fd, id + "\n");
    if (failed.empty() && fsync(file.fd) != 0) {
        failed = systemReason();
    }
    if (failed.empty() && link(temporary.c_str(), path.c_str()) != 0 && errno != EEXIST) {
        failed = systemReason();
    }
    unlink(temporary.c_str());
    if (!failed.empty()) {
        made.error = path + ": " + failed;
        return made;
    }
    Descriptor parent(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (parent.fd >= 0) {
        fsync(parent.fd);
    }
    // Whoever linked first, that id is the one.
    return readDeviceFile(path);
}

// The folder `name` below `parent`, made when missing if `create` says so;
// never a link.
std::string openOwnFolder(int parent, const char* name, const char* shownAs, bool create,
                          Descriptor& folder) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        folder.fd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (folder.fd >= 0) {
            return {};
        }
        const int error = errno;
        struct stat info;
        if (error != ENOENT) {
            if (fstatat(parent, name, &info, AT_SYMLINK_NOFOLLOW) == 0) {
                if (S_ISLNK(info.st_mode)) {
                    return std::string(shownAs) + ": a symbolic link, not a folder";
                }
                if (!S_ISDIR(info.st_mode)) {
                    return std::string(shownAs) + ": not a folder";
                }
            }
            return systemReason(error);
        }
        if (!create) {
            break;
        }
        if (mkdirat(parent, name, 0777) != 0 && errno != EEXIST) {
            return systemReason();
        }
    }
    return std::string(shownAs) + ": " + systemReason(ENOENT);
}

std::string logFolder(int memorybase, const LogFolder& kind, Descriptor& reviews, bool create) {
    Descriptor vantle;
    std::string failed =
        openOwnFolder(memorybase, vantleFolderName, vantleFolderName, create, vantle);
    if (!failed.empty()) {
        return failed;
    }
    return openOwnFolder(vantle.fd, kind.name, kind.path, create, reviews);
}

constexpr char replacedReason[] = "replaced while being written";

// How long a writer tries for the log's lock before it appends without it.
constexpr auto lockPatience = std::chrono::milliseconds(20);

bool lockBriefly(int fd) {
    const auto giveUp = std::chrono::steady_clock::now() + lockPatience;
    for (;;) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
            return true;
        }
        if (errno != EINTR && errno != EWOULDBLOCK) {
            return false;
        }
        if (std::chrono::steady_clock::now() >= giveUp) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// The last byte of the log `name` open for appending as `log` with `info`,
// or 0 for an empty one. The appending descriptor cannot read: the same file
// is opened again for reading, and must be the same file.
std::string lastByte(int folder, const std::string& shown, const std::string& name,
                     const struct stat& info, char& last) {
    last = 0;
    if (info.st_size == 0) {
        return {};
    }
    Descriptor reader(
        openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    struct stat readInfo;
    if (reader.fd < 0 || fstat(reader.fd, &readInfo) != 0) {
        return systemReason();
    }
    if (readInfo.st_dev != info.st_dev || readInfo.st_ino != info.st_ino) {
        return shown + name + ": " + replacedReason;
    }
    if (pread(reader.fd, &last, 1, info.st_size - 1) != 1) {
        return systemReason();
    }
    return {};
}

} // namespace

std::string deviceFilePath() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config != nullptr && config[0] == '/') {
        return std::string(config) + "/vantle/device";
    }
    const std::string home = homeFolder();
    return home.empty() ? std::string() : home + "/.config/vantle/device";
}

Result<std::string> loadDeviceId(const std::string& path) {
    if (path.empty()) {
        return {{}, "no home folder to keep the device id in", -1, -1};
    }
    Result<std::string> read = readDeviceFile(path);
    if (read.error.empty()) {
        return read;
    }
    struct stat info;
    if (lstat(path.c_str(), &info) != 0 && errno == ENOENT) {
        return makeDeviceId(path);
    }
    return read;
}

std::optional<std::string> pathInMemorybase(const std::string& memorybase,
                                            const std::string& file) {
    std::error_code failure;
    const fs::path base = fs::weakly_canonical(memorybase, failure);
    if (failure) {
        return std::nullopt;
    }
    const fs::path target = fs::weakly_canonical(file, failure);
    if (failure) {
        return std::nullopt;
    }
    const fs::path relative = target.lexically_relative(base);
    if (relative.empty() || *relative.begin() == ".." || relative == ".") {
        return std::nullopt;
    }
    return relative.generic_string();
}

Recorder::~Recorder() {
    close();
}

void Recorder::close() {
    if (memorybaseFd >= 0) {
        ::close(memorybaseFd);
    }
    memorybaseFd = -1;
    unsynced = false;
}

std::string Recorder::open(const std::string& memorybase) {
    Result<std::string> device = loadDeviceId();
    if (!device.error.empty()) {
        close();
        return device.error;
    }
    return open(memorybase, device.value);
}

std::string Recorder::open(const std::string& memorybase, const std::string& device) {
    close();
    if (!isDeviceId(device)) {
        return device + ": not a device id";
    }
    memorybaseFd = ::open(memorybase.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (memorybaseFd < 0) {
        return systemReason();
    }
    this->device = device;
    part = 1;
    name = logFileName(device, part);
    return {};
}

std::string Recorder::record(uint64_t key, uint8_t grade, uint32_t ms, std::string_view path,
                             int64_t timeMs) {
    if (grade < 1 || grade > 4) {
        return "not a grade: " + std::to_string(grade);
    }
    if (path.empty()) {
        return "no path to record";
    }
    std::string line;
    line.reserve(logTimeLength + 16 + 12 + path.size() + 8);
    line.resize(logTimeLength);
    if (timeMs < firstLogTimeMs || timeMs > lastLogTimeMs) {
        return "the clock is not between 1970 and 9999";
    }
    writeLogTime(timeMs, line.data());
    line += '\t';
    line += keyText(key);
    line += '\t';
    line += char('0' + grade);
    line += '\t';
    line += std::to_string(std::min(ms, maxAnswerMs));
    line += '\t';
    line += escapePath(path, ControlBytes::AsGiven);
    line += '\n';
    return append(line);
}

std::string Recorder::recordCarry(uint64_t key, uint64_t fromKey, std::string_view path,
                                  int64_t timeMs) {
    if (path.empty()) {
        return "no path to record";
    }
    if (timeMs < firstLogTimeMs || timeMs > lastLogTimeMs) {
        return "the clock is not between 1970 and 9999";
    }
    std::string line = logTimeText(timeMs);
    line += '\t';
    line += keyText(key);
    line += "\tcarry\t";
    line += keyText(fromKey);
    line += '\t';
    line += escapePath(path, ControlBytes::AsGiven);
    line += '\n';
    return append(line);
}

std::string Recorder::recordUndo(uint64_t key, int64_t undoneTimeMs, std::string_view path,
                                 int64_t timeMs) {
    if (path.empty()) {
        return "no path to record";
    }
    if (timeMs < firstLogTimeMs || timeMs > lastLogTimeMs || undoneTimeMs < firstLogTimeMs) {
        return "the clock is not between 1970 and 9999";
    }
    // A clock set back since the review: the undo still follows it, as readers require.
    timeMs = std::max(timeMs, undoneTimeMs);
    std::string line = logTimeText(timeMs);
    line += '\t';
    line += keyText(key);
    line += "\tundo\t";
    line += logTimeText(undoneTimeMs);
    line += '\t';
    line += escapePath(path, ControlBytes::AsGiven);
    line += '\n';
    return append(line);
}

std::string Recorder::appendLine(std::string_view line) {
    if (line.empty() || line.back() != '\n' || line.find('\n') != line.size() - 1) {
        return "not one line";
    }
    return append(line);
}

std::string Recorder::append(std::string_view line) {
    if (memorybaseFd < 0) {
        return "no memorybase is open";
    }
    // A log replaced or removed while the line went in (a sync tool, a
    // checkout, a user's rm) takes it once more, as the file now there.
    bool lost = false;
    std::string failed = appendOnce(line, lost);
    if (lost) {
        failed = appendOnce(line, lost);
    }
    if (failed.empty()) {
        unsynced = true;
    }
    return failed;
}

std::string Recorder::appendOnce(std::string_view line, bool& lost) {
    lost = false;
    Descriptor reviews;
    if (std::string failed = logFolder(memorybaseFd, folder, reviews, true); !failed.empty()) {
        return failed;
    }
    const std::string shown = std::string(folder.path) + "/";
    Descriptor log;
    struct stat info;
    for (;;) {
        // O_NONBLOCK: a FIFO in the log's place must not wait for a reader.
        log.reset(openat(
            reviews.fd, name.c_str(),
            O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666));
        if (log.fd < 0) {
            if (errno == ELOOP) {
                return shown + name + ": a symbolic link, not a file";
            }
            if (errno == ENXIO || errno == EISDIR) {
                return shown + name + ": not a regular file";
            }
            return systemReason();
        }
        if (fstat(log.fd, &info) != 0) {
            return systemReason();
        }
        if (!S_ISREG(info.st_mode)) {
            return shown + name + ": not a regular file";
        }
        // Another name of the same file may lie anywhere, outside the memorybase too.
        if (info.st_nlink != 1) {
            return shown + name + ": a file with other hard links";
        }
        if (info.st_size < logTurnBytes) {
            break;
        }
        // Readers stop at twice this size: the next file of this device goes on.
        ++part;
        name = logFileName(device, part);
    }
    // Anyone who can read the log can hold its lock: past a short wait the
    // line goes in without it, still in one write().
    const bool locked = lockBriefly(log.fd);
    std::string failed = appendLocked(reviews.fd, log.fd, line, lost);
    if (locked) {
        flock(log.fd, LOCK_UN);
    }
    // Written into a file no name leads to any more: nobody will read it.
    if (failed.empty() && fstat(log.fd, &info) == 0 && info.st_nlink == 0) {
        lost = true;
        failed = shown + name + ": removed while being written";
    }
    return failed;
}

// The line at the end of the log `fd`, which must still be the one the
// folder names: a new log gets its first line, a line cut short is ended so
// as not to glue to it.
std::string Recorder::appendLocked(int folderFd, int fd, std::string_view line, bool& lost) {
    const std::string shown = std::string(folder.path) + "/";
    struct stat info;
    struct stat named;
    if (fstat(fd, &info) != 0) {
        return systemReason();
    }
    if (fstatat(folderFd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
        named.st_dev != info.st_dev || named.st_ino != info.st_ino) {
        lost = true;
        return shown + name + ": " + replacedReason;
    }
    char last;
    if (std::string failed = lastByte(folderFd, shown, name, info, last); !failed.empty()) {
        lost = failed.ends_with(replacedReason);
        return failed;
    }
    const std::string_view lead = info.st_size == 0 ? folder.header : last != '\n' ? "\n" : "";
    return lead.empty() ? writeAll(fd, line) : writeAll(fd, std::string(lead).append(line));
}

std::string Recorder::sync() {
    if (!unsynced || memorybaseFd < 0) {
        return {};
    }
    Descriptor reviews;
    if (std::string failed = logFolder(memorybaseFd, folder, reviews, false); !failed.empty()) {
        return failed;
    }
    Descriptor log(openat(reviews.fd, name.c_str(),
                          O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (log.fd < 0 || fsync(log.fd) != 0 || fsync(reviews.fd) != 0) {
        return systemReason();
    }
    unsynced = false;
    return {};
}
