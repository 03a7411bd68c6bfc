#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "catalogue.h"
#include "replay.h"

// What is due: each key of the memorybase at its first place, its due day,
// the order of due practice and the counts for the tree.

// New questions a day, less those whose history began today.
constexpr int32_t newPerDay = 20;

// One key at its first place among the files looked at.
struct Placed {
    uint32_t file;     // index into Catalogue::files
    uint32_t position; // 0-based in the file
    uint64_t key;
    const KeyState* state; // null for a new question
    int32_t dueDay;        // day(last review) + interval; meaningless for a new one
    bool isDue;            // scheduled and day(now) >= dueDay
    bool isNew() const { return state == nullptr; }
};

// The files of `catalogue` whose path lies in `folder` (relative, "" for the
// whole memorybase): folder "a" holds "a/x.krel" and "a/b/y.krel", not "ab.krel".
struct FileRange {
    uint32_t begin;
    uint32_t end;
};
FileRange filesIn(const Catalogue& catalogue, std::string_view folder);

// Every key that stands in `range` once, at its first place there, in
// memorybase order. The cooldown of a key is that of its first place in the
// whole memorybase.
std::vector<Placed> placeKeys(const Catalogue& catalogue, const History& history, int32_t today,
                              FileRange range);
std::vector<Placed> placeKeys(const Catalogue& catalogue, const History& history, int32_t today);

// 9999-12-31: due days are written with four digits of year.
inline constexpr int32_t lastDueDay = 2932896;

// The due day of a key with `state` whose question has `cooldown`, at most lastDueDay.
int32_t dueDayOf(const KeyState& state, double cooldown);

// The days until the next review of `key` (whose history so far is `state`,
// null for none) were an answer with `grade` at `timeMs` to become its result:
// the scheduler's decision, with the question's `cooldown`, nothing written.
// `schedule` gives the parameters in force (null: the defaults).
int32_t daysToNextReview(const KeyState* state, uint64_t key, uint8_t grade, int64_t timeMs,
                         double cooldown,
                         std::shared_ptr<const ParameterSchedule> schedule = nullptr);
// The same for `key` of `history`, with the parameters in force in it.
int32_t daysToNextReview(const History& history, uint64_t key, uint8_t grade, int64_t timeMs,
                         double cooldown);
// "Next review in {n} days" ("in 1 day").
std::string nextReviewText(int32_t days);

// How many new questions may still be practised today: newPerDay less the
// histories that began on `today`, never below 0. A history carried to
// another key counts once.
int32_t newLeftToday(const History& history, int32_t today);

// A run of due practice, and what to say when it is empty.
struct DuePlan {
    std::vector<Placed> questions; // due ones (earliest due day first), then new ones
    size_t due = 0;                // of which are due
    // The earliest due day of the scheduled questions not due yet and how many
    // fall due on it (0 when none is scheduled)...
    int32_t nextDueDay = 0;
    size_t nextDueCount = 0;
    // ...and whether new questions were held back by today's limit.
    bool newWaitForTomorrow = false;
};
DuePlan planDue(const Catalogue& catalogue, const History& history, int64_t nowMs,
                std::string_view folder = {});

// "Nothing is due. Next: {dd.MM.yyyy}, {n} questions." (and " Today's new
// questions are done." when new ones wait for tomorrow), or "Nothing is due
// and nothing is new."
std::string nothingDueText(const DuePlan& plan);

// Due and new questions (keys counted once, at their first place in the
// memorybase; new ones not limited) of each file and of each folder.
struct DueCount {
    size_t due = 0;
    size_t fresh = 0; // new
};
struct DueCounts {
    std::vector<DueCount> files; // parallel to Catalogue::files
    // Every folder that holds a file, by its relative path; "" is the memorybase.
    std::unordered_map<std::string, DueCount> folders;
    DueCount total;
};
DueCounts countDue(const Catalogue& catalogue, const History& history, int64_t nowMs);
