#pragma once

// The figures of the statistics window, computed from the replay without Qt,
// so that they can be made off the GUI thread and tested by tables.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// How far each figure looks back or ahead, in days of the review history.
inline constexpr int32_t calendarWeeks = 53;
inline constexpr int32_t recentDays = 30;
inline constexpr int32_t forecastDays = 30;
inline constexpr int32_t retentionWeeks = 12;
// A question whose next interval is at least this many days is mature.
inline constexpr int32_t matureInterval = 21;
// The current intervals on a log scale: bin k holds those of 2^k to
// 2^(k+1) - 1 days, so that the longest, 36500 days, falls in the last.
inline constexpr int32_t intervalBins = 16;
inline constexpr int32_t hoursPerDay = 24;

// Reviews of one day: right is grade 2 or more, wrong is grade 1.
struct DayReviews {
    int32_t right = 0;
    int32_t wrong = 0;
    bool operator==(const DayReviews&) const = default;
};

// Reviews of questions seen before, at least a day after their previous
// review, and how many of them were right. The share is right / reviews;
// there is none without reviews.
struct Retention {
    int32_t reviews = 0;
    int32_t right = 0;
    bool operator==(const Retention&) const = default;
};

struct Statistics {
    int32_t today = 0;       // the day of now
    int64_t reviews = 0;     // every review in the history: none draws the empty state
    int64_t msTotal = 0;     // time spent on every review
    int32_t daysStudied = 0; // days with at least one review
    int32_t reviewsToday = 0;
    int64_t msToday = 0;     // time spent on today's reviews
    int32_t dueToday = 0;    // the overdue ones included
    int32_t dueTomorrow = 0; // those whose due day is tomorrow
    int32_t streak = 0;      // days in a row with a review, up to today or yesterday
    int32_t newQuestions = 0;
    int32_t young = 0; // next interval under matureInterval days
    int32_t mature = 0;
    Retention lastMonth; // the recentDays days up to today
    // Reviews per day from calendarStart (the Monday calendarWeeks - 1 weeks
    // before this week's) up to today.
    int32_t calendarStart = 0;
    std::vector<int32_t> calendar;
    std::array<DayReviews, recentDays> recent{};   // today - 29 ... today
    std::array<int32_t, forecastDays> forecast{};  // today (overdue included) ... today + 29
    std::array<Retention, retentionWeeks> weeks{}; // oldest first; the last week ends today
    std::array<int32_t, intervalBins> intervals{}; // the questions with a state, by interval
    std::array<DayReviews, hoursPerDay> hours{};   // every review by its local hour
};

// The bin of `intervals` that holds an interval of `days` (at least 1).
int32_t intervalBinOf(int32_t days);

// Monday 0 ... Sunday 6 for a day number (days since 1970-01-01, a Thursday).
inline int32_t weekdayOf(int32_t day) {
    return ((day + 3) % 7 + 7) % 7;
}

// The figures of the memorybase at `memorybase` at `nowMs`: every review of
// its logs and every question of its files; with a `folder` below it, the
// questions whose files lie in that folder now and their reviews, by key.
// Reads the question files on every core and replays the logs beside them.
Statistics readStatistics(const std::string& memorybase, const std::string& folder, int64_t nowMs);
