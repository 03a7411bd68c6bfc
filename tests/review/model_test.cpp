/*
 * Checks the spaced-repetition memory model, from the text of its parameter records up to the
 * estimate of daily reviews. Apart from the parameter record tests, review records are built in
 * memory, wrapped with oneLog, and either replayed into a history or compiled into the steps that
 * computeFigures, logLossGradient and fitParameters share. Expected values come from hand
 * calculation, from a separate fsrs::Scheduler, or from a second way to reach the same number.
 * Tests that count days run in a fixture that sets the zone to UTC, and simulated learners take a
 * fixed seed, so results repeat.
 */
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <sched.h>
#include <string>
#include <thread>
#include <vector>

#include "environment.h"
#include "figures.h"
#include "fit.h"
#include "fsrs.h"
#include "memoryModel.h"
#include "parameters.h"
#include "replay.h"
#include "reviewRecords.h"
#include "simulatedLearner.h"

namespace {

constexpr uint64_t keyA = 0xaaaaaaaaaaaaaaaa;
constexpr uint64_t keyB = 0xbbbbbbbbbbbbbbbb;
constexpr uint64_t keyC = 0xcccccccccccccccc;

// The 21 default parameters as a record prints them. The written-line test compares this text with
// the output for a default record, so a change of the defaults or of their number format has to be
// made here too.
const char defaultW[] = "0.212,1.2931,2.3065,8.2956,6.4133,0.8334,3.0194,0.001,1.8722,0.1666,"
                        "0.796,1.4835,0.0614,0.2629,1.6483,0.6014,1.8729,0.5425,0.0912,0.0658,"
                        "0.1542";

ParameterFile parsed(const std::string& text) {
    ParameterFile file;
    parseParameterFile(text, file);
    return file;
}

struct LineCase {
    const char* name;
    std::string line;
    bool kept;
};

TEST(ParameterFile, LinesKeptOrSkipped) {
    const std::string time = "2024-05-01T10:00:00.000Z\t";
    const std::string w = defaultW;
    std::string outOfBounds = w;
    // Cuts after the last comma, so that just the final value, w20, changes and the count stays at
    // 21. The line can then fail on the bound alone.
    outOfBounds.replace(outOfBounds.rfind(',') + 1, std::string::npos, "0.9"); // w20 > 0.8
    std::string notANumber = w;
    // Five characters are the whole first value, "0.212"; the comma after it stays, so the line
    // still has 21 values.
    notANumber.replace(0, 5, "nan");
    // Each rejected line departs from a good one in a single respect, so a failure points at one
    // rule. Fields are time, retention, parameters, review count and two figures; the figures are
    // both numbers or both dashes, which is why "0.3" beside "-" is refused.
    const LineCase cases[] = {
        {"a fit", time + "0.90\t" + w + "\t1234\t0.345678\t0.045678\n", true},
        {"a retention change", time + "0.85\t" + w + "\t0\t-\t-\n", true},
        {"one decimal", time + "0.9\t" + w + "\t0\t-\t-\n", true},
        {"carriage return", time + "0.90\t" + w + "\t0\t-\t-\r\n", true},
        {"retention too low", time + "0.69\t" + w + "\t0\t-\t-\n", false},
        {"retention three decimals", time + "0.905\t" + w + "\t0\t-\t-\n", false},
        {"retention of one", time + "1.00\t" + w + "\t0\t-\t-\n", false},
        {"a parameter out of bounds", time + "0.90\t" + outOfBounds + "\t0\t-\t-\n", false},
        {"not a number", time + "0.90\t" + notANumber + "\t0\t-\t-\n", false},
        {"twenty parameters", time + "0.90\t" + w.substr(w.find(',') + 1) + "\t0\t-\t-\n", false},
        {"twenty-two parameters", time + "0.90\t" + w + ",1\t0\t-\t-\n", false},
        {"an empty parameter", time + "0.90\t," + w.substr(w.find(',') + 1) + "\t0\t-\t-\n", false},
        {"one figure missing", time + "0.90\t" + w + "\t12\t0.3\t-\n", false},
        {"a negative figure", time + "0.90\t" + w + "\t12\t-0.3\t0.1\n", false},
        {"a seventh field", time + "0.90\t" + w + "\t0\t-\t-\tx\n", false},
        {"five fields", time + "0.90\t" + w + "\t0\t-\n", false},
        {"a bad time", "2024-02-30T10:00:00.000Z\t0.90\t" + w + "\t0\t-\t-\n", false},
        {"no line feed", time + "0.90\t" + w + "\t0\t-\t-", false},
        {"garbage", "\x01\x02 not a record\n", false},
    };
    for (const LineCase& c : cases) {
        const ParameterFile file = parsed(std::string(parametersHeaderLine) + c.line);
        // The header adds neither a record nor a skipped line, so the two counts add up to one for
        // each case.
        EXPECT_EQ(file.records.size(), c.kept ? 1u : 0u) << c.name;
        EXPECT_EQ(file.skippedLines, c.kept ? 0u : 1u) << c.name;
    }
}

// Round trip through text. Retention and parameters must come back bit for bit, because a replay
// from the file has to give the same numbers as the record in memory; the two figures are rounded
// when written.
TEST(ParameterFile, WrittenLineReadsBackTheSameRecord) {
    ParameterRecord fit;
    fit.timeMs = timeOf("2025-03-04T05:06:07.089Z");
    fit.retention = 0.87;
    for (size_t i = 0; i < fsrs::parameterCount; ++i) {
        // Doubles with many digits, and the bounds themselves.
        fit.parameters.w[i] =
            i % 3 == 0 ? fsrs::bounds[i].lower : std::nextafter(fsrs::Parameters().w[i], 100.0);
    }
    fit.reviews = 123456;
    fit.hasFigures = true;
    fit.logLoss = 0.3456789;
    fit.rmseBins = 0.0123454;
    ParameterRecord change;
    change.timeMs = timeOf("2025-03-05T00:00:00.000Z");
    change.retention = 0.9;
    for (const ParameterRecord& record : {fit, change}) {
        const std::string line = parameterLine(record);
        // No header is put in front here: a record line is read without one.
        const ParameterFile file = parsed(line);
        ASSERT_EQ(file.records.size(), 1u) << line;
        const ParameterRecord& back = file.records[0];
        EXPECT_EQ(back.timeMs, record.timeMs);
        EXPECT_EQ(back.retention, record.retention);
        EXPECT_TRUE(back.parameters == record.parameters) << line;
        EXPECT_EQ(back.reviews, record.reviews);
        EXPECT_EQ(back.hasFigures, record.hasFigures);
        // Figures are written with six decimals, so they may move by half a unit of the last one.
        // For example 0.0123454 is written as 0.012345, which is 4e-7 off.
        EXPECT_NEAR(back.logLoss, record.logLoss, 5e-7);
        EXPECT_NEAR(back.rmseBins, record.rmseBins, 5e-7);
    }
    // Retention is padded to two decimals, and a record without figures shows dashes in place of
    // zeros.
    EXPECT_EQ(parameterLine(change),
              std::string("2025-03-05T00:00:00.000Z\t0.90\t") + defaultW + "\t0\t-\t-\n");
    EXPECT_NE(parameterLine(fit).find("\t123456\t0.345679\t0.012345\n"), std::string::npos);
}

// Looks up the set in force on both sides of each change, one millisecond before it and exactly on
// it. The two files overlap in time, so the schedule has to merge them: February takes 0.80 from
// the first file although the second began in January.
TEST(ParameterSchedule, LatestRecordNotAfterTheTimeIsInForce) {
    ParameterFiles files;
    auto record = [](const char* time, double retention) {
        ParameterRecord r;
        r.timeMs = timeOf(time);
        r.retention = retention;
        return r;
    };
    // No file name is set, so the position in the vector stands for the order of names when times
    // are equal.
    files.files.resize(2);
    files.files[0].records = {record("2024-02-01T00:00:00.000Z", 0.80),
                              record("2024-03-01T00:00:00.000Z", 0.85)};
    // Equal times: the later file name wins, then the later line.
    files.files[1].records = {record("2024-01-01T00:00:00.000Z", 0.95),
                              record("2024-03-01T00:00:00.000Z", 0.86),
                              record("2024-03-01T00:00:00.000Z", 0.87)};
    const ParameterSchedule schedule(files);
    struct Case {
        const char* time;
        double retention;
    } cases[] = {
        {"2023-12-31T23:59:59.999Z", 0.9},  {"2024-01-01T00:00:00.000Z", 0.95},
        {"2024-02-01T00:00:00.000Z", 0.80}, {"2024-02-29T23:59:59.999Z", 0.80},
        {"2024-03-01T00:00:00.000Z", 0.87}, {"2030-01-01T00:00:00.000Z", 0.87},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(schedule.at(timeOf(c.time)).record.retention, c.retention) << c.time;
        // The scheduler is built from the record, so both must show the same retention; reviews
        // are computed with the scheduler, not with the record.
        EXPECT_EQ(schedule.at(timeOf(c.time)).scheduler.retention(), c.retention) << c.time;
    }
    // Before the first record the built-in set applies, with retention 0.9.
    EXPECT_TRUE(schedule.at(timeOf("2023-12-31T23:59:59.999Z")).isDefault);
    // These records change the retention but carry no fitted reviews or figures, so there is no
    // last fit to report.
    EXPECT_EQ(schedule.lastFitAt(farFuture()), nullptr);
}

// The zone stays set for the whole test body. Day differences worked out by hand, such as 4 from 1
// to 5 January, then hold on a machine in another zone.
class ReplayWithParameters : public testing::Test {
    ScopedTimeZone zone{"UTC0"};
};

// A record changes the schedule of reviews from its time on: the retention
// the interval of the last review, the parameters each review after it.
TEST_F(ReplayWithParameters, EachReviewTakesTheSetInForceAtItsTime) {
    Logs logs = oneLog({reviewAt("2024-01-01T08:00:00.000Z", keyA, 3),
                        reviewAt("2024-01-01T08:00:00.000Z", keyB, 3),
                        reviewAt("2024-01-05T08:00:00.000Z", keyB, 3)});
    ParameterRecord change;
    change.timeMs = timeOf("2024-01-03T00:00:00.000Z");
    change.retention = 0.8;
    change.parameters.w[2] = 5; // a first Good now gives S = 5
    logs.parameters.files.resize(1);
    logs.parameters.files[0].records = {change};
    // Appended after the others, and an hour later than the last of them, so the log stays in time
    // order.
    logs.files[0].records.push_back(reviewAt("2024-01-05T09:00:00.000Z", keyC, 3));
    const History history = replay(logs, farFuture());

    // A's only review came before the change: S and m of the defaults.
    EXPECT_DOUBLE_EQ(history.find(keyA)->stability, 2.3065);
    // The factor is 1 because stability is the interval at which recall falls to 0.9, the default
    // retention. Another retention stretches or shortens the interval.
    EXPECT_EQ(history.find(keyA)->intervalFactor, 1.0);
    // C's first review came after it.
    const fsrs::Scheduler changed(change.parameters, 0.8);
    EXPECT_DOUBLE_EQ(history.find(keyC)->stability, 5);
    EXPECT_EQ(history.find(keyC)->intervalFactor, changed.intervalFactor());
    // B's second review with the new set, from the state the defaults left.
    const fsrs::MemoryState b = changed.next(fsrs::Scheduler().first(3), 3, 4);
    EXPECT_DOUBLE_EQ(history.find(keyB)->stability, b.stability);
    // One answer recorded later goes the same way.
    History more = history;
    // No logs are passed in, so the history must itself remember which parameters apply. 1 to 20
    // January is 19 days, and A moves on with the changed set from the state the defaults gave it.
    applyRecord(more, reviewAt("2024-01-20T08:00:00.000Z", keyA, 3));
    EXPECT_DOUBLE_EQ(more.find(keyA)->stability,
                     changed.next(fsrs::Scheduler().first(3), 3, 19).stability);
}

// One review as the bins see it: days since the review before, reviews so far and lapses so far,
// with the expected labels.
struct BinCase {
    int32_t delta;
    uint64_t length;
    uint64_t lapses;
    ModelSteps::Bin bin;
};

// The labels are coarse steps on a growing scale, so rounding at an edge matters. Deltas 3 and 4
// lie on two sides of one edge (248 and 898), 13 and 14 on two sides of the next (898 and 3250),
// each label about 3.62 times the one before. The largest delta, 36500, must still fit the label
// type.
TEST(Figures, BinsOfDeltaLengthAndLapses) {
    const BinCase cases[] = {
        {1, 1, 0, {248, 4, 0}},         {3, 1, 0, {248, 4, 0}},   {4, 1, 0, {898, 4, 0}},
        {13, 3, 1, {898, 7, 2}},        {14, 1, 2, {3250, 4, 3}}, {365, 30, 5, {42588, 48, 5}},
        {36500, 2, 0, {7313415, 4, 0}},
    };
    for (const BinCase& c : cases) {
        const ModelSteps::Bin bin = binOf(c.delta, c.length, c.lapses);
        EXPECT_EQ(bin.delta, c.bin.delta) << c.delta;
        EXPECT_EQ(bin.length, c.bin.length) << c.length;
        EXPECT_EQ(bin.lapses, c.bin.lapses) << c.lapses;
    }
}

// The zone decides which reviews share a day, and a second review on the same day is not scored.
class FiguresOfHistory : public testing::Test {
    ScopedTimeZone zone{"UTC0"};
};

// A small log with one example of each rule: a same-day repeat, a wrong answer, a right one, a
// carried history and a review after the given time. Three reviews remain to be scored, few enough
// to write the sums out.
TEST_F(FiguresOfHistory, ScoredReviewsLogLossAndBinsByHand) {
    const Logs logs = oneLog({
        reviewAt("2024-01-01T08:00:00.000Z", keyA, 3),
        reviewAt("2024-01-01T09:00:00.000Z", keyA, 3), // the same day: not scored
        reviewAt("2024-01-01T10:00:00.000Z", keyB, 1),
        reviewAt("2024-01-02T10:00:00.000Z", keyB, 1), // Δ 1, wrong
        reviewAt("2024-01-03T08:00:00.000Z", keyA, 2), // Δ 2, right
        carryAt("2024-01-04T08:00:00.000Z", keyC, keyA),
        reviewAt("2024-01-10T08:00:00.000Z", keyC, 3), // Δ 7 from A's state, right
        reviewAt("2030-01-10T08:00:00.000Z", keyC, 3), // later than now
    });
    const fsrs::Scheduler s;
    // The same-day review is left out of the score but still moves the state, with a delta of 0,
    // so the later predictions for A and C depend on it.
    const fsrs::MemoryState a1 = s.next(s.first(3), 3, 0);
    const double pA = s.retrievability(a1.stability, 2);
    const double pB = s.retrievability(s.first(1).stability, 1);
    const fsrs::MemoryState a2 = s.next(a1, 2, 2);
    // The 7 days run from A's last review on 3 January to the 10th, not from the carry on the 4th.
    const double pC = s.retrievability(a2.stability, 7);

    const Figures f = computeFigures(logs, fsrs::Parameters(), timeOf("2025-01-01T00:00:00.000Z"));
    EXPECT_EQ(f.scored, 3u);
    EXPECT_EQ(f.keys, 3u);
    // A right answer adds the log of the predicted chance, a wrong one the log of its complement.
    // Grade 2 counts as right; grade 1 is the wrong one.
    EXPECT_NEAR(f.logLoss, -(std::log(pA) + std::log(1 - pB) + std::log(pC)) / 3, 1e-12);
    // A and B fall in bin (248, 4, 0), C in (898, 4, 0): its carried history
    // brings A's one review a day or more after the one before.
    const double first = (pA + pB) / 2 - 0.5;
    const double second = pC - 1;
    // Squares are weighted by the reviews in each bin, 2 and 1, and divided by the 3 scored ones.
    EXPECT_NEAR(f.rmseBins, std::sqrt((2 * first * first + second * second) / 3), 1e-12);
    uint64_t counted = 0;
    for (size_t k = 0; k < calibrationBinCount; ++k) {
        counted += f.calibration[k].count;
    }
    // Each scored review must land in exactly one calibration bin.
    EXPECT_EQ(counted, 3u);
    // Calibration bins are twentieths of the predicted chance: a prediction of 0.77, say, lands at
    // index 15.
    const CalibrationBin& ofB = f.calibration[size_t(pB * 20)];
    EXPECT_EQ(ofB.count, 1u);
    EXPECT_DOUBLE_EQ(ofB.predicted, pB);
    EXPECT_EQ(ofB.observed, 0);
}

TEST_F(FiguresOfHistory, NoScoredReviewGivesZeroFiguresNotADivisionByZero) {
    // An empty log, a first review with nothing before it, and a second one on the same day. The
    // key count is 0 as well, since it covers keys with a scored review.
    const std::vector<Logs> histories = {
        Logs(),
        oneLog({reviewAt("2024-01-01T08:00:00.000Z", keyA, 3)}),
        oneLog({reviewAt("2024-01-01T08:00:00.000Z", keyA, 3),
                reviewAt("2024-01-01T09:00:00.000Z", keyA, 1)}),
    };
    for (const Logs& logs : histories) {
        const Figures f = computeFigures(logs, fsrs::Parameters(), farFuture());
        EXPECT_EQ(f.scored, 0u);
        EXPECT_EQ(f.keys, 0u);
        EXPECT_EQ(f.logLoss, 0);
        EXPECT_EQ(f.rmseBins, 0);
        const FitResult fit = fitParameters(compileSteps(logs, farFuture()), fsrs::Parameters());
        EXPECT_EQ(fit.outcome, FitOutcome::TooFew);
        EXPECT_FALSE(fit.better());
    }
}

SimulatedLearner learner(int questions, int reviews, uint64_t seed = 7) {
    SimulatedLearner l;
    l.questions = questions;
    l.reviewsPerQuestion = reviews;
    l.seed = seed;
    return l;
}

// Compares the analytic gradient with a central difference of the log loss, one parameter at a
// time. A change to the model's formulas that is not carried into their derivatives shows up here,
// with the index of the parameter.
TEST_F(FiguresOfHistory, GradientIsTheDerivativeOfTheLogLoss) {
    const ModelSteps steps = compileSteps(oneLog(simulateReviews(learner(60, 12))), farFuture());
    // With hardly any scored reviews the gradients could be zero on both sides and agree without
    // proving anything.
    ASSERT_GT(steps.scored, 100u);
    fsrs::Parameters at = SimulatedLearner().truth;
    at.w[0] = 0.8; // away from the truth, where the gradient is not small
    at.w[8] = 1.2;
    double gradient[fsrs::parameterCount];
    const double loss = logLossGradient(steps, at, gradient);
    // The loss returned beside the gradient must match the one computeFigures reaches without it.
    EXPECT_NEAR(loss, computeFigures(steps, at).logLoss, 1e-12);
    for (size_t i = 0; i < fsrs::parameterCount; ++i) {
        // The step grows with parameters above 1, so it stays the same relative size and is not
        // lost to rounding.
        const double h = 1e-6 * std::max(1.0, at.w[i]);
        fsrs::Parameters up = at;
        fsrs::Parameters down = at;
        up.w[i] += h;
        down.w[i] -= h;
        const double numeric =
            (computeFigures(steps, up).logLoss - computeFigures(steps, down).logLoss) / (2 * h);
        // The absolute part of the tolerance is for gradients near zero, where a purely relative
        // one would demand more than a numeric difference can give.
        EXPECT_NEAR(gradient[i], numeric, 1e-6 + 1e-4 * std::abs(numeric)) << "w" << i;
    }
}

TEST_F(FiguresOfHistory, FitLowersTheLogLossAndIsTheSameEachTime) {
    const ModelSteps steps = compileSteps(oneLog(simulateReviews(learner(200, 10))), farFuture());
    // From this many scored reviews on, the fit may move all parameters; below it, the expectation
    // on allParameters would not hold.
    ASSERT_GE(steps.scored, minScoredToFitAll);
    const FitResult fit = fitParameters(steps, fsrs::Parameters());
    ASSERT_EQ(fit.outcome, FitOutcome::Fitted) << fit.refusal;
    EXPECT_TRUE(fit.allParameters);
    EXPECT_TRUE(fit.better());
    EXPECT_LT(fit.after.logLoss, fit.before.logLoss - 0.005);
    EXPECT_TRUE(fsrs::withinBounds(fit.fitted));
    // Nothing fits the learner better than its own parameters by much.
    const Figures truth = computeFigures(steps, SimulatedLearner().truth);
    // The fit sees the very answers it is judged on, so its loss can even fall below that of the
    // true parameters. The margin leaves room for a search that stops slightly short of the
    // minimum.
    EXPECT_LT(fit.after.logLoss, truth.logLoss + 1e-3);
    const FitResult again = fitParameters(steps, fsrs::Parameters());
    // Exact equality: a fit started again from the same steps must give the same bits, not merely
    // close values.
    EXPECT_TRUE(again.fitted == fit.fitted);
    EXPECT_EQ(again.after.logLoss, fit.after.logLoss);
}

// The parts a history is shared into depend on it alone: one core sums the
// same numbers in the same order as all of them.
TEST_F(FiguresOfHistory, SameSumsOnOneCoreAsOnAll) {
    const ModelSteps steps = compileSteps(oneLog(simulateReviews(learner(2000, 10))), farFuture());
    // With a single part there would be nothing to share out, and both runs would trivially agree.
    ASSERT_GT(steps.parts.size(), 2u);
    fsrs::Parameters at = SimulatedLearner().truth;
    double all[fsrs::parameterCount];
    const double lossOnAll = logLossGradient(steps, at, all);
    const Figures figuresOnAll = computeFigures(steps, at);
    double one[fsrs::parameterCount];
    double lossOnOne = 0;
    Figures figuresOnOne;
    // The affinity is set on a thread of its own, since it sticks to the thread that sets it and
    // is inherited by threads started from there. The test's main thread keeps all its cores.
    std::thread([&] {
        cpu_set_t single;
        CPU_ZERO(&single);
        // The core the thread is running on now is sure to be one it may use; a fixed number such
        // as 0 might not be.
        CPU_SET(sched_getcpu(), &single);
        ASSERT_EQ(sched_setaffinity(0, sizeof single, &single), 0);
        lossOnOne = logLossGradient(steps, at, one);
        figuresOnOne = computeFigures(steps, at);
    }).join();
    // Compared without tolerance, because adding doubles in another order or grouping changes the
    // last bits.
    EXPECT_EQ(lossOnOne, lossOnAll);
    EXPECT_TRUE(std::equal(std::begin(one), std::end(one), std::begin(all)));
    EXPECT_EQ(figuresOnOne.logLoss, figuresOnAll.logLoss);
    EXPECT_EQ(figuresOnOne.rmseBins, figuresOnAll.rmseBins);
}

TEST_F(FiguresOfHistory, FewScoredReviewsFitTheInitialStabilitiesOnly) {
    std::vector<LogRecord> records = simulateReviews(learner(12, 4, 3));
    const ModelSteps steps = compileSteps(oneLog(records), farFuture());
    // The count has to lie between the two thresholds: enough to fit at all, too few to fit every
    // parameter.
    ASSERT_GE(steps.scored, minScoredToFit);
    ASSERT_LT(steps.scored, minScoredToFitAll);
    const FitResult fit = fitParameters(steps, fsrs::Parameters());
    ASSERT_EQ(fit.outcome, FitOutcome::Fitted) << fit.refusal;
    EXPECT_FALSE(fit.allParameters);
    const fsrs::Parameters defaults;
    // w0 to w3 are the first stabilities, one for each grade. From index 4 on the values must be
    // the untouched defaults.
    for (size_t i = 4; i < fsrs::parameterCount; ++i) {
        EXPECT_EQ(fit.fitted.w[i], defaults.w[i]) << "w" << i;
    }
    EXPECT_LE(fit.after.logLoss, fit.before.logLoss);
}

TEST_F(FiguresOfHistory, CancelledFitGivesNothing) {
    const ModelSteps steps = compileSteps(oneLog(simulateReviews(learner(100, 8))), farFuture());
    int calls = 0;
    const FitResult fit = fitParameters(steps, fsrs::Parameters(), [&](double fraction) {
        EXPECT_GE(fraction, 0);
        EXPECT_LT(fraction, 1);
        // The first two calls return true and the third false. A total of exactly 3 shows that the
        // fit stops at the first false and does not ask again.
        return ++calls < 3;
    });
    EXPECT_EQ(fit.outcome, FitOutcome::Cancelled);
    EXPECT_FALSE(fit.better());
    EXPECT_EQ(calls, 3);
}

} // namespace

namespace {

// Builds one file of questions with consecutive keys. Tests give their records keys from the same
// firstKey, so record k belongs to question k; questions past the last record are new.
Catalogue catalogueOf(uint64_t firstKey, size_t count, double cooldown = 0) {
    Catalogue catalogue;
    catalogue.files.push_back({"a.krel", {}});
    for (size_t k = 0; k < count; ++k) {
        catalogue.files[0].questions.push_back({firstKey + k, cooldown, QuestionKind::Regular});
    }
    return catalogue;
}

class ReviewsPerDay : public testing::Test {
    ScopedTimeZone zone{"UTC0"};
};

// The estimate is an average over 30 days, with at most 20 new questions a day. Fifty new ones all
// come in, giving 50/30; of a thousand, 20 come today and 20 on each of the 29 days after. Five
// begun today use up part of today's limit, which leaves 15.
TEST_F(ReviewsPerDay, NewQuestionsComeInAtTheDailyLimitWhileTheyLast) {
    const int64_t now = timeOf("2024-06-01T12:00:00.000Z");
    struct Case {
        size_t fresh;
        size_t begunToday;
        double perDay;
    } cases[] = {
        {0, 0, 0},
        {50, 0, 50.0 / 30},
        {1000, 0, (20 + 20 * 29) / 30.0},
        {1000, 5, (15 + 20 * 29) / 30.0},
    };
    for (const Case& c : cases) {
        std::vector<LogRecord> records;
        for (size_t k = 0; k < c.begunToday; ++k) {
            // Begun today, and due again only after the 30 days: a cooldown
            // of a year keeps them out of the count.
            records.push_back(reviewAt("2024-06-01T08:00:00.000Z", 0x100 + k, 3));
        }
        // The cooldown of 365 days applies to the new questions too, so each is counted once in
        // the window.
        Catalogue catalogue = catalogueOf(0x100, c.begunToday + c.fresh, 365);
        const History history = replay(oneLog(records), now);
        EXPECT_DOUBLE_EQ(estimatedReviewsPerDay(catalogue, history, 0.9, now), c.perDay)
            << c.fresh << " " << c.begunToday;
    }
}

TEST_F(ReviewsPerDay, ALowerRetentionMeansFewerReviews) {
    const int64_t now = timeOf("2024-06-01T12:00:00.000Z");
    std::vector<LogRecord> records;
    for (uint64_t k = 0; k < 40; ++k) {
        // Every fourth question, 10 of the 40, was answered wrong, so the estimate covers both
        // short and long stabilities.
        records.push_back(reviewAt("2024-05-20T08:00:00.000Z", 0x100 + k, k % 4 == 0 ? 1 : 3));
    }
    const Catalogue catalogue = catalogueOf(0x100, 40);
    const History history = replay(oneLog(records), now);
    // Larger than a real estimate, so the first retention passes; after that each must be strictly
    // below the one before.
    double before = 1e9;
    for (double retention : {0.99, 0.95, 0.9, 0.8, 0.7}) {
        const double perDay = estimatedReviewsPerDay(catalogue, history, retention, now);
        EXPECT_LT(perDay, before) << retention;
        // Every question is overdue and reviewed today at least once.
        EXPECT_GE(perDay, 40.0 / 30) << retention;
        // Asking again gives the identical number: the estimate neither changes its inputs nor
        // varies by chance.
        EXPECT_EQ(perDay, estimatedReviewsPerDay(catalogue, history, retention, now));
        before = perDay;
    }
}

} // namespace
