#pragma once

#include <functional>
#include <string>

// What a child process in a mount namespace of its own reported.
struct ChildReport {
    bool skipped = false; // the namespace or a mount could not be made: `text` says why
    std::string text;     // what the child's body returned, or the reason it was skipped
};

// Runs `body` in a forked child with a private mount namespace (unshare -m),
// so that the mounts it makes (mountReadOnly, mountTmpfs) vanish with it and
// are never seen by the host. `body` returns the text the test checks, or
// throws SkipChild.
ChildReport inPrivateMounts(const std::function<std::string()>& body);

struct SkipChild {
    std::string reason;
};

// Inside a body: makes `path` read-only (a bind mount of itself), or a small
// tmpfs of `bytes`; throws SkipChild when the mount fails.
void mountReadOnly(const std::string& path);
void mountTmpfs(const std::string& path, size_t bytes);
