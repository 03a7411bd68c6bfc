// Every input is replayed as up to four logs and counted into the figures of
// the statistics window, for the whole memorybase and for the keys of the
// first few records: every count stays within the reviews it was made of.

#include <cstdint>
#include <numeric>
#include <vector>

#include "dates.h"
#include "due.h"
#include "logFuzzInput.h"
#include "replay.h"
#include "statisticsTally.h"

namespace {

// Holds for figures over all questions and for filtered ones alike, since it checks only bounds:
// `applied` is the length of the whole history, which a filtered count may stay below but not
// exceed.
void checkFigures(const Statistics& figures, size_t applied) {
    // The initial value int64_t(0) makes the sum 64 bits wide, whatever type the calendar's
    // entries have.
    const int64_t inCalendar =
        std::accumulate(figures.calendar.begin(), figures.calendar.end(), int64_t(0));
    int64_t recent = 0;
    for (const DayReviews& day : figures.recent) {
        if (day.right < 0 || day.wrong < 0) {
            fail("a negative count of a day");
        }
        recent += day.right + day.wrong;
    }
    for (const Retention& week : figures.weeks) {
        if (week.right < 0 || week.right > week.reviews) {
            fail("more right than reviews in a week");
        }
    }
    // The calendar and the recent days may add up to less than `reviews`; only a larger sum is an
    // error.
    if (figures.reviews < 0 || size_t(figures.reviews) > applied || inCalendar > figures.reviews ||
        recent > figures.reviews || figures.reviewsToday > figures.reviews ||
        figures.lastMonth.right > figures.lastMonth.reviews || figures.streak < 0 ||
        figures.msToday < 0) {
        fail("a figure larger than the reviews it counts");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Logs logs = logsOf(data, size);
    // The applied reviews must be kept, because both computeStatistics calls below count from
    // history.applied.
    const History history = replay(logs, fuzzNowMs, KeepApplied::Yes);
    const int32_t today = dayOf(fuzzNowMs);
    std::vector<QuestionSchedule> schedules;
    std::vector<uint64_t> keys;
    for (const auto& [key, state] : history.states) {
        schedules.push_back(scheduleOf(&state, 0));
        // The first three keys met serve as the filter further down; a history without states
        // leaves the list empty.
        if (keys.size() < 3) {
            keys.push_back(key);
        }
    }
    // One default schedule joins those made from states, so the list is never empty: five states
    // give six schedules, and the new, young and mature counts must then add up to six.
    schedules.push_back({});
    const Statistics whole = computeStatistics(history.applied, schedules, nullptr, today);
    checkFigures(whole, history.applied.size());
    // Equality is asked only here, where no filter drops a review; the filtered figures need only
    // stay within these.
    if (size_t(whole.reviews) != history.applied.size() ||
        size_t(whole.newQuestions + whole.young + whole.mature) != schedules.size()) {
        fail("the whole memorybase does not count every review and question");
    }
    const KeyFilter filter(keys, history.carries);
    const Statistics some = computeStatistics(history.applied, schedules, &filter, today);
    checkFigures(some, history.applied.size());
    if (some.reviews > whole.reviews) {
        fail("some questions have more reviews than all");
    }
    return 0;
}
