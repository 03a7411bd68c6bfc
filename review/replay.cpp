#include "replay.h"

#include <algorithm>
#include <span>

#include "dates.h"
#include "fsrs.h"

namespace {

bool earlier(const LogRecord& a, const LogRecord& b) {
    return a.timeMs < b.timeMs;
}

// The records of one file in time order (equal times in line order), those
// later than `nowMs` left out. A log is appended in time order unless a clock
// was set back, so the copy is rarely needed.
std::span<const LogRecord> inTimeOrder(const LogFile& file, int64_t nowMs,
                                       std::vector<LogRecord>& copy) {
    std::span<const LogRecord> records = file.records;
    if (!std::is_sorted(records.begin(), records.end(), earlier)) {
        copy.assign(records.begin(), records.end());
        std::stable_sort(copy.begin(), copy.end(), earlier);
        records = copy;
    }
    auto end = std::upper_bound(records.begin(), records.end(), nowMs,
                                [](int64_t now, const LogRecord& r) { return now < r.timeMs; });
    return records.first(size_t(end - records.begin()));
}

class Replayer {
  public:
    Replayer(History& history, KeepApplied keep) : history(history), keep(keep) {}

    void apply(const LogRecord& record) {
        if (record.isCarry()) {
            carry(record);
        } else {
            review(record);
        }
    }

  private:
    void review(const LogRecord& r) {
        const int32_t day = days.dayOf(r.timeMs);
        auto [at, isFirst] = history.states.try_emplace(r.key);
        KeyState& state = at->second;
        int32_t sincePrevious = -1;
        fsrs::Memory memory;
        if (isFirst) {
            memory = scheduler.first(r.grade);
            state.firstDay = day;
        } else {
            // A day that comes before the last one (a time zone's odd change)
            // counts as the same day.
            sincePrevious = std::max(day - state.lastDay, 0);
            memory = scheduler.next({state.stability, state.difficulty}, r.grade, sincePrevious);
        }
        state.stability = memory.stability;
        state.difficulty = memory.difficulty;
        state.lastTimeMs = r.timeMs;
        state.lastDay = day;
        state.lastGrade = r.grade;
        ++state.reviews;
        if (keep == KeepApplied::Yes) {
            history.applied.push_back({r.timeMs, r.key, day, sincePrevious, r.ms, r.grade});
        }
    }

    // The new key takes a copy of the old history only while it has none of its own.
    void carry(const LogRecord& r) {
        if (history.states.contains(r.key)) {
            return;
        }
        auto from = history.states.find(r.fromKey);
        if (from == history.states.end()) {
            return;
        }
        const KeyState copy = from->second;
        history.states.emplace(r.key, copy);
        history.carries.push_back({r.timeMs, r.key, r.fromKey});
    }

    History& history;
    const KeepApplied keep;
    const fsrs::Scheduler scheduler;
    DayCache days;
};

// Hands the records of all runs to `apply` in time order, equal times in the
// order of the runs. Each step takes the whole stretch of the earliest run
// that comes before every other run's next record.
template <typename Apply>
void mergeRuns(std::vector<std::span<const LogRecord>>& runs, Apply&& apply) {
    for (;;) {
        size_t best = runs.size();
        int64_t bound = INT64_MAX; // the time the best run may go on to
        bool boundTies = false;    // whether the bound's run comes after the best one
        for (size_t k = 0; k < runs.size(); ++k) {
            if (runs[k].empty()) {
                continue;
            }
            const int64_t head = runs[k].front().timeMs;
            if (best == runs.size() || head < runs[best].front().timeMs) {
                if (best != runs.size()) {
                    bound = runs[best].front().timeMs;
                    boundTies = best > k;
                }
                best = k;
            } else if (head < bound) {
                bound = head;
                boundTies = true;
            }
        }
        if (best == runs.size()) {
            return;
        }
        std::span<const LogRecord>& run = runs[best];
        size_t taken = 0;
        // Equal times go to the earlier run: the best one takes them when the
        // bound's run comes after it.
        while (taken < run.size() &&
               (run[taken].timeMs < bound || (boundTies && run[taken].timeMs == bound))) {
            apply(run[taken]);
            ++taken;
        }
        run = run.subspan(taken);
    }
}

} // namespace

const KeyState* History::find(uint64_t key) const {
    auto at = states.find(key);
    return at == states.end() ? nullptr : &at->second;
}

History replay(const Logs& logs, int64_t nowMs, KeepApplied keep) {
    std::vector<std::vector<LogRecord>> copies(logs.files.size());
    std::vector<std::span<const LogRecord>> runs;
    size_t total = 0;
    for (size_t k = 0; k < logs.files.size(); ++k) {
        runs.push_back(inTimeOrder(logs.files[k], nowMs, copies[k]));
        total += runs.back().size();
    }
    History history;
    if (keep == KeepApplied::Yes) {
        history.applied.reserve(total);
    }
    Replayer replayer(history, keep);
    mergeRuns(runs, [&replayer](const LogRecord& r) { replayer.apply(r); });
    return history;
}

void applyRecord(History& history, const LogRecord& record, KeepApplied keep) {
    Replayer(history, keep).apply(record);
}
