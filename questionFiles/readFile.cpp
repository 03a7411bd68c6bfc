#include "readFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace {

Result<std::string> failure(std::string reason) {
    return {{}, std::move(reason), -1, -1};
}

Result<std::string> systemFailure() {
    return failure(std::generic_category().message(errno));
}

// Empty when `info` is a file that may be read.
std::string refusal(const struct stat& info) {
    if (!S_ISREG(info.st_mode)) {
        return notRegularReason;
    }
    if (info.st_size > maxQuestionFileBytes) {
        return tooLargeReason;
    }
    return {};
}

struct OpenFile {
    int fd;
    ~OpenFile() {
        if (fd >= 0) {
            close(fd);
        }
    }
};

} // namespace

FileIdentity identityOf(const struct stat& info) {
    return {uint64_t(info.st_dev), uint64_t(info.st_ino), int64_t(info.st_size),
            int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec,
            int64_t(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec};
}

FileIdentity identityOfPath(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? identityOf(info) : FileIdentity();
}

Result<std::string> readQuestionFile(const std::string& path) {
    FileIdentity identity;
    return readQuestionFile(path, identity);
}

Result<std::string> readQuestionFile(const std::string& path, FileIdentity& identity) {
    // Looked at before it is opened, since opening a device alone can act on it.
    struct stat info;
    if (stat(path.c_str(), &info) != 0) {
        return systemFailure();
    }
    identity = identityOf(info);
    if (std::string refused = refusal(info); !refused.empty()) {
        return failure(std::move(refused));
    }
    // O_NONBLOCK: should a FIFO have taken the file's place meanwhile, opening
    // it must not wait for a writer. fstat then tells what was really opened.
    OpenFile file{open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)};
    if (file.fd < 0 || fstat(file.fd, &info) != 0) {
        return systemFailure();
    }
    if (std::string refused = refusal(info); !refused.empty()) {
        return failure(std::move(refused));
    }
    // Taken before the read: a change while it reads shows as another identity later.
    identity = identityOf(info);
    Result<std::string> read;
    read.value.resize(size_t(info.st_size));
    size_t filled = 0;
    while (filled < read.value.size()) {
        ssize_t n = ::read(file.fd, read.value.data() + filled, read.value.size() - filled);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return systemFailure();
        }
        if (n == 0) {
            break; // the file shrank since fstat
        }
        filled += size_t(n);
    }
    read.value.resize(filled);
    return read;
}
