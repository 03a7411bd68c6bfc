// vantle-check: checks question files and reports each error the way compilers
// do, so that editors can jump to it.
#include <cstdint>
#include <cstdio>
#include <fmt/core.h>
#include <sched.h>
#include <thread>

#include "checkFiles.h"
#include "findFiles.h"
#include "options.h"
#include "pathText.h"

namespace {

// Through stdio, which records a failed write for ferror instead of throwing
// as fmt::print does, so that a closed stream cannot end the check midway.
void put(std::FILE* stream, const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stream);
}

// A path as one line holds it, whatever bytes its names contain.
std::string shown(const std::string& path) {
    return escapePath(path, ControlBytes::AsHex);
}

// "1 file", "2 files": `count` with the noun it counts.
std::string counted(size_t count, const char* one, const char* many) {
    return fmt::format("{} {}", count, count == 1 ? one : many);
}

enum ExitStatus { AllCorrect = 0, SomeBroken = 1, Trouble = 2 };

// A file's warnings before `row`:`column` (all of them by default), each as a
// line of its own.
void putWarnings(const std::string& path, const std::vector<LintWarning>& warnings, size_t& next,
                 int32_t row = INT32_MAX, int32_t column = INT32_MAX) {
    for (; next < warnings.size(); ++next) {
        const LintWarning& warning = warnings[next];
        if (warning.row > row || (warning.row == row && warning.column > column)) {
            break;
        }
        put(stdout, fmt::format("{}:{}:{}: warning: {}\n", path, warning.row, warning.column,
                                warning.message));
    }
}

struct Tally {
    size_t files = 0;
    size_t questions = 0;
    size_t broken = 0;
    size_t warnings = 0;
    bool werror = false;
    bool unreadable = false;

    void add(const FoundPath& entry, const Verdict& verdict) {
        if (!verdict.unreadable.empty()) {
            put(stderr,
                fmt::format("vantle-check: {}: {}\n", shown(entry.path), verdict.unreadable));
            unreadable = true;
            return;
        }
        ++files;
        questions += verdict.questions;
        warnings += verdict.warnings.size();
        std::string path = shown(entry.path);
        size_t next = 0;
        if (!verdict.error.empty()) {
            ++broken;
            // Warnings at the error's own place come first: the note follows the error.
            putWarnings(path, verdict.warnings, next, verdict.row, verdict.column);
            put(stdout, fmt::format("{}:{}:{}: error: {}\n", path, verdict.row, verdict.column,
                                    verdict.error));
            put(stdout, fmt::format("{}:{}:{}: note: {}\n", path, verdict.row, verdict.column,
                                    verdict.hint));
        } else if (werror && !verdict.warnings.empty()) {
            ++broken;
        }
        putWarnings(path, verdict.warnings, next);
    }
};

// `status`, unless standard output lost some of its text: lost error lines must
// not pass for a clean result.
int afterFlushing(int status) {
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::perror("vantle-check: standard output");
        return Trouble;
    }
    return status;
}

// The cores this process may run on, as nproc counts them: fewer than the
// machine's under taskset or a container's CPU set.
unsigned coreCount() {
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 0) {
        return unsigned(CPU_COUNT(&allowed));
    }
    return std::max(std::thread::hardware_concurrency(), 1u);
}

} // namespace

int main(int argc, char** argv) {
    Result<Options> parsed = parseOptions(argc, argv);
    if (!parsed.error.empty()) {
        put(stderr, fmt::format("vantle-check: {}\n{}", parsed.error, usageLine));
        return Trouble;
    }
    const Options& options = parsed.value;
    if (options.help) {
        put(stdout, helpText);
        return afterFlushing(AllCorrect);
    }

    std::vector<FoundPath> work;
    for (const std::string& path : options.paths) {
        std::vector<FoundPath> found = findQuestionFiles(path);
        work.insert(work.end(), std::make_move_iterator(found.begin()),
                    std::make_move_iterator(found.end()));
    }
    Tally tally;
    tally.werror = options.werror;
    checkFiles(
        work, options.threads != 0 ? options.threads : coreCount(), !options.noWarnings,
        [&tally](const FoundPath& entry, const Verdict& verdict) { tally.add(entry, verdict); });

    if (!options.quiet) {
        std::string warnings = tally.warnings > 0
                                   ? ", " + counted(tally.warnings, "warning", "warnings")
                                   : std::string();
        put(stderr,
            fmt::format("{}, {}, {} with errors{}\n", counted(tally.files, "file", "files"),
                        counted(tally.questions, "question", "questions"), tally.broken, warnings));
    }
    return afterFlushing(tally.unreadable ? Trouble : tally.broken > 0 ? SomeBroken : AllCorrect);
}
