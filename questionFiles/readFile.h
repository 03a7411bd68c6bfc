#pragma once

#include <cstdint>
#include <string>
#include <sys/stat.h>

#include "result.h"

// Question files are written by hand; anything larger is not one.
constexpr int64_t maxQuestionFileBytes = int64_t(64) << 20;

// The reasons readQuestionFile gives for files it refuses to read.
constexpr char notRegularReason[] = "not a regular file";
constexpr char tooLargeReason[] = "larger than 64 MiB";

// The whole content of a regular file of at most maxQuestionFileBytes, read in
// one go, or why it cannot be read ("not a regular file", "larger than 64 MiB"
// or the system's reason). Nothing else is ever opened for reading.
Result<std::string> readQuestionFile(const std::string& path);

// What tells one content of a file from another without reading it: a change
// in place moves the times, a replace the inode.
struct FileIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t size = -1;
    int64_t modifiedNs = 0;
    int64_t changedNs = 0;
    bool operator==(const FileIdentity&) const = default;
};
FileIdentity identityOf(const struct stat& info);
// The identity of what `path` names now (links followed); the default when it cannot be looked at.
FileIdentity identityOfPath(const std::string& path);
// readQuestionFile that also tells the identity of what it read.
Result<std::string> readQuestionFile(const std::string& path, FileIdentity& identity);
