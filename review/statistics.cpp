#include "statistics.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <limits>
#include <optional>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "api.h"
#include "dates.h"
#include "findFiles.h"
#include "fsrs.h"
#include "key.h"
#include "logs.h"
#include "readFile.h"

QuestionSchedule scheduleOf(const KeyState* state, double cooldown) {
    if (state == nullptr) {
        return {};
    }
    const int32_t interval = fsrs::interval(state->stability, state->lastGrade, cooldown);
    return {state->lastDay + interval, interval, false};
}

KeyFilter::KeyFilter(const std::vector<uint64_t>& given, const std::vector<AppliedCarry>& carries) {
    constexpr int64_t always = std::numeric_limits<int64_t>::max();
    keys.reserve(given.size());
    for (uint64_t key : given) {
        keys.push_back({key, always});
    }
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end(),
                           [](const Reach& a, const Reach& b) { return a.key == b.key; }),
               keys.end());
    // The latest carry first, so that a chain of them is followed back to its
    // start; the key a carry came from counts up to that carry.
    std::vector<Reach> reached;
    auto reachOf = [&](uint64_t key) {
        int64_t until = -1;
        auto at = std::lower_bound(keys.begin(), keys.end(), Reach{key, 0});
        if (at != keys.end() && at->key == key) {
            until = at->untilMs;
        }
        for (const Reach& reach : reached) {
            if (reach.key == key) {
                until = std::max(until, reach.untilMs);
            }
        }
        return until;
    };
    for (auto carry = carries.rbegin(); carry != carries.rend(); ++carry) {
        const int64_t until = reachOf(carry->key);
        if (until >= 0) {
            reached.push_back({carry->fromKey, std::min(until, carry->timeMs)});
        }
    }
    for (const Reach& reach : reached) {
        auto at = std::lower_bound(keys.begin(), keys.end(), reach);
        if (at != keys.end() && at->key == reach.key) {
            at->untilMs = std::max(at->untilMs, reach.untilMs);
        } else {
            keys.insert(at, reach);
        }
    }
}

bool KeyFilter::contains(uint64_t key, int64_t timeMs) const {
    auto at = std::lower_bound(keys.begin(), keys.end(), Reach{key, 0});
    return at != keys.end() && at->key == key && timeMs <= at->untilMs;
}

// Days in a row with a review, counted back from today, or from yesterday
// while today has none. `studied` holds each day with a review once, in order.
static int32_t streakOf(const std::vector<int32_t>& studied, int32_t today) {
    auto at = std::upper_bound(studied.begin(), studied.end(), today);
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
    ReviewTally(Statistics& figures, int32_t today)
        : figures(figures), today(today), recentStart(today - recentDays + 1),
          weeksStart(today - 7 * retentionWeeks + 1) {
        figures.today = today;
        figures.calendarStart = today - weekdayOf(today) - 7 * (calendarWeeks - 1);
        figures.calendar.assign(today - figures.calendarStart + 1, 0);
    }

    void add(const AppliedReview& review) {
        ++figures.reviews;
        // The replay hands the days out nearly in order: only a clock set
        // back across a day's start puts one out of it.
        if (studied.empty() || studied.back() != review.day) {
            studied.push_back(review.day);
        }
        const int32_t day = review.day;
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
        const bool right = review.grade >= 2;
        if (day >= recentStart) {
            DayReviews& counts = figures.recent[day - recentStart];
            ++(right ? counts.right : counts.wrong);
        }
        if (review.daysSincePrevious >= 1) {
            if (day >= recentStart) {
                count(figures.lastMonth, right);
            }
            if (day >= weeksStart) {
                count(figures.weeks[(day - weeksStart) / 7], right);
            }
        }
    }

    void finish() {
        std::sort(studied.begin(), studied.end());
        studied.erase(std::unique(studied.begin(), studied.end()), studied.end());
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
};

} // namespace

static void countQuestions(Statistics& figures, std::span<const QuestionSchedule> questions) {
    for (const QuestionSchedule& question : questions) {
        if (question.isNew) {
            ++figures.newQuestions;
            continue;
        }
        ++(question.interval < matureInterval ? figures.young : figures.mature);
        // The overdue ones count on today.
        const int64_t offset = std::max<int64_t>(0, int64_t(question.dueDay) - figures.today);
        if (offset < forecastDays) {
            ++figures.forecast[offset];
        }
    }
    figures.dueToday = figures.forecast[0];
    figures.dueTomorrow = figures.forecast[1];
}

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

namespace {

// The questions of one file, as the figures need them.
struct FileKeys {
    std::string relative;                               // below the memorybase
    std::vector<std::pair<uint64_t, double>> questions; // key and cooldown, in file order
};

std::string relativeTo(const std::string& base, const std::string& path) {
    const std::string normal = std::filesystem::path(path).lexically_normal().native();
    std::string prefix = std::filesystem::path(base).lexically_normal().native();
    if (!prefix.ends_with('/')) {
        prefix += '/';
    }
    return normal.starts_with(prefix) ? normal.substr(prefix.size()) : normal;
}

void readKeys(const std::string& path, FileKeys& file) {
    Result<std::string> content = readQuestionFile(path);
    if (!content.error.empty()) {
        return;
    }
    Result<ParseInfo> parsed = transpileSilently(std::move(content.value));
    if (parsed.error.empty()) {
        file.questions.reserve(parsed.value.questions.size());
        for (const Question* question : parsed.value.questions) {
            file.questions.emplace_back(questionKey(*question), question->Cooldown);
        }
    }
    deleteQuestions(parsed.value);
}

// Every question file below the memorybase, read on every core; a broken or
// unreadable file has no questions.
std::vector<FileKeys> readMemorybaseKeys(const std::string& memorybase) {
    std::vector<FoundPath> found = findQuestionFiles(memorybase);
    std::vector<FileKeys> files(found.size());
    std::atomic<size_t> next{0};
    auto work = [&] {
        for (size_t i = next++; i < found.size(); i = next++) {
            files[i].relative = relativeTo(memorybase, found[i].path);
            if (found[i].unreadable.empty()) {
                readKeys(found[i].path, files[i]);
            }
        }
    };
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    std::vector<std::thread> workers;
    for (unsigned i = 1; i < std::min<size_t>(cores, found.size()); ++i) {
        workers.emplace_back(work);
    }
    work();
    for (std::thread& worker : workers) {
        worker.join();
    }
    return files;
}

} // namespace

Statistics readStatistics(const std::string& memorybase, const std::string& folder, int64_t nowMs) {
    History history;
    std::thread replayer([&] { history = replay(readLogs(memorybase), nowMs, KeepApplied::Yes); });
    std::vector<FileKeys> files = readMemorybaseKeys(memorybase);
    replayer.join();

    // Each key once, at its first place in memorybase order, which gives its cooldown.
    std::string inside = folder.empty() ? std::string() : relativeTo(memorybase, folder);
    if (!inside.empty() && !inside.ends_with('/')) {
        inside += '/';
    }
    std::unordered_map<uint64_t, double, KeyHash> cooldowns;
    std::unordered_set<uint64_t, KeyHash> seen;
    std::vector<uint64_t> shown;
    for (const FileKeys& file : files) {
        const bool inView = file.relative.starts_with(inside);
        for (const auto& [key, cooldown] : file.questions) {
            cooldowns.emplace(key, cooldown);
            if (inView && seen.insert(key).second) {
                shown.push_back(key);
            }
        }
    }

    std::vector<QuestionSchedule> schedules;
    schedules.reserve(shown.size());
    for (uint64_t key : shown) {
        schedules.push_back(scheduleOf(history.find(key), cooldowns[key]));
    }
    const std::optional<KeyFilter> filter =
        folder.empty() ? std::nullopt
                       : std::optional<KeyFilter>(std::in_place, shown, history.carries);
    return computeStatistics(history.applied, schedules, filter ? &*filter : nullptr, dayOf(nowMs));
}
