#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A learner whose memory follows FSRS-6 with parameters of its own, practising
// day after day: the histories that fits and figures are checked against. The
// same seed gives the same history on every machine.

namespace learner {

using Weights = std::array<double, 21>;

// Not the published defaults: a learner who forgets new questions faster,
// keeps reviewed ones longer and decays more steeply.
constexpr Weights simulatedWeights = {0.35, 0.9,  3.1,  11.5, 5.8,  1.05, 2.3,
                                      0.02, 1.45, 0.22, 1.1,  1.1,  0.12, 0.35,
                                      1.9,  0.45, 2.4,  0.38, 0.25, 0.12, 0.27};

struct Options {
    uint64_t seed = 1;
    size_t questions = 600;
    int32_t days = 365;
    Weights weights = simulatedWeights;
    // The first day, as days from 1970-01-01 (2024-01-01).
    int32_t firstDay = 19723;
};

struct Review {
    int64_t timeMs;    // UTC
    uint32_t question; // index into SimulatedHistory::keys
    uint32_t ms;       // how long the answer took
    uint8_t grade;     // 1 ... 4
};

struct SimulatedHistory {
    std::vector<uint64_t> keys;  // one per question, distinct
    std::vector<Review> reviews; // in time order, no two at the same millisecond
};

SimulatedHistory simulate(const Options& options);

// The day of `timeMs` with days beginning at 04:00 UTC, as days from 1970-01-01:
// what the program's days are when the process's time zone is UTC.
int32_t utcDay(int64_t timeMs);

// The whole review log of the history: header, then one review line per
// answer, in time order; questions live in `questions.krel`.
std::string logText(const SimulatedHistory& history);

// One scored review as fsrs-rs takes it: the question's reviews up to and
// including this one, each a grade and the days since the one before it (0 for
// the first).
struct ReferenceItem {
    uint32_t question;
    uint32_t length; // how many of the question's reviews, this one the last
};

struct ReferenceSet {
    // Per question, its reviews as (grade, days since the previous one).
    std::vector<std::vector<std::pair<uint8_t, int32_t>>> questions;
    // The reviews that are scored (not a question's first, not the same day as
    // the one before), in time order.
    std::vector<ReferenceItem> items;
    // For each item, its place in SimulatedHistory::reviews.
    std::vector<size_t> reviewIndex;
};

// The scored reviews of the reviews before `endTime` (all when it is past the
// last), with the history before them.
ReferenceSet referenceSet(const SimulatedHistory& history, int64_t endTime = INT64_MAX);

// The history cut in time after `share` of its reviews.
struct SplitHistory {
    int64_t nowMs;   // a whole second after the last review of the earlier part, before the next
    std::string now; // nowMs as YYYY-MM-DDTHH:MM:SSZ
    ReferenceSet earlier; // the scored reviews not later than nowMs
    ReferenceSet whole;   // every scored review
    size_t firstLater;    // the first item of `whole` later than nowMs
};
SplitHistory splitAt(const SimulatedHistory& history, double share);

// `set` as JSON for the reference scripts: {"w": [...], "questions": [[g, d, g, d, ...], ...],
// "items": [[question, length], ...]}, the items from `firstItem` on.
std::string referenceJson(const ReferenceSet& set, const Weights& weights, size_t firstItem = 0);

} // namespace learner
