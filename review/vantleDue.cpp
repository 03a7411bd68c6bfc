// vantle-due: prints what is due in a memorybase, judged by its review logs.
#include <cstdio>
#include <fmt/core.h>

#include "catalogue.h"
#include "dates.h"
#include "due.h"
#include "dueOptions.h"
#include "key.h"
#include "logs.h"
#include "memorybaseIndex.h"
#include "pathText.h"
#include "replay.h"
#include "toolOutput.h"

namespace {

constexpr char program[] = "vantle-due";

std::string shown(std::string_view path) {
    return shownPath(path);
}

// Entries that are neither new nor due are counted nowhere. Each count goes up twice, once for its
// file and once for the total.
std::string summary(const Catalogue& catalogue, const std::vector<Placed>& placed) {
    std::vector<DueCount> perFile(catalogue.files.size());
    DueCount total;
    for (const Placed& entry : placed) {
        if (entry.isNew()) {
            ++perFile[entry.file].fresh;
            ++total.fresh;
        } else if (entry.isDue) {
            ++perFile[entry.file].due;
            ++total.due;
        }
    }
    std::string text;
    for (size_t f = 0; f < perFile.size(); ++f) {
        // Files with nothing to do get no line but still count in the last one: three files with 2
        // due, none, and 1 new give two lines and then "2 due, 1 new in 3 files".
        if (perFile[f].due + perFile[f].fresh > 0) {
            text += fmt::format("{}: {} due, {} new\n", shown(catalogue.files[f].path),
                                perFile[f].due, perFile[f].fresh);
        }
    }
    const size_t files = catalogue.files.size();
    text += fmt::format("{} due, {} new in {} file{}\n", total.due, total.fresh, files,
                        files == 1 ? "" : "s");
    return text;
}

// One line of seven tab-separated fields per entry, without a look at isDue, so entries that are
// not due yet are listed too.
std::string list(const Catalogue& catalogue, const std::vector<Placed>& placed) {
    std::string text;
    text.reserve(placed.size() * 64);
    auto out = std::back_inserter(text);
    for (const Placed& entry : placed) {
        const std::string path = shown(catalogue.files[entry.file].path);
        // A new entry must be caught here, before the other branch reads its state. Dashes fill
        // the fields it has no value for, so the columns stay aligned. Positions count from 0 and
        // are shown from 1.
        if (entry.isNew()) {
            fmt::format_to(out, "{}\t{}\t{}\tnew\t-\t-\t0\n", path, entry.position + 1,
                           keyText(entry.key));
        } else {
            fmt::format_to(out, "{}\t{}\t{}\t{}\t{:.4f}\t{:.4f}\t{}\n", path, entry.position + 1,
                           keyText(entry.key), dayText(entry.dueDay), entry.state->stability,
                           entry.state->difficulty, entry.state->reviews);
        }
    }
    return text;
}

} // namespace

int main(int argc, char** argv) {
    Result<DueOptions> parsed = parseDueOptions(argc, argv);
    if (!parsed.error.empty()) {
        put(stderr, fmt::format("vantle-due: {}\n{}", parsed.error, dueUsageLine));
        return Trouble;
    }
    const DueOptions& options = parsed.value;
    if (options.help) {
        put(stdout, dueHelpText);
        return afterFlushing(program, AllRead);
    }
    // Taken once, so that the replay and the day that placeKeys judges by come from the same
    // instant.
    const int64_t now = options.nowGiven ? options.nowMs : nowMs();

    MemorybaseIndex index(options.memorybase);
    index.keepPrints(false);   // it sees no edits
    index.findWarnings(false); // and shows no warnings
    index.load(now);
    const Catalogue catalogue = index.catalogue();
    const Logs& logs = index.logs();
    const History& history = index.history();

    if (!catalogue.unreadable.empty()) {
        put(stderr,
            fmt::format("vantle-due: {}: {}\n", shown(options.memorybase), catalogue.unreadable));
        return Trouble;
    }
    // Reports go to stderr, which leaves only the summary or the list on stdout.
    put(stderr, skippedFilesText(program, catalogue));
    put(stderr, logsText(program, logs));
    const std::vector<Placed> placed = placeKeys(catalogue, history, dayOf(now));
    put(stdout, options.list ? list(catalogue, placed) : summary(catalogue, placed));
    // Only skipped question files raise the status to 1; refused or skipped log lines are reported
    // but do not change it.
    return afterFlushing(program, catalogue.skipped.empty() ? AllRead : SomeSkipped);
}
