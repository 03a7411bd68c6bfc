#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "catalogue.h"
#include "logs.h"

// What vantle-due and vantle-optimize print alike: their reports of skipped
// question files, of logs and parameters files, and the exit statuses.

enum ToolStatus { AllRead = 0, SomeSkipped = 1, Trouble = 2 };

// Through stdio, which records a failed write for ferror instead of throwing.
void put(std::FILE* stream, const std::string& text);
// A path as the logs write it.
std::string shownPath(std::string_view path);
// `status`, or Trouble when standard output could not be written.
int afterFlushing(const char* program, int status);

// "{program}: {path}: {reason}" or "... skipped: {row}:{column}: {message}"
// per file not read, in memorybase order.
std::string skippedFilesText(const char* program, const Catalogue& catalogue);
// The refusals and skipped lines of the logs, then of the parameters files,
// each in byte order of the names.
std::string logsText(const char* program, const Logs& logs);
