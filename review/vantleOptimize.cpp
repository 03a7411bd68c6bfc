// vantle-optimize: fits the memorybase's parameters to its review history,
// or sets its desired retention.
#include <fmt/core.h>
#include <getopt.h>
#include <string>
#include <thread>

#include "catalogue.h"
#include "dates.h"
#include "figures.h"
#include "fit.h"
#include "logs.h"
#include "memoryModel.h"
#include "parameters.h"
#include "toolOutput.h"

namespace {

constexpr char program[] = "vantle-optimize";

const char usageLine[] =
    "usage: vantle-optimize [--now TIME] [--dry-run] [--retention R] MEMORYBASE\n";

const char helpText[] =
    "usage: vantle-optimize [--now TIME] [--dry-run] [--retention R] MEMORYBASE\n"
    "Fits the scheduler's parameters to the review history of a memorybase and keeps them\n"
    "in MEMORYBASE/.vantle/parameters/ when they predict it better than those in force.\n"
    "\n"
    "  --now TIME     fit the history up to TIME, YYYY-MM-DDTHH:MM:SSZ (UTC; default: the\n"
    "                 system clock); what is kept gets the time of the clock\n"
    "  --retention R  keep the parameters in force with the desired retention R (0.70 to\n"
    "                 0.99, two decimals at most) from now on; nothing is fitted\n"
    "  --dry-run      show what would be done, keep nothing\n"
    "  -h, --help     show this text\n"
    "  --             every argument after it is the MEMORYBASE\n"
    "\n"
    "Exit status: 0 when every question file was read, 1 when some were skipped or what\n"
    "was to be kept could not be, 2 when the memorybase cannot be read or the usage is wrong.\n";

struct Options {
    bool help = false;
    bool dryRun = false;
    bool nowGiven = false;
    int64_t nowMs = 0;
    int retention = -1; // hundredths, -1 for none
    std::string memorybase;
};

// The options of `argv`; the usage error in `error`.
Options parseOptions(int argc, char** argv, std::string& error) {
    // Numbered from 1000, above every character code, so that a long option cannot be taken for a
    // letter such as 'h' and the default case can tell the two apart.
    enum : int { nowOption = 1000, dryRunOption, retentionOption };
    static const option longOptions[] = {
        {"now", required_argument, nullptr, nowOption},
        {"dry-run", no_argument, nullptr, dryRunOption},
        {"retention", required_argument, nullptr, retentionOption},
        {"help", no_argument, nullptr, 'h'},
        {nullptr, 0, nullptr, 0},
    };
    Options options;
    // Zero makes glibc's getopt start afresh; opterr 0 silences its own messages, as the errors
    // are worded here.
    optind = 0;
    opterr = 0;
    // The leading ':' in the short options makes getopt return ':' for a missing value, apart from
    // the '?' of an unknown option.
    for (int c; (c = getopt_long(argc, argv, ":h", longOptions, nullptr)) != -1;) {
        switch (c) {
        case 'h':
            options.help = true;
            break;
        case dryRunOption:
            options.dryRun = true;
            break;
        case nowOption:
            if (std::optional<int64_t> now = parseSecondsTime(optarg)) {
                options.nowGiven = true;
                options.nowMs = *now;
            } else {
                error = fmt::format("--now {}: not a time YYYY-MM-DDTHH:MM:SSZ", optarg);
                return options;
            }
            break;
        case retentionOption:
            // In hundredths, so 85 stands for 0.85. A negative result is a refusal and returns at
            // once, so after a successful parse a negative retention can only mean that the option
            // was not given.
            options.retention = retentionHundredths(optarg);
            if (options.retention < 0) {
                error = fmt::format("--retention {}: not a retention from 0.70 to 0.99", optarg);
                return options;
            }
            break;
        case ':':
            // optind has already moved past the option, so the one before it is the one to name.
            error = fmt::format("{}: needs a value", argv[optind - 1]);
            return options;
        default:
            // optopt holds the letter of an unknown short option and 0 for an unknown long one: -x
            // is named by its letter, --foo by its whole argument. The values from nowOption up
            // are no characters, so they take the second form too.
            error = optopt != 0 && optopt < nowOption
                        ? fmt::format("-{}: unknown option", char(optopt))
                        : fmt::format("{}: unknown option", argv[optind - 1]);
            return options;
        }
    }
    // Help needs no MEMORYBASE, so this comes before the operands are counted.
    if (options.help) {
        return options;
    }
    // getopt_long has moved the operands to the end of argv, so options may also follow the
    // MEMORYBASE. With two operands, the second is the one named in the error.
    if (optind == argc) {
        error = "no MEMORYBASE given";
    } else if (optind + 1 < argc) {
        error = fmt::format("{}: one MEMORYBASE only", argv[optind + 1]);
    } else {
        options.memorybase = argv[optind];
    }
    return options;
}

std::string figuresText(const char* what, const Figures& figures) {
    return fmt::format("{}: log loss {:.6f}, RMSE(bins) {:.6f}\n", what, figures.logLoss,
                       figures.rmseBins);
}

// Appends `record`; false (with the reason on stderr) when it could not.
bool keep(const Options& options, const ParameterRecord& record) {
    // The returned text is the reason for a failure, empty when the record was appended.
    const std::string failed = appendParameterRecord(options.memorybase, record);
    if (!failed.empty()) {
        put(stderr, fmt::format("{}: {}\n", program, failed));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    std::string error;
    const Options options = parseOptions(argc, argv, error);
    if (!error.empty()) {
        put(stderr, fmt::format("{}: {}\n{}", program, error, usageLine));
        return Trouble;
    }
    if (options.help) {
        put(stdout, helpText);
        return afterFlushing(program, AllRead);
    }
    // Two times are kept apart: now bounds the history and picks the parameters in force, while
    // clock stamps the record that is kept. With --now in the past, the fit sees the old history
    // but its record is dated at the present.
    const int64_t clock = nowMs();
    const int64_t now = options.nowGiven ? options.nowMs : clock;

    // The logs are read and compiled while the question files are read.
    Logs logs;
    ModelSteps steps;
    // The thread fills logs and steps by reference, so nothing here may touch them before the
    // join. It is declared after both, so that if loadCatalogue throws, its destructor joins
    // before they are destroyed.
    std::jthread reading([&] {
        logs = readLogs(options.memorybase);
        // Setting a retention fits nothing, so steps stays empty then; that branch of main returns
        // before reading it.
        if (options.retention < 0) {
            steps = compileSteps(logs, now);
        }
        // Only after compileSteps has read them: from here on the logs serve for logsText, which
        // needs names, refusals and skipped-line counts, and for their parameters.
        for (LogFile& file : logs.files) {
            file.records = {};
        }
    });
    const Catalogue catalogue = loadCatalogue(options.memorybase);
    reading.join();
    if (!catalogue.unreadable.empty()) {
        put(stderr, fmt::format("{}: {}: {}\n", program, shownPath(options.memorybase),
                                catalogue.unreadable));
        return Trouble;
    }
    put(stderr, skippedFilesText(program, catalogue));
    put(stderr, logsText(program, logs));
    int status = catalogue.skipped.empty() ? AllRead : SomeSkipped;

    const ParameterSchedule schedule(logs.parameters);
    const ParameterSchedule::Entry& inForce = parametersInForce(schedule, now);
    if (options.retention >= 0) {
        const double retention = options.retention / 100.0;
        if (options.dryRun) {
            put(stdout, "dry run; nothing changed\n");
        } else if (keep(options, retentionRecord(inForce, retention, clock))) {
            put(stdout, fmt::format("retention {:.2f} from now on\n", retention));
        } else {
            status = SomeSkipped;
        }
        return afterFlushing(program, status);
    }

    put(stdout, fmt::format("{} scored reviews of {} questions\n", steps.scored, steps.keys));
    // Too little history is no failure: the status still depends only on the skipped question
    // files.
    if (steps.scored < minScoredToFit) {
        put(stdout, "too few scored reviews to fit (8 needed); nothing changed\n");
        return afterFlushing(program, status);
    }
    const FitResult fit = fitParameters(steps, inForce.scheduler.parameters());
    put(stdout, figuresText("in force", fit.before));
    // A refused fit exits with 1 even when every question file was read. The figures in force are
    // already printed by then.
    if (fit.outcome != FitOutcome::Fitted) {
        put(stderr, fmt::format("{}: {}; nothing changed\n", program, fit.refusal));
        return afterFlushing(program, SomeSkipped);
    }
    put(stdout, figuresText("fitted", fit.after));
    put(stdout, fmt::format("parameters: {}\n", parametersText(fit.fitted)));
    if (!fit.allParameters) {
        put(stdout, "only w0-w3 fitted (64 scored reviews needed for all)\n");
    }
    // Asked before dryRun, so that a dry run also tells when the fit would not have been kept. The
    // fitted record carries over the retention in force, as a fit changes only the parameters.
    if (!fit.better()) {
        put(stdout, "the parameters in force fit better; nothing changed\n");
    } else if (options.dryRun) {
        put(stdout, "dry run; nothing changed\n");
    } else if (keep(options, fitRecord(fit, inForce.scheduler.retention(), clock))) {
        put(stdout, "kept the fitted parameters\n");
    } else {
        status = SomeSkipped;
    }
    return afterFlushing(program, status);
}
