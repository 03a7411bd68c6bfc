/*
 * Reads the command line of vantle-due with getopt_long and holds its help and usage texts.
 * Parsing stops at the first bad option with a message in the result's error; otherwise the
 * options are filled in and, unless help was asked for, one MEMORYBASE is required. getopt works
 * on global variables, so two parses must not run at once.
 */
#include "dueOptions.h"

#include <fmt/core.h>
#include <getopt.h>

#include "dates.h"

const char* const dueUsageLine = "usage: vantle-due [--now TIME] [--list] MEMORYBASE\n";

const char* const dueHelpText =
    "usage: vantle-due [--now TIME] [--list] MEMORYBASE\n"
    "Prints what is due in a memorybase: its question files (*.krel, symbolic links to\n"
    "folders not followed) judged by the review logs in MEMORYBASE/.vantle/reviews/.\n"
    "Standard output gives each file with due or new questions,\n"
    "    PATH: D due, N new\n"
    "and then the totals; problems go to standard error.\n"
    "\n"
    "  --now TIME  judge at TIME, YYYY-MM-DDTHH:MM:SSZ (UTC; default: the system clock)\n"
    "  --list      one line per question instead, fields separated by tabs:\n"
    "              PATH  POSITION  KEY  DUE (YYYY-MM-DD or new)  STABILITY  DIFFICULTY  REVIEWS\n"
    "  -h, --help  show this text\n"
    "  --          every argument after it is the MEMORYBASE\n"
    "\n"
    "Exit status: 0 when every question file was read, 1 when some were skipped,\n"
    "2 when the memorybase cannot be read or the usage is wrong.\n";

Result<DueOptions> parseDueOptions(int argc, char** argv) {
    // Numbers above any char value keep these long options apart from option letters, which the
    // default case below relies on.
    enum : int { nowOption = 1000, listOption };
    static const option longOptions[] = {
        {"now", required_argument, nullptr, nowOption},
        {"list", no_argument, nullptr, listOption},
        {"help", no_argument, nullptr, 'h'},
        {nullptr, 0, nullptr, 0},
    };
    Result<DueOptions> parsed;
    DueOptions& options = parsed.value;
    // getopt keeps its place in globals; start afresh and print nothing itself.
    optind = 0;
    opterr = 0;
    // The leading colon makes a missing argument come back as ':' instead of '?', so it gets its
    // own message.
    for (int c; (c = getopt_long(argc, argv, ":h", longOptions, nullptr)) != -1;) {
        switch (c) {
        case 'h':
            options.help = true;
            break;
        case listOption:
            options.list = true;
            break;
        case nowOption:
            if (std::optional<int64_t> now = parseSecondsTime(optarg)) {
                options.nowGiven = true;
                options.nowMs = *now;
            } else {
                parsed.error = fmt::format("--now {}: not a time YYYY-MM-DDTHH:MM:SSZ", optarg);
                return parsed;
            }
            break;
        case ':':
            parsed.error = fmt::format("{}: needs a TIME", argv[optind - 1]);
            return parsed;
        default:
            // An unknown letter is left in optopt and named alone, as it may stand in a group such
            // as -xh. For an unknown long option optopt is 0, and the whole argument is quoted.
            parsed.error = optopt != 0 && optopt < nowOption
                               ? fmt::format("-{}: unknown option", char(optopt))
                               : fmt::format("{}: unknown option", argv[optind - 1]);
            return parsed;
        }
    }
    // Help needs no MEMORYBASE, but a bad option has already returned its error above.
    if (options.help) {
        return parsed;
    }
    if (optind == argc) {
        parsed.error = "no MEMORYBASE given";
    } else if (optind + 1 < argc) {
        parsed.error = fmt::format("{}: one MEMORYBASE only", argv[optind + 1]);
    } else {
        options.memorybase = argv[optind];
    }
    return parsed;
}
