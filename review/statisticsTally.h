#pragma once

// How the figures are counted from a replay, apart from statistics.h so that
// the windows that show them need not see the replay.

#include <cstdint>
#include <span>
#include <vector>

#include "catalogue.h"
#include "logs.h"
#include "replay.h"
#include "statistics.h"

// What the figures need of a question in view: when it falls due and its next
// interval I, or that it is new.
struct QuestionSchedule {
    int32_t dueDay = 0;
    int32_t interval = 0;
    bool isNew = true;
};

// The schedule of a question whose key has `state` (null: none yet) and whose
// first place in the memorybase has `cooldown`.
QuestionSchedule scheduleOf(const KeyState* state, double cooldown);

// The reviews of the questions in view when only some are: those whose files
// lie in a folder now, with the histories their keys continue (a carry brings
// along the reviews of the key it came from, those before it).
class KeyFilter {
  public:
    KeyFilter(const std::vector<uint64_t>& keys, const std::vector<AppliedCarry>& carries);
    bool contains(uint64_t key, int64_t timeMs) const;

  private:
    struct Reach {
        uint64_t key;
        int64_t untilMs; // the last time whose reviews count
        bool operator<(const Reach& other) const { return key < other.key; }
    };
    std::vector<Reach> keys; // sorted, each key once
};

// What the figures are read from: the logs, their replay with every applied
// review, and the question files.
struct StatisticsSources {
    Logs logs;
    History history;
    Catalogue catalogue;
};

// Reads the question files on every core and replays the logs beside them.
StatisticsSources readStatisticsSources(const std::string& memorybase, int64_t nowMs);
// The figures of `sources` as readStatistics gives them.
Statistics statisticsOf(const StatisticsSources& sources, const std::string& memorybase,
                        const std::string& folder, int64_t nowMs);

// The figures on `today`, from every applied review in replay order (those
// `filter` holds, or all without one) and the schedule of each question in
// view, each key once.
Statistics computeStatistics(std::span<const AppliedReview> reviews,
                             std::span<const QuestionSchedule> questions, const KeyFilter* filter,
                             int32_t today);
