// vantle-check: checks question files and reports each error the way compilers
// do, so that editors can jump to it.
#include <cstdio>
#include <fmt/core.h>
#include <thread>

#include "checkFiles.h"
#include "findFiles.h"
#include "options.h"

namespace {

enum ExitStatus { AllCorrect = 0, SomeBroken = 1, Trouble = 2 };

struct Tally {
    size_t files = 0;
    size_t questions = 0;
    size_t broken = 0;
    bool unreadable = false;

    void add(const FoundPath& entry, const Verdict& verdict) {
        if (!verdict.unreadable.empty()) {
            fmt::print(stderr, "vantle-check: {}: {}\n", entry.path, verdict.unreadable);
            unreadable = true;
            return;
        }
        ++files;
        questions += verdict.questions;
        if (!verdict.error.empty()) {
            ++broken;
            fmt::print("{}:{}:{}: error: {}\n", entry.path, verdict.row, verdict.column,
                       verdict.error);
        }
    }
};

unsigned coreCount() {
    return std::max(std::thread::hardware_concurrency(), 1u);
}

} // namespace

int main(int argc, char** argv) {
    Result<Options> parsed = parseOptions(argc, argv);
    if (!parsed.error.empty()) {
        fmt::print(stderr, "vantle-check: {}\n{}", parsed.error, usageLine);
        return Trouble;
    }
    const Options& options = parsed.value;
    if (options.help) {
        fmt::print("{}", helpText);
        return AllCorrect;
    }

    std::vector<FoundPath> work;
    for (const std::string& path : options.paths) {
        std::vector<FoundPath> found = findQuestionFiles(path);
        work.insert(work.end(), std::make_move_iterator(found.begin()),
                    std::make_move_iterator(found.end()));
    }
    Tally tally;
    checkFiles(
        work, options.threads != 0 ? options.threads : coreCount(),
        [&tally](const FoundPath& entry, const Verdict& verdict) { tally.add(entry, verdict); });

    if (!options.quiet) {
        fmt::print(stderr, "{} files, {} questions, {} with errors\n", tally.files, tally.questions,
                   tally.broken);
    }
    // Lost error lines must not pass for a clean result.
    if (std::fflush(stdout) != 0) {
        std::perror("vantle-check: standard output");
        return Trouble;
    }
    return tally.unreadable ? Trouble : tally.broken > 0 ? SomeBroken : AllCorrect;
}
