#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "logs.h"

// The history of every question, replayed from the logs.

// The state of one key after the replay.
struct KeyState {
    double stability = 0;   // S, in days
    double difficulty = 0;  // D, 1 ... 10
    int64_t lastTimeMs = 0; // the time of the last review
    int32_t lastDay = 0;    // its day (04:00 local boundary)
    int32_t firstDay = 0;   // the day of the first review of the history
    uint32_t reviews = 0;   // reviews in the history, those a carry brought included
    uint8_t lastGrade = 0;  // 1 ... 4
};

// One review as the replay applied it, in replay order.
struct AppliedReview {
    int64_t timeMs;
    uint64_t key; // the record's key: the history it was applied to, carried or not
    int32_t day;
    int32_t daysSincePrevious; // -1 for the first review of its history
    uint32_t ms;
    uint8_t grade;
};

// A carry that took effect: from `timeMs` on, `key` continues `fromKey`'s history.
struct AppliedCarry {
    int64_t timeMs;
    uint64_t key;
    uint64_t fromKey;
};

// Keys are hashes already.
struct KeyHash {
    size_t operator()(uint64_t key) const noexcept { return size_t(key); }
};
using StateMap = std::unordered_map<uint64_t, KeyState, KeyHash>;

struct History {
    StateMap states;
    std::vector<AppliedReview> applied; // only when asked for
    std::vector<AppliedCarry> carries;

    // The state of `key`, or null when it has none (a new question).
    const KeyState* find(uint64_t key) const;
};

enum class KeepApplied : bool { No, Yes };

// Applies the records of every log file in time order (equal times: the
// earlier file, then the earlier line), leaving out those later than `nowMs`.
History replay(const Logs& logs, int64_t nowMs, KeepApplied keep = KeepApplied::No);

// Applies one record after all that `history` holds (the answer just
// recorded, a carry just written), as the replay would have applied it last.
void applyRecord(History& history, const LogRecord& record, KeepApplied keep = KeepApplied::No);
