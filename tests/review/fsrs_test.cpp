/*
 * Checks the memory model and the interval rule against fixed figures and limits. A history runs
 * through first for its opening grade and then through next for each later one, since a new state
 * is computed from the state before it. Further cases turn a stability into whole days under a
 * cooldown or another desired retention, and the last test asks which parameter sets are accepted.
 * Each test builds its own scheduler or parameters; the two history tests share one list of steps.
 */
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

#include "fsrs.h"

namespace {

struct Step {
    uint8_t grade;
    int32_t elapsedDays; // since the review before; the first review's is not used
};

// Folds the steps into one state, handing each result to the next call. The list must not be
// empty, since front() is read unchecked.
fsrs::MemoryState replaySteps(const fsrs::Scheduler& scheduler, const std::vector<Step>& steps) {
    fsrs::MemoryState memory = scheduler.first(steps.front().grade);
    for (size_t k = 1; k < steps.size(); ++k) {
        memory = scheduler.next(memory, steps[k].grade, steps[k].elapsedDays);
    }
    return memory;
}

// The second review comes 0 days after the first, so this history passes through the same-day
// formula once before gaps of 1, 3, 8 and 21 days.
const std::vector<Step> publishedSteps = {{1, 0}, {3, 0}, {3, 1}, {3, 3}, {3, 8}, {3, 21}};

TEST(Fsrs, PublishedHistoryWithDefaultParameters) {
    const fsrs::MemoryState memory = replaySteps(fsrs::Scheduler(), publishedSteps);
    EXPECT_NEAR(memory.stability, 53.626902917141, 1e-9);
    EXPECT_NEAR(memory.difficulty, 6.357487083997, 1e-9);
    // The published single-precision figures.
    EXPECT_NEAR(memory.stability, 53.62691, 1e-4);
    EXPECT_NEAR(memory.difficulty, 6.3574867, 1e-6);
}

TEST(Fsrs, PublishedHistoryWithoutSameDayTerms) {
    fsrs::Parameters parameters;
    // With these weights at zero the same-day factor is e^0 times S^0, which is 1, so the second
    // step leaves the stability as it was.
    parameters.w[17] = parameters.w[18] = parameters.w[19] = 0;
    const fsrs::MemoryState memory = replaySteps(fsrs::Scheduler(parameters), publishedSteps);
    EXPECT_NEAR(memory.stability, 53.335064133, 1e-9);
    EXPECT_NEAR(memory.stability, 53.335106, 1e-4);
}

struct FirstCase {
    uint8_t grade;
    double stability;
    double difficulty;
};

TEST(Fsrs, FirstReviewOfEachGrade) {
    const FirstCase cases[] = {
        {1, 0.212, 6.4133},
        {2, 1.2931, 5.11217071},
        {3, 2.3065, 2.11810397},
        {4, 8.2956, 1}, // D0(4) is below 1 and clamped
    };
    const fsrs::Scheduler scheduler;
    for (const FirstCase& c : cases) {
        const fsrs::MemoryState memory = scheduler.first(c.grade);
        // A uint8_t streams as a character, so the grade is cast to print as a number.
        EXPECT_DOUBLE_EQ(memory.stability, c.stability) << int(c.grade);
        EXPECT_NEAR(memory.difficulty, c.difficulty, 1e-8) << int(c.grade);
    }
}

TEST(Fsrs, RecallFallsToTheDesiredRetentionAfterStability) {
    const fsrs::Scheduler scheduler;
    EXPECT_NEAR(scheduler.retrievability(1, 1), 0.9, 1e-15);
    EXPECT_NEAR(scheduler.retrievability(40, 40), 0.9, 1e-15);
    EXPECT_DOUBLE_EQ(scheduler.retrievability(5, 0), 1);
}

TEST(Fsrs, SameDayRightAnswerNeverLowersStability) {
    const fsrs::Scheduler scheduler;
    // A large stability shrinks under S^-w19, which the floor at S undoes for G >= 2.
    for (uint8_t grade : {2, 3, 4}) {
        // Equality shows that the floor hands back S itself.
        EXPECT_DOUBLE_EQ(scheduler.next({20000, 5}, grade, 0).stability, 20000) << int(grade);
    }
    EXPECT_LT(scheduler.next({20000, 5}, 1, 0).stability, 20000);
    // A small one grows on a Good the same day.
    EXPECT_GT(scheduler.next({2, 5}, 3, 0).stability, 2);
    // Grades 3 then 2 on the same day: the floor keeps the first stability
    // (without it, 1.33337872).
    EXPECT_DOUBLE_EQ(scheduler.next(scheduler.first(3), 2, 0).stability, 2.3065);
}

TEST(Fsrs, ALapseNeverRaisesStabilityAboveTheSameDayBound) {
    const fsrs::Scheduler scheduler;
    const fsrs::Parameters p;
    // Long after a very short stability the first term exceeds S / e^(w17 w18).
    const double small = 0.01;
    // Equality means the bound was taken; one day after the same stability, below, the first term
    // is the smaller and wins.
    EXPECT_DOUBLE_EQ(scheduler.next({small, 1}, 1, 1000).stability,
                     small / std::exp(p.w[17] * p.w[18]));
    EXPECT_LT(scheduler.next({small, 1}, 1, 1).stability, small / std::exp(p.w[17] * p.w[18]));
    EXPECT_GE(scheduler.next({0.001, 10}, 1, 30).stability, fsrs::minStability);
}

TEST(Fsrs, DifficultyStaysWithinItsRange) {
    const fsrs::Scheduler scheduler;
    fsrs::MemoryState memory = scheduler.first(1);
    for (int k = 0; k < 50; ++k) {
        memory = scheduler.next(memory, 1, 1);
    }
    EXPECT_LE(memory.difficulty, 10);
    // An Easy first review already starts at the clamp of 1, so fifty more press against the lower
    // end.
    memory = scheduler.first(4);
    for (int k = 0; k < 50; ++k) {
        memory = scheduler.next(memory, 4, 1);
    }
    EXPECT_GE(memory.difficulty, 1);
}

struct IntervalCase {
    const char* name;
    double stability;
    uint8_t lastGrade;
    double cooldown;
    int32_t days;
};

TEST(Fsrs, IntervalRoundsStabilityAndHonoursTheCooldown) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Stability rounds to the nearest day but a cooldown rounds up: 2.3 days with a cooldown of
    // 7.2 gives 8. The cooldown is a lower limit for grades above Again, and the result stays
    // within 1 to 36500.
    const IntervalCase cases[] = {
        {"rounds half up", 2.5, 3, 0, 3},
        {"rounds down", 2.49, 3, 0, 2},
        {"at least one day", 0.212, 1, 0, 1},
        {"at most 100 years", 1e9, 3, 0, 36500},
        {"cooldown raises it", 2.3, 3, 7.2, 8},
        {"cooldown below it", 20, 3, 7, 20},
        {"cooldown after Hard", 2, 2, 10, 10},
        {"no cooldown after Again", 0.212, 1, 10, 1},
        {"cooldown capped", 2, 3, 1e300, 36500},
        {"infinite cooldown ignored", 2, 3, inf, 2},
        {"not-a-number cooldown ignored", 2, 3, nan, 2},
        {"negative cooldown ignored", 2, 3, -5, 2},
    };
    for (const IntervalCase& c : cases) {
        EXPECT_EQ(fsrs::interval(c.stability, c.lastGrade, c.cooldown), c.days) << c.name;
    }
}

struct RetentionCase {
    double retention;
    double stability;
    int32_t days;
};

// The interval is where recall falls to the desired retention: exactly S at
// 0.9, longer below it and shorter above.
TEST(Fsrs, IntervalFollowsTheDesiredRetention) {
    const RetentionCase cases[] = {
        {0.9, 10, 10}, {0.8, 10, 33}, {0.7, 10, 93}, {0.95, 10, 4}, {0.99, 100, 7},
    };
    for (const RetentionCase& c : cases) {
        const fsrs::Scheduler scheduler({}, c.retention);
        const double m = scheduler.intervalFactor();
        // This overload takes the factor before the grade: at a retention of 0.8 a stability of 10
        // becomes 33 days, so the factor lies near 3.3.
        const int32_t days = fsrs::interval(c.stability, m, 3, 0);
        EXPECT_EQ(days, c.days) << c.retention;
        // Recall at S m is r itself.
        EXPECT_NEAR(scheduler.retrievability(c.stability, c.stability * m), c.retention, 1e-12)
            << c.retention;
    }
    // Exactly 1, so that at the default a stability such as 2.5 cannot slip across a rounding
    // edge.
    EXPECT_EQ(fsrs::Scheduler({}, 0.9).intervalFactor(), 1.0);
}

TEST(Fsrs, BoundsRefuseWhatLiesOutsideAndNotANumber) {
    EXPECT_TRUE(fsrs::withinBounds(fsrs::Parameters()));
    fsrs::Parameters p;
    p.w[20] = 0.8;
    p.w[7] = 0.001;
    EXPECT_TRUE(fsrs::withinBounds(p));
    // Comparisons with a NaN are false, so a test for "below the low or above the high" alone
    // would let it pass.
    for (double bad : {0.09, 0.81, std::numeric_limits<double>::quiet_NaN(),
                       std::numeric_limits<double>::infinity()}) {
        fsrs::Parameters q;
        q.w[20] = bad;
        EXPECT_FALSE(fsrs::withinBounds(q)) << bad;
    }
}

} // namespace
