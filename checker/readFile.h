#pragma once

#include <cstdint>
#include <string>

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
