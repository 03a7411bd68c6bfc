/*
 * Turns a catalogue and a review history into practice decisions: what is due, what is new, how
 * many new questions today still allows, and the counts for the tree. The shared core is
 * placeKeys, which walks a range of files, keeps a key at its first place and judges it against
 * the history. planDue narrows that walk to a folder, then sorts and limits the outcome, while
 * countDue takes the whole catalogue and adds up by file and folder. The entries hold the pointers
 * that History::find returned, so a list or plan must not outlive the history it came from.
 */
#include "due.h"

#include <algorithm>
#include <fmt/core.h>

#include "dates.h"
#include "fsrs.h"
#include "keyMap.h"

namespace {

bool inFolder(std::string_view path, std::string_view folder) {
    // The size test stands first because it makes path[folder.size()] a valid index; a path equal
    // to the folder itself is outside it.
    return folder.empty() ||
           (path.size() > folder.size() && path.starts_with(folder) && path[folder.size()] == '/');
}

// Repeated keys are counted as often as they stand, so the result is an upper bound on the
// distinct keys, good for sizing tables.
size_t questionCount(const Catalogue& catalogue, FileRange range) {
    size_t count = 0;
    for (uint32_t f = range.begin; f < range.end; ++f) {
        count += catalogue.files[f].questions.size();
    }
    return count;
}

} // namespace

FileRange filesIn(const Catalogue& catalogue, std::string_view folder) {
    // "a/" and "a" thus mean the same, and "/" shrinks to the empty folder, which takes in the
    // whole memorybase.
    while (folder.ends_with('/')) {
        folder.remove_suffix(1);
    }
    const auto& files = catalogue.files;
    // Paths in byte order: those below one folder follow each other.
    auto first = std::find_if(files.begin(), files.end(), [folder](const CatalogueFile& f) {
        return inFolder(f.path, folder);
    });
    // Where no path matched, first is already the end, so both indexes equal files.size() and the
    // range is empty.
    auto last = std::find_if(
        first, files.end(), [folder](const CatalogueFile& f) { return !inFolder(f.path, folder); });
    return {uint32_t(first - files.begin()), uint32_t(last - files.begin())};
}

int32_t dueDayOf(const KeyState& state, double cooldown) {
    // Added in 64 bits, so that a long interval cannot overflow before the cap below applies.
    const int64_t day =
        int64_t(state.lastDay) +
        fsrs::interval(state.stability, state.intervalFactor, state.lastGrade, cooldown);
    return int32_t(std::min<int64_t>(day, lastDueDay));
}

int32_t daysToNextReview(const KeyState* state, uint64_t key, uint8_t grade, int64_t timeMs,
                         double cooldown, std::shared_ptr<const ParameterSchedule> schedule) {
    // A history of the one key, so that the answer goes through the replay's
    // own step and the real history stays as it is.
    History one;
    one.schedule = std::move(schedule);
    if (state != nullptr) {
        *one.states.emplace(key).first = *state;
    }
    applyRecord(one, LogRecord{timeMs, key, 0, 0, grade});
    // The interval comes from the stability and grade the record left behind, not from the state
    // passed in.
    const KeyState& after = *one.find(key);
    return fsrs::interval(after.stability, after.intervalFactor, after.lastGrade, cooldown);
}

int32_t daysToNextReview(const History& history, uint64_t key, uint8_t grade, int64_t timeMs,
                         double cooldown) {
    return daysToNextReview(history.find(key), key, grade, timeMs, cooldown, history.schedule);
}

std::string nextReviewText(int32_t days) {
    return days == 1 ? std::string("Next review in 1 day")
                     : fmt::format("Next review in {} days", days);
}

std::vector<Placed> placeKeys(const Catalogue& catalogue, const History& history, int32_t today,
                              FileRange range) {
    // A key's cooldown is that of its first place in the memorybase: its
    // first place in the range, unless the key stands in a file before it.
    KeyMap<double> before(questionCount(catalogue, {0, range.begin}));
    // For the range {3, 5} this reads files 0 to 2, so a key in files 1 and 4 is scheduled with
    // the cooldown it has in file 1. A range from file 0 leaves the map empty.
    for (uint32_t f = 0; f < range.begin; ++f) {
        for (const CatalogueQuestion& question : catalogue.files[f].questions) {
            before.insert(question.key, question.cooldown);
        }
    }
    KeySet seen(questionCount(catalogue, range));
    std::vector<Placed> placed;
    placed.reserve(questionCount(catalogue, range));
    for (uint32_t f = range.begin; f < range.end; ++f) {
        const auto& questions = catalogue.files[f].questions;
        for (uint32_t q = 0; q < questions.size(); ++q) {
            const uint64_t key = questions[q].key;
            // A key met again in the range is skipped, so its first place stands.
            if (!seen.insert(key)) {
                continue;
            }
            // A new question keeps due day 0 and isDue false; callers ask isNew() before they read
            // either as a schedule.
            Placed entry{f, q, key, history.find(key), 0, false};
            if (entry.state != nullptr) {
                const double* earlier = before.empty() ? nullptr : before.find(key);
                entry.dueDay =
                    dueDayOf(*entry.state, earlier != nullptr ? *earlier : questions[q].cooldown);
                entry.isDue = today >= entry.dueDay;
            }
            placed.push_back(entry);
        }
    }
    return placed;
}

std::vector<Placed> placeKeys(const Catalogue& catalogue, const History& history, int32_t today) {
    return placeKeys(catalogue, history, today, {0, uint32_t(catalogue.files.size())});
}

int32_t newLeftToday(const History& history, int32_t today) {
    // The source keys of carries are left out: a history begun today and carried from one key to
    // another uses up one new question, not two.
    KeySet carriedAway;
    for (const AppliedCarry& carry : history.carries) {
        carriedAway.insert(carry.fromKey);
    }
    int32_t begun = 0;
    for (const auto& [key, state] : history.states) {
        if (state.firstDay == today && !carriedAway.contains(key)) {
            ++begun;
        }
    }
    // With 23 begun, 20 - 23 becomes 0. planDue casts the result to size_t, where a negative
    // number would turn into a huge allowance.
    return std::max(newPerDay - begun, 0);
}

DuePlan planDue(const Catalogue& catalogue, const History& history, int64_t nowMs,
                std::string_view folder) {
    const int32_t today = dayOf(nowMs);
    std::vector<Placed> placed = placeKeys(catalogue, history, today, filesIn(catalogue, folder));
    DuePlan plan;
    for (const Placed& entry : placed) {
        if (entry.isDue) {
            plan.questions.push_back(entry);
        }
    }
    // Memorybase order already; the longest overdue go first.
    std::stable_sort(plan.questions.begin(), plan.questions.end(),
                     [](const Placed& a, const Placed& b) { return a.dueDay < b.dueDay; });
    // Must be set before new questions are appended, since the test below counts those past this
    // mark: with 5 due and 3 allowed, it stops at 8 questions.
    plan.due = plan.questions.size();
    // The allowance is taken from the whole history even when a folder narrows the plan, so all
    // folders share one daily limit.
    const int32_t newLeft = newLeftToday(history, today);
    size_t newWaiting = 0;
    for (const Placed& entry : placed) {
        if (!entry.isNew()) {
            continue;
        }
        if (plan.questions.size() - plan.due < size_t(newLeft)) {
            plan.questions.push_back(entry);
        } else {
            ++newWaiting;
        }
    }
    plan.newWaitForTomorrow = newWaiting > 0;
    for (const Placed& entry : placed) {
        if (entry.isNew() || entry.isDue) {
            continue;
        }
        // A count of 0 means that no day was found yet, so the initial nextDueDay is not compared.
        // Due days 12, 10, 10 give day 12 once, then day 10 once, then day 10 twice.
        if (plan.nextDueCount == 0 || entry.dueDay < plan.nextDueDay) {
            plan.nextDueDay = entry.dueDay;
            plan.nextDueCount = 1;
        } else if (entry.dueDay == plan.nextDueDay) {
            ++plan.nextDueCount;
        }
    }
    return plan;
}

// Meant for a plan without questions; the list itself is not looked at here.
std::string nothingDueText(const DuePlan& plan) {
    if (plan.nextDueCount == 0 && !plan.newWaitForTomorrow) {
        return "Nothing is due and nothing is new.";
    }
    std::string text = "Nothing is due.";
    if (plan.nextDueCount > 0) {
        text += fmt::format(" Next: {}, {} question{}.", dayTextDotted(plan.nextDueDay),
                            plan.nextDueCount, plan.nextDueCount == 1 ? "" : "s");
    }
    if (plan.newWaitForTomorrow) {
        text += " Today's new questions are done.";
    }
    return text;
}

DueCounts countDue(const Catalogue& catalogue, const History& history, int64_t nowMs) {
    DueCounts counts;
    counts.files.resize(catalogue.files.size());
    for (const Placed& entry : placeKeys(catalogue, history, dayOf(nowMs))) {
        DueCount& file = counts.files[entry.file];
        if (entry.isNew()) {
            ++file.fresh;
        } else if (entry.isDue) {
            ++file.due;
        }
    }
    for (size_t f = 0; f < catalogue.files.size(); ++f) {
        const DueCount& file = counts.files[f];
        counts.total.due += file.due;
        counts.total.fresh += file.fresh;
        std::string_view path = catalogue.files[f].path;
        // The file's folders, from the nearest up to the memorybase.
        for (;;) {
            // "a/b/x.krel" adds its counts to "a/b", then "a", then "". The entry is created even
            // for counts of 0, so folders with nothing to practise appear too. The empty path must
            // be counted before the loop ends, or the memorybase itself would be missing.
            const size_t slash = path.rfind('/');
            path = slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
            DueCount& folder = counts.folders[std::string(path)];
            folder.due += file.due;
            folder.fresh += file.fresh;
            if (path.empty()) {
                break;
            }
        }
    }
    return counts;
}
