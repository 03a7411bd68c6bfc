/*
 * Runs a test body in a forked child that has its own mounts and brings the result back over a
 * pipe. The child enters a new mount namespace, makes it private, calls the body and sends one
 * report whose first byte tells skipped from ran. The parent reads until the pipe closes, reaps
 * the child and turns that byte into a ChildReport. The two mount helpers belong inside the body,
 * since the SkipChild they throw is caught in runChild.
 */
#include "privateMounts.h"

#include <cerrno>
#include <cstring>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>

namespace {

// Reads errno, so it must run straight after the failed call, before anything else can change it.
std::string systemReason(const char* what) {
    return std::string(what) + ": " + std::generic_category().message(errno);
}

void writeAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n <= 0 && errno != EINTR) {
            return;
        }
        done += n > 0 ? size_t(n) : 0;
    }
}

// The child: first byte 'S' (skipped) or 'R' (ran), then the text.
[[noreturn]] void runChild(int out, const std::function<std::string()>& body) {
    std::string report;
    if (unshare(CLONE_NEWNS) != 0) {
        report = "S" + systemReason("unshare(CLONE_NEWNS)");
    } else if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        // The new namespace starts as a copy whose mounts may still be shared with the host's;
        // without MS_PRIVATE the body's mounts could propagate back.
        report = "S" + systemReason("making mounts private");
    } else {
        try {
            report = "R" + body();
        } catch (const SkipChild& skip) {
            report = "S" + skip.reason;
        } catch (const std::exception& failure) {
            report = std::string("Rexception: ") + failure.what();
        }
    }
    writeAll(out, report);
    close(out);
    // No test framework teardown, no atexit handlers of the parent's.
    _exit(0);
}

} // namespace

ChildReport inPrivateMounts(const std::function<std::string()>& body) {
    int channel[2];
    if (pipe(channel) != 0) {
        return {true, systemReason("pipe")};
    }
    const pid_t child = fork();
    if (child < 0) {
        close(channel[0]);
        close(channel[1]);
        return {true, systemReason("fork")};
    }
    if (child == 0) {
        close(channel[0]);
        runChild(channel[1], body);
    }
    // The parent must drop its own write end, or read would never return 0 once the child is gone.
    close(channel[1]);
    std::string report;
    char buffer[4096];
    for (ssize_t n; (n = read(channel[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            break;
        }
        report.append(buffer, size_t(n));
    }
    close(channel[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // Every report starts with its tag byte, so an empty one means nothing arrived; it is returned
    // as not skipped, so it can't pass for a skipped test.
    if (report.empty()) {
        return {false, "the child reported nothing (status " + std::to_string(status) + ")"};
    }
    return {report[0] == 'S', report.substr(1)};
}

void mountReadOnly(const std::string& path) {
    if (mount(path.c_str(), path.c_str(), nullptr, MS_BIND, nullptr) != 0) {
        throw SkipChild{systemReason("bind mount")};
    }
    // The kernel ignores MS_RDONLY on the bind call itself, so read-only takes this second step.
    if (mount(nullptr, path.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
        throw SkipChild{systemReason("read-only remount")};
    }
}

void mountTmpfs(const std::string& path, size_t bytes) {
    const std::string options = "size=" + std::to_string(bytes);
    if (mount("tmpfs", path.c_str(), "tmpfs", 0, options.c_str()) != 0) {
        throw SkipChild{systemReason("tmpfs mount")};
    }
}
