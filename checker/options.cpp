#include "options.h"

#include <charconv>
#include <fmt/core.h>
#include <getopt.h>

const char* const usageLine = "usage: vantle-check [-q] [-w] [--werror] PATH...\n";

const char* const helpText =
    "usage: vantle-check [-q] [-w] [--werror] PATH...\n"
    "Checks question files. Each PATH is a file, checked whatever its name, or a directory,\n"
    "searched for *.krel files (symbolic links to directories inside it are not followed).\n"
    "Each file with an error gives one line on standard output, followed by a note that\n"
    "says in plain words what went wrong and how to mend it:\n"
    "    PATH:ROW:COLUMN: error: MESSAGE\n"
    "    PATH:ROW:COLUMN: note: HINT\n"
    "Each place that is read otherwise than it was most likely meant (a sign that lacks\n"
    "its backslash, a question that is left out, ...) gives a warning line:\n"
    "    PATH:ROW:COLUMN: warning: MESSAGE\n"
    "A file's warnings and its error come in order of position. A summary goes to\n"
    "standard error: files, questions, files with errors and, when there are any, warnings.\n"
    "\n"
    "  -q          leave out the summary\n"
    "  -w          leave out the warnings\n"
    "  --werror    count a file with warnings as a file with an error\n"
    "  -j N        check with N threads (default: one per core)\n"
    "  -h, --help  show this text\n"
    "  --          every argument after it is a PATH\n"
    "\n"
    "Exit status: 0 when every file is correct, 1 when a file has an error (or, with\n"
    "--werror, a warning), 2 when a path cannot be read or the usage is wrong.\n";

namespace {

constexpr unsigned maxThreads = 1024;
// getopt_long's value for --werror, which has no letter.
constexpr int werrorOption = 256;

const option longOptions[] = {
    {"help", no_argument, nullptr, 'h'},
    {"werror", no_argument, nullptr, werrorOption},
    {nullptr, 0, nullptr, 0},
};

// Whether getopt_long reports `c` for a long option: such a complaint names the
// argument as typed ("--help=x"), not the letter the option stands for.
bool isLongOptionValue(int c) {
    for (const option* o = longOptions; o->name != nullptr; ++o) {
        if (o->val == c) {
            return true;
        }
    }
    return false;
}

// A whole decimal number from 1 to maxThreads, or 0.
unsigned threadCount(std::string_view text) {
    unsigned count = 0;
    auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), count);
    if (failure != std::errc() || end != text.data() + text.size() || count > maxThreads) {
        return 0;
    }
    return count;
}

} // namespace

Result<Options> parseOptions(int argc, char** argv) {
    Result<Options> parsed;
    Options& options = parsed.value;
    // getopt keeps its place in globals; start afresh and print nothing itself.
    optind = 0;
    opterr = 0;
    for (int c; (c = getopt_long(argc, argv, ":qwj:h", longOptions, nullptr)) != -1;) {
        switch (c) {
        case 'q':
            options.quiet = true;
            break;
        case 'h':
            options.help = true;
            break;
        case 'w':
            options.noWarnings = true;
            break;
        case werrorOption:
            options.werror = true;
            break;
        case 'j':
            options.threads = threadCount(optarg);
            if (options.threads == 0) {
                parsed.error =
                    fmt::format("-j {}: not a thread count from 1 to {}", optarg, maxThreads);
                return parsed;
            }
            break;
        case ':':
            parsed.error = fmt::format("-{}: needs a thread count", char(optopt));
            return parsed;
        default:
            // An unknown long option leaves optopt 0, a known one given a value
            // its letter; either way its text is the argument just read.
            parsed.error = optopt != 0 && !isLongOptionValue(optopt)
                               ? fmt::format("-{}: unknown option", char(optopt))
                               : fmt::format("{}: unknown option", argv[optind - 1]);
            return parsed;
        }
    }
    options.paths.assign(argv + optind, argv + argc);
    if (options.paths.empty() && !options.help) {
        parsed.error = "no PATH given";
    }
    return parsed;
}
