#pragma once

#include <cstdint>
#include <string>

#include "result.h"

// What vantle-due's command line asks for.
struct DueOptions {
    bool list = false;
    bool help = false;
    bool nowGiven = false;
    int64_t nowMs = 0; // --now, when given
    std::string memorybase;
};

// The options of `argv`, or the usage error ("{argument}: {reason}" where one
// argument is at fault).
Result<DueOptions> parseDueOptions(int argc, char** argv);

// The text of --help.
extern const char* const dueHelpText;
// The line shown under a usage error.
extern const char* const dueUsageLine;
