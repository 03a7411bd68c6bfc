/*
 * Replaces a file by way of a temporary one, and answers what stands at a name and whether a save
 * may replace it. FileFacts carries the result of a stat call between these steps: refusalOf
 * judges it, and replaceFile copies owner, group and mode from it. In replaceFile each step runs
 * only while the error is still 0, so the first failure is the one reported. A HeldFile owns an
 * open descriptor along with the facts read from it, and a successful save hands one back for the
 * file it wrote.
 */
#include "saveFile.h"

#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <fmt/core.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>

#include "readFile.h"

namespace {

// Closes its descriptor on every way out; -1 stands for a failed open or one already closed by
// hand.
struct OpenFile {
    int fd;
    ~OpenFile() {
        if (fd >= 0) {
            close(fd);
        }
    }
};

// "a/b.krel" gives "a", "/b.krel" gives "/" and a bare "b.krel" gives ".", so the result can
// always be opened as a folder.
std::string folderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

// 0 when all of `bytes` went to `fd`, else the errno of the write that fell
// short: a full disk says ENOSPC on the write after the part that fit.
int writeAll(int fd, std::string_view bytes) {
    const char* data = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        ssize_t written = write(fd, data, left);
        if (written > 0) {
            data += written;
            left -= size_t(written);
        } else if (written == 0) {
            // Nothing moved and nothing said why: trying again would spin.
            return EIO;
        } else if (errno != EINTR) {
            // An interrupted write (EINTR) moved nothing and goes round the loop again with the
            // same bytes.
            return errno;
        }
    }
    return 0;
}

// Some file systems cannot sync (EINVAL); what was written stands all the same.
int sync(int fd) {
    return fsync(fd) != 0 && errno != EINVAL ? errno : 0;
}

// The owner first: a change of owner clears setuid and setgid, which the
// mode then sets again. An owner or group the process may not give is kept
// as the process's own.
int copyOwnerAndMode(int fd, const FileFacts& keep) {
    if (!keep.exists) {
        return 0;
    }
    if (fchown(fd, keep.owner, keep.group) != 0) {
        if (errno != EPERM) {
            return errno;
        }
        // An owner of -1 leaves the owner alone, so the group may still be kept where only the
        // change of owner was denied.
        if (fchown(fd, uid_t(-1), keep.group) != 0 && errno != EPERM) {
            return errno;
        }
    }
    return fchmod(fd, keep.mode) != 0 ? errno : 0;
}

// A new file at `temporary`, readable by nobody else until it has its mode.
int createTemporary(const std::string& temporary, bool keepsMode) {
    int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    mode_t mode = keepsMode ? 0600 : 0666;
    int fd = open(temporary.c_str(), flags, mode);
    // O_EXCL fails on a name already taken, even by a dangling link. What is there is removed and
    // the creation tried once more; a second failure goes to the caller in errno.
    if (fd < 0 && errno == EEXIST && unlink(temporary.c_str()) == 0) {
        fd = open(temporary.c_str(), flags, mode);
    }
    return fd;
}

} // namespace

bool FileFacts::isRegular() const {
    return exists && S_ISREG(type);
}

bool FileFacts::isLink() const {
    return exists && S_ISLNK(type);
}

bool FileFacts::sameFile(const FileFacts& other) const {
    return exists && other.exists && device == other.device && inode == other.inode;
}

namespace {

FileFacts factsFrom(const struct stat& info) {
    FileFacts facts;
    facts.exists = true;
    facts.type = info.st_mode & S_IFMT;
    facts.mode = info.st_mode & 07777;
    facts.owner = info.st_uid;
    facts.group = info.st_gid;
    facts.device = uint64_t(info.st_dev);
    facts.inode = uint64_t(info.st_ino);
    return facts;
}

// Missing is no error: the facts say that nothing is there.
FileFacts factsFrom(const std::string& path, int (*look)(const char*, struct stat*)) {
    struct stat info {};
    if (look(path.c_str(), &info) != 0) {
        FileFacts facts;
        facts.error = errno == ENOENT ? 0 : errno;
        return facts;
    }
    return factsFrom(info);
}

FileFacts factsOf(int fd) {
    struct stat info {};
    if (fstat(fd, &info) != 0) {
        FileFacts facts;
        facts.error = errno;
        return facts;
    }
    return factsFrom(info);
}

} // namespace

// The source is left with -1 and empty facts, so that its destructor does not close the descriptor
// now held here.
HeldFile::HeldFile(HeldFile&& other) noexcept
    : fd(std::exchange(other.fd, -1)), held(std::exchange(other.held, {})) {}

HeldFile& HeldFile::operator=(HeldFile&& other) noexcept {
    if (this != &other) {
        release();
        fd = std::exchange(other.fd, -1);
        held = std::exchange(other.held, {});
    }
    return *this;
}

HeldFile::~HeldFile() {
    release();
}

void HeldFile::release() {
    if (fd >= 0) {
        close(fd);
    }
    fd = -1;
    held = {};
}

// O_PATH opens without reading or writing: a device or a FIFO is not acted on.
bool HeldFile::hold(const std::string& path) {
    int opened = open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (opened < 0) {
        release();
        return false;
    }
    adopt(opened);
    return held.exists;
}

// The descriptor is owned from here on even if fstat fails: it is then closed, and nothing is
// held.
void HeldFile::adopt(int descriptor) {
    release();
    fd = descriptor;
    held = factsOf(fd);
    if (!held.exists) {
        release();
    }
}

FileFacts factsAt(const std::string& path) {
    return factsFrom(path, lstat);
}

FileFacts factsThrough(const std::string& path) {
    return factsFrom(path, stat);
}

Refusal refusalOf(const FileFacts& at) {
    // Links are let through before the type tests, which would call them not regular.
    if (!at.exists || at.isLink()) {
        return Refusal::None;
    }
    if (S_ISDIR(at.type)) {
        return Refusal::Directory;
    }
    if (!at.isRegular()) {
        return Refusal::NotRegular;
    }
    return (at.mode & S_IWUSR) == 0 ? Refusal::ReadOnly : Refusal::None;
}

std::string refusalReason(Refusal refusal) {
    switch (refusal) {
    case Refusal::None:
        return "";
    case Refusal::Directory:
        return std::generic_category().message(EISDIR);
    case Refusal::NotRegular:
        return notRegularReason;
    case Refusal::ReadOnly:
        return readOnlyReason;
    }
    return "";
}

std::string temporaryPathFor(const std::string& path) {
    return fmt::format("{}.{}.tmp", path, getpid());
}

void removeStaleTemporaries(const std::string& path) {
    size_t slash = path.rfind('/');
    // For "a/b.krel" the prefix is "b.krel.", so "b.krel.123.tmp" leaves "123" as the process id.
    std::string prefix = (slash == std::string::npos ? path : path.substr(slash + 1)) + ".";
    DIR* entries = opendir(folderOf(path).c_str());
    if (entries == nullptr) {
        return;
    }
    while (dirent* entry = readdir(entries)) {
        std::string_view name = entry->d_name;
        if (!name.starts_with(prefix) || !name.ends_with(".tmp")) {
            continue;
        }
        // The 4 is the length of ".tmp". In "b.krel.tmp" prefix and ending share a dot: the count
        // wraps round to the largest size_t, the rest is "tmp", and the number test below passes
        // it over.
        std::string_view digits = name.substr(prefix.size(), name.size() - prefix.size() - 4);
        pid_t pid = 0;
        auto [end, parsed] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
        // Parsing stops at the first character that is no digit, so the end must be reached too:
        // "12x" is no id. Zero and negative ids would make kill ask about process groups.
        if (digits.empty() || parsed != std::errc() || end != digits.data() + digits.size() ||
            pid <= 0 || pid == getpid()) {
            continue;
        }
        // Signal 0 delivers nothing and only asks whether the process exists. EPERM means that it
        // runs under another user, so its file stays.
        if (kill(pid, 0) != 0 && errno == ESRCH) {
            unlinkat(dirfd(entries), entry->d_name, 0);
        }
    }
    closedir(entries);
}

SaveOutcome replaceFile(const std::string& path, const std::string& temporary,
                        std::string_view bytes, const FileFacts& keep) {
    SaveOutcome outcome;
    OpenFile file{createTemporary(temporary, keep.exists)};
    if (file.fd < 0) {
        outcome.error = errno;
        return outcome;
    }
    outcome.error = copyOwnerAndMode(file.fd, keep);
    if (outcome.error == 0) {
        outcome.error = writeAll(file.fd, bytes);
    }
    if (outcome.error == 0) {
        outcome.error = sync(file.fd);
    }
    // What is renamed is held, whatever may take the name after.
    if (outcome.error == 0) {
        // The duplicate keeps the file open past the close below, whose own result can then still
        // be checked before the rename.
        int held = dup(file.fd);
        if (held < 0) {
            outcome.error = errno;
        } else {
            outcome.written.adopt(held);
        }
    }
    // The descriptor is set to -1 first, so that the destructor does not close the same number
    // again.
    if (outcome.error == 0 && close(std::exchange(file.fd, -1)) != 0) {
        outcome.error = errno;
    }
    if (outcome.error == 0 && std::rename(temporary.c_str(), path.c_str()) != 0) {
        outcome.error = errno;
    }
    if (outcome.error != 0) {
        outcome.written.release();
        // Reached only once the temporary file was created here; a failed creation has returned
        // above without removing anything.
        unlink(temporary.c_str());
        return outcome;
    }
    // From here an error no longer means that the old file stands: a failed folder sync returns
    // replaced as true beside a nonzero error.
    outcome.replaced = true;
    OpenFile folder{open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    // The rename is an entry in the folder, which syncing the file alone need not bring to disk.
    outcome.error = folder.fd < 0 ? errno : sync(folder.fd);
    return outcome;
}
