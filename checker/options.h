#pragma once

#include <string>
#include <vector>

#include "result.h"

// What the command line asks for.
struct Options {
    bool quiet = false;      // -q: no summary on standard error
    bool noWarnings = false; // -w: no warnings
    bool werror = false;     // --werror: a file with warnings is broken
    bool help = false;       // -h, --help
    unsigned threads = 0;    // -j N; 0 means one per core
    std::vector<std::string> paths;
};

// The options of `argv`, or the usage error: "{argument}: {reason}" where one
// argument is at fault.
Result<Options> parseOptions(int argc, char** argv);

// The text of --help.
extern const char* const helpText;
// The line shown under a usage error.
extern const char* const usageLine;
