/*
 * Turns the replayed reviews and the questions' schedules into the figures of one Statistics. The
 * logs and the catalogue are read first; statisticsOf then picks the questions of the wanted
 * folder and, for a folder, builds a KeyFilter that decides which reviews belong to them.
 * computeStatistics passes those reviews through a ReviewTally and counts the questions after it.
 * That order matters: making the tally sets the `today` that the question counts use, and finish()
 * must follow the last add().
 */
#include "statistics.h"
#include "statisticsTally.h"

#include <algorithm>
#include <bit>
#include <filesystem>
#include <limits>
#include <optional>
#include <thread>
#include <unordered_map>

#include "catalogue.h"
#include "dates.h"
#include "due.h"
#include "logs.h"

// Each bin spans a power of two: 1 day is bin 0, 2 to 3 days bin 1, 4 to 7 days bin 2. Anything
// below 1 falls in bin 0, and the last bin takes all longer intervals.
int32_t intervalBinOf(int32_t days) {
    const int32_t bin = int32_t(std::bit_width(uint32_t(std::max(days, 1)))) - 1;
    return std::min(bin, intervalBins - 1);
}

// Without a state the result is the default schedule, the same that statisticsOf gives a new
// question. Otherwise the interval runs from lastDay to the due day: 100 and 107 give 7.
QuestionSchedule scheduleOf(const KeyState* state, double cooldown) {
    if (state == nullptr) {
        return {};
    }
    const int32_t dueDay = dueDayOf(*state, cooldown);
    return {dueDay, dueDay - state->lastDay, false};
}

// Takes the carries oldest first. Given key C, with A carried to B at time 10 and B to C at time
// 20, C counts always, B up to 20 and A up to 10.
KeyFilter::KeyFilter(const std::vector<uint64_t>& given, const std::vector<AppliedCarry>& carries) {
    constexpr int64_t always = std::numeric_limits<int64_t>::max();
    // The last time each key's reviews count, by key: one lookup a carry,
    // however long a chain of them grows.
    std::unordered_map<uint64_t, int64_t, KeyHash> reach;
    reach.reserve(given.size() + carries.size());
    for (uint64_t key : given) {
        reach.emplace(key, always);
    }
    // The latest carry first, so that a chain of them is followed back to its
    // start; the key a carry came from counts up to that carry.
    for (auto carry = carries.rbegin(); carry != carries.rend(); ++carry) {
        const auto to = reach.find(carry->key);
        // This carry leads to a key that is not wanted, so the key it came from gains nothing by
        // it.
        if (to == reach.end()) {
            continue;
        }
        // An older key cannot count for longer than the key it was carried to.
        const int64_t until = std::min(to->second, carry->timeMs);
        const auto [from, added] = reach.try_emplace(carry->fromKey, until);
        if (!added) {
            // The key was given itself or was carried to several wanted keys; the latest limit
            // holds, so a given key keeps `always`.
            from->second = std::max(from->second, until);
        }
    }
    keys.reserve(reach.size());
    for (const auto& [key, until] : reach) {
        keys.push_back({key, until});
    }
    std::sort(keys.begin(), keys.end());
}

// The keys come from a map, so each is there once and a single entry decides. A review at exactly
// the limit still counts.
bool KeyFilter::contains(uint64_t key, int64_t timeMs) const {
    auto at = std::lower_bound(keys.begin(), keys.end(), Reach{key, 0});
    return at != keys.end() && at->key == key && timeMs <= at->untilMs;
}

// Days in a row with a review, counted back from today, or from yesterday
// while today has none. `studied` holds each day with a review once, in order.
static int32_t streakOf(const std::vector<int32_t>& studied, int32_t today) {
    // Skips days after today. With today 10 and days 7, 8, 9, 12, the last day looked at is 9,
    // which is yesterday, and the streak is 3.
    auto at = std::upper_bound(studied.begin(), studied.end(), today);
    // The first test must come first: with no day up to today there is nothing before `at` to
    // read.
    if (at == studied.begin() || *(at - 1) < today - 1) {
        return 0;
    }
    int32_t streak = 1;
    for (--at; at != studied.begin() && *(at - 1) == *at - 1; --at) {
        ++streak;
    }
    return streak;
}

namespace {

// Counts one review into every figure whose days hold it.
class ReviewTally {
  public:
    // Both windows end with today, hence the + 1: 30 days up to day 100 start at day 71. The weeks
    // are runs of seven days ending today, not calendar weeks.
    ReviewTally(Statistics& figures, int32_t today)
        : figures(figures), today(today), recentStart(today - recentDays + 1),
          weeksStart(today - 7 * retentionWeeks + 1) {
        figures.today = today;
        // Goes back to the start of the current week and then over the earlier ones. If weekdayOf
        // gives 3 and there are 2 weeks, the calendar starts 10 days before today and has 11
        // entries, today's being the last.
        figures.calendarStart = today - weekdayOf(today) - 7 * (calendarWeeks - 1);
        figures.calendar.assign(today - figures.calendarStart + 1, 0);
    }

    void add(const AppliedReview& review) {
        ++figures.reviews;
        figures.msTotal += review.ms;
        const bool right = review.grade >= 2;
        DayReviews& hour = figures.hours[hours.hourOf(review.timeMs)];
        ++(right ? hour.right : hour.wrong);
        // The replay hands the days out nearly in order: only a clock set
        // back across a day's start puts one out of it.
        if (studied.empty() || studied.back() != review.day) {
            studied.push_back(review.day);
        }
        const int32_t day = review.day;
        // A review dated after today is already in the totals, the hours and the days studied, but
        // must stop here: the indexes below would run past the end of their arrays.
        if (day > today) {
            return;
        }
        if (day >= figures.calendarStart) {
            ++figures.calendar[day - figures.calendarStart];
        }
        if (day == today) {
            ++figures.reviewsToday;
            figures.msToday += review.ms;
        }
        if (day >= recentStart) {
            DayReviews& counts = figures.recent[day - recentStart];
            ++(right ? counts.right : counts.wrong);
        }
        // Retention leaves out reviews that come less than a day after the previous one.
        if (review.daysSincePrevious >= 1) {
            if (day >= recentStart) {
                count(figures.lastMonth, right);
            }
            if (day >= weeksStart) {
                // Index 0 is the oldest week. With 4 weeks today is 27 days after the start, and
                // 27 / 7 gives 3, the last one.
                count(figures.weeks[(day - weeksStart) / 7], right);
            }
        }
    }

    // add() compares a day only with the one before it, so 5, 6, 5 is still stored as three
    // entries. Sorting and dropping repeats leaves 5, 6, as streakOf and the count of days need.
    void finish() {
        std::sort(studied.begin(), studied.end());
        studied.erase(std::unique(studied.begin(), studied.end()), studied.end());
        figures.daysStudied = int32_t(studied.size());
        figures.streak = streakOf(studied, today);
    }

  private:
    static void count(Retention& retention, bool right) {
        ++retention.reviews;
        retention.right += right;
    }

    Statistics& figures;
    const int32_t today;
    const int32_t recentStart;
    const int32_t weeksStart;
    std::vector<int32_t> studied;
    HourCache hours;
};

} // namespace

static void countQuestions(Statistics& figures, std::span<const QuestionSchedule> questions) {
    for (const QuestionSchedule& question : questions) {
        // New questions have no due day to go by, so they stay out of the intervals and the
        // forecast.
        if (question.isNew) {
            ++figures.newQuestions;
            continue;
        }
        ++(question.interval < matureInterval ? figures.young : figures.mature);
        ++figures.intervals[intervalBinOf(question.interval)];
        // The overdue ones count on today.
        const int64_t offset = std::max<int64_t>(0, int64_t(question.dueDay) - figures.today);
        // Questions due later than the forecast reaches are still counted in the intervals above.
        if (offset < forecastDays) {
            ++figures.forecast[offset];
        }
    }
    // Includes the overdue ones: due on day 95 with today 100, a question has offset 0.
    figures.dueToday = figures.forecast[0];
    figures.dueTomorrow = figures.forecast[1];
}

// A null filter counts every review. The filter does not touch `questions`, which the caller must
// have narrowed already.
Statistics computeStatistics(std::span<const AppliedReview> reviews,
                             std::span<const QuestionSchedule> questions, const KeyFilter* filter,
                             int32_t today) {
    Statistics figures;
    ReviewTally tally(figures, today);
    if (filter == nullptr) {
        for (const AppliedReview& review : reviews) {
            tally.add(review);
        }
    } else {
        for (const AppliedReview& review : reviews) {
            if (filter->contains(review.key, review.timeMs)) {
                tally.add(review);
            }
        }
    }
    tally.finish();
    countQuestions(figures, questions);
    return figures;
}

// The folder below the memorybase as the catalogue writes paths, "" for the
// memorybase itself; nothing when it lies outside.
static std::optional<std::string> folderBelow(const std::string& memorybase,
                                              const std::string& folder) {
    namespace fs = std::filesystem;
    // Cuts trailing slashes, since "/m/sub/" would otherwise give "sub/" instead of "sub". It
    // works on the text alone and does not resolve links.
    const auto normal = [](const std::string& path) {
        std::string text = fs::path(path).lexically_normal().native();
        while (text.size() > 1 && text.ends_with('/')) {
            text.pop_back();
        }
        return fs::path(text);
    };
    const std::string relative = normal(folder).lexically_relative(normal(memorybase)).native();
    // Empty means the two paths cannot be related, such as an absolute and a relative one. The
    // slash in "../" matters: a folder named "..notes" lies inside.
    if (relative.empty() || relative == ".." || relative.starts_with("../")) {
        return std::nullopt;
    }
    return relative == "." ? std::string() : relative;
}

StatisticsSources readStatisticsSources(const std::string& memorybase, int64_t nowMs) {
    StatisticsSources sources;
    // The two threads write different members of `sources`, so no lock is needed. The join must
    // come before the return, as the lambda works on this function's local.
    std::thread replayer([&] {
        sources.logs = readLogs(memorybase);
        // The applied reviews must be kept, because computeStatistics counts from them.
        sources.history = replay(sources.logs, nowMs, KeepApplied::Yes);
    });
    sources.catalogue = loadCatalogue(memorybase);
    replayer.join();
    return sources;
}

Statistics readStatistics(const std::string& memorybase, const std::string& folder, int64_t nowMs) {
    return statisticsOf(readStatisticsSources(memorybase, nowMs), memorybase, folder, nowMs);
}

Statistics statisticsOf(const StatisticsSources& sources, const std::string& memorybase,
                        const std::string& folder, int64_t nowMs) {
    const History& history = sources.history;
    const Catalogue& catalogue = sources.catalogue;

    const int32_t today = dayOf(nowMs);
    const std::optional<std::string> inside =
        folder.empty() ? std::string() : folderBelow(memorybase, folder);
    std::vector<Placed> placed;
    // A folder outside the memorybase leaves no questions and so no keys; its filter then lets no
    // review through and the figures stay at zero.
    if (inside) {
        placed = placeKeys(catalogue, history, today, filesIn(catalogue, *inside));
    }
    std::vector<QuestionSchedule> schedules;
    std::vector<uint64_t> keys;
    schedules.reserve(placed.size());
    keys.reserve(placed.size());
    for (const Placed& question : placed) {
        // New questions give their keys too, so the filter covers every question placed.
        keys.push_back(question.key);
        schedules.push_back(
            question.isNew() ? QuestionSchedule{}
                             : QuestionSchedule{question.dueDay,
                                                question.dueDay - question.state->lastDay, false});
    }
    // The whole memorybase counts every review of its logs, those of
    // questions since deleted or edited elsewhere too.
    const std::optional<KeyFilter> filter =
        folder.empty() ? std::nullopt
                       : std::optional<KeyFilter>(std::in_place, keys, history.carries);
    // The pointer goes to the local filter, which lives until the call returns.
    return computeStatistics(history.applied, schedules, filter ? &*filter : nullptr, today);
}
