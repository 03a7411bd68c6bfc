// Our figures and our fit against fsrs-rs's, on the histories of a simulated
// learner: the same reviews, written as our log for us and as FSRS items for
// the package.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "dates.h"
#include "environment.h"
#include "figures.h"
#include "fit.h"
#include "fsrs.h"
#include "fsrsReference.h"
#include "logs.h"
#include "replay.h"
#include "scratchFolder.h"
#include "simulatedPractice.h"

namespace {

constexpr char deviceLog[] = ".vantle/reviews/0123456789abcdef.tsv";

// One scored review on our side, in replay order.
struct Scored {
    double p;
    bool recalled;
};

// Our predictions of the scored reviews, from the log as the replay reads it.
std::vector<Scored> ourScoredReviews(const std::string& memorybase, const learner::Weights& w) {
    fsrs::Parameters parameters;
    std::copy(w.begin(), w.end(), parameters.w);
    const fsrs::Scheduler scheduler(parameters);
    const History history = replay(readLogs(memorybase), lastLogTimeMs, KeepApplied::Yes);
    std::unordered_map<uint64_t, fsrs::MemoryState> memories;
    std::vector<Scored> scored;
    for (const AppliedReview& review : history.applied) {
        const auto found = memories.find(review.key);
        if (found == memories.end()) {
            memories.emplace(review.key, scheduler.first(review.grade));
            continue;
        }
        if (review.daysSincePrevious >= 1) {
            scored.push_back(
                {scheduler.retrievability(found->second.stability, review.daysSincePrevious),
                 review.grade >= 2});
        }
        found->second = scheduler.next(found->second, review.grade, review.daysSincePrevious);
    }
    return scored;
}

// What fsrs-rs knows of an item beyond its prediction: its bin and what its
// outlier filter looks at.
struct ItemFacts {
    int32_t days;          // since the review before
    uint32_t longTerm;     // reviews with days >= 1, this one included
    uint32_t lapses;       // earlier reviews graded 1 with days >= 1
    uint8_t firstGrade;    // of the history's first review
    int32_t firstLongTerm; // the days of its first review with days >= 1
};

ItemFacts factsOf(const learner::ReferenceSet& set, const learner::ReferenceItem& item) {
    const auto& reviews = set.questions[item.question];
    ItemFacts facts{reviews[item.length - 1].second, 0, 0, reviews[0].first, -1};
    for (uint32_t i = 0; i < item.length; ++i) {
        const auto [grade, days] = reviews[i];
        if (days >= 1) {
            ++facts.longTerm;
            if (facts.firstLongTerm < 0) {
                facts.firstLongTerm = days;
            }
            if (grade == 1 && i + 1 < item.length) {
                ++facts.lapses;
            }
        }
    }
    return facts;
}

// The bins of RMSE(bins): days, reviews and lapses on logarithmic scales.
std::tuple<long, long, long> binOf(const ItemFacts& facts) {
    const auto scale = [](double x, double base, double factor) {
        return std::lround(factor * std::pow(base, std::floor(std::log(x) / std::log(base))));
    };
    return {scale(facts.days, 3.62, 2.48 * 100), scale(facts.longTerm + 1.0, 1.89, 1.99),
            facts.lapses == 0 ? 0 : scale(facts.lapses, 1.73, 1.65)};
}

struct Aggregate {
    double logLoss = 0;
    double rmseBins = 0;
    size_t count = 0;
};

// The figures as we define them: every scored review alike, p clamped to [1e-4, 1 - 1e-4].
Aggregate plainFigures(const learner::ReferenceSet& set, const std::vector<Scored>& scored) {
    Aggregate figures;
    std::map<std::tuple<long, long, long>, std::array<double, 3>> bins;
    for (size_t i = 0; i < scored.size(); ++i) {
        const double p = std::clamp(scored[i].p, 1e-4, 1 - 1e-4);
        figures.logLoss -= scored[i].recalled ? std::log(p) : std::log(1 - p);
        auto& bin = bins[binOf(factsOf(set, set.items[i]))];
        bin[0] += scored[i].p;
        bin[1] += scored[i].recalled;
        bin[2] += 1;
    }
    double squares = 0;
    for (const auto& [key, bin] : bins) {
        squares += bin[2] * std::pow(bin[0] / bin[2] - bin[1] / bin[2], 2);
    }
    figures.count = scored.size();
    figures.logLoss /= double(scored.size());
    figures.rmseBins = std::sqrt(squares / double(scored.size()));
    return figures;
}

// The items fsrs-rs's evaluation uses, in the order it weights them. Of the
// items with one interval so far it drops those whose first grade and interval
// form a rare pair (the rarest 5 %, at least 20 items, and pairs of fewer than 6
// or of intervals beyond 100 days, 365 after an Easy), and so every later item
// of such a history. It puts the kept one-interval items first, by first grade,
// then by pair from the smallest, then the rest in their order.
std::vector<size_t> usedByPackage(const std::vector<ItemFacts>& facts) {
    std::map<uint8_t, std::map<int32_t, std::vector<size_t>>> groups;
    for (size_t i = 0; i < facts.size(); ++i) {
        if (facts[i].longTerm == 1) {
            groups[facts[i].firstGrade][facts[i].days].push_back(i);
        }
    }
    std::vector<size_t> used;
    std::map<uint8_t, std::vector<int32_t>> removed;
    for (const auto& [grade, byDays] : groups) {
        std::vector<std::pair<int32_t, const std::vector<size_t>*>> pairs;
        size_t total = 0;
        for (const auto& [days, items] : byDays) {
            pairs.emplace_back(days, &items);
            total += items.size();
        }
        std::sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) {
            return a.second->size() != b.second->size() ? a.second->size() < b.second->size()
                                                        : a.first < b.first;
        });
        size_t dropped = 0;
        for (const auto& [days, items] : pairs) {
            if (dropped + items->size() >= std::max<size_t>(20, total / 20)) {
                if (items->size() >= 6 && days <= (grade != 4 ? 100 : 365)) {
                    used.insert(used.end(), items->begin(), items->end());
                } else {
                    removed[grade].push_back(days);
                }
            } else {
                dropped += items->size();
                removed[grade].push_back(days);
            }
        }
    }
    for (size_t i = 0; i < facts.size(); ++i) {
        const auto& days = removed[facts[i].firstGrade];
        if (facts[i].longTerm != 1 &&
            std::find(days.begin(), days.end(), facts[i].firstLongTerm) == days.end()) {
            used.push_back(i);
        }
    }
    return used;
}

// The figures as fsrs-rs's evaluation makes them of the same predictions: the
// items its filter keeps, weighted by their place (0.25 for the first, rising
// to 1 for the last), p not clamped, the bins weighted by their items' weights.
Aggregate packageFigures(const learner::ReferenceSet& set, const std::vector<Scored>& scored) {
    std::vector<ItemFacts> facts;
    for (const learner::ReferenceItem& item : set.items) {
        facts.push_back(factsOf(set, item));
    }
    const std::vector<size_t> used = usedByPackage(facts);
    Aggregate figures;
    std::map<std::tuple<long, long, long>, std::array<double, 4>> bins;
    double loss = 0;
    double weights = 0;
    const double last = std::max(double(used.size()) - 1, 1.0);
    for (size_t k = 0; k < used.size(); ++k) {
        const Scored& review = scored[used[k]];
        const double weight = 0.25 + 0.75 * std::pow(double(k) / last, 3);
        loss -= weight * (review.recalled ? std::log(review.p) : std::log(1 - review.p));
        weights += weight;
        auto& bin = bins[binOf(facts[used[k]])];
        bin[0] += review.p;
        bin[1] += review.recalled;
        bin[2] += 1;
        bin[3] += weight;
    }
    double squares = 0;
    for (const auto& [key, bin] : bins) {
        squares += bin[3] * std::pow(bin[0] / bin[2] - bin[1] / bin[2], 2);
    }
    figures.count = used.size();
    figures.logLoss = loss / weights;
    figures.rmseBins = std::sqrt(squares / weights);
    return figures;
}

// The simulated histories are what the comparisons rest on: the same for a
// seed, read by our log reader line for line, and as varied as real practice.
TEST(SimulatedLearner, WritesARepeatableVariedHistoryOurReaderReadsWhole) {
    const ScopedTimeZone utc("UTC0");
    const learner::Options options{.seed = 5, .questions = 400, .days = 730};
    const learner::SimulatedHistory history = learner::simulate(options);
    const std::string text = learner::logText(history);
    EXPECT_EQ(learner::logText(learner::simulate(options)), text);
    EXPECT_NE(learner::logText(learner::simulate({.seed = 6, .questions = 400, .days = 730})),
              text);

    LogFile log;
    parseLog(text, log);
    EXPECT_EQ(log.skippedLines, 0u);
    ASSERT_EQ(log.records.size(), history.reviews.size());
    std::array<size_t, 5> grades{};
    size_t sameDay = 0;
    int32_t longest = 0;
    int64_t shortestMs = INT64_MAX;
    std::vector<int64_t> lastMs(history.keys.size(), -1);
    for (size_t i = 0; i < log.records.size(); ++i) {
        const LogRecord& record = log.records[i];
        const learner::Review& review = history.reviews[i];
        ASSERT_EQ(record.timeMs, review.timeMs);
        ASSERT_EQ(record.key, history.keys[review.question]);
        ASSERT_EQ(record.grade, review.grade);
        ASSERT_EQ(dayOf(record.timeMs), learner::utcDay(record.timeMs));
        ++grades[record.grade];
        if (int64_t& last = lastMs[review.question]; last >= 0) {
            const int32_t days = learner::utcDay(record.timeMs) - learner::utcDay(last);
            sameDay += days == 0;
            longest = std::max(longest, days);
            shortestMs = std::min(shortestMs, record.timeMs - last);
            last = record.timeMs;
        } else {
            last = record.timeMs;
        }
    }
    // Every grade, re-drills minutes apart, and gaps of a year.
    for (int grade = 1; grade <= 4; ++grade) {
        EXPECT_GT(grades[grade], log.records.size() / 20) << "grade " << grade;
    }
    EXPECT_GT(sameDay, log.records.size() / 20);
    EXPECT_LT(shortestMs, 10 * 60000);
    EXPECT_GE(longest, 365);
}

class Reference : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!reference::unavailableReason().empty()) {
            GTEST_SKIP() << reference::unavailableReason();
        }
    }

    // Writes the history as the memorybase's log.
    void writeLog(const learner::SimulatedHistory& history) const {
        scratch.write(deviceLog, learner::logText(history));
    }
    std::string writeItems(const std::string& name, const std::string& json) const {
        scratch.write(name, json);
        return (scratch / name).string();
    }

    ScopedTimeZone utc{"UTC0"};
    ScratchFolder scratch;
};

learner::Weights defaultWeights() {
    learner::Weights w;
    const fsrs::Parameters defaults;
    std::copy(std::begin(defaults.w), std::end(defaults.w), w.begin());
    return w;
}

std::string weightSets(const std::vector<learner::Weights>& sets) {
    std::string json = "[";
    char number[32];
    for (size_t s = 0; s < sets.size(); ++s) {
        json += s ? ",[" : "[";
        for (size_t i = 0; i < sets[s].size(); ++i) {
            std::snprintf(number, sizeof number, "%s%.17g", i ? "," : "", sets[s][i]);
            json += number;
        }
        json += ']';
    }
    return json + "]";
}

// The reference JSON with several parameter sets in place of one.
std::string withWeightSets(std::string json, const std::vector<learner::Weights>& sets) {
    const size_t end = json.find("],\"questions\"");
    return "{\"w\":" + weightSets(sets) + json.substr(end + 1);
}

struct AgreementCase {
    const char* name;
    uint64_t seed;
    size_t questions;
    int32_t days;
};

class Agreement : public Reference, public ::testing::WithParamInterface<AgreementCase> {};

// Our predictions of every scored review, aggregated as fsrs-rs aggregates
// them, give its log loss and RMSE(bins) to 1e-4; its figures and ours part
// only where it weights, filters and leaves p unclamped.
TEST_P(Agreement, FiguresMatchTheEvaluationOfFsrsRs) {
    const AgreementCase& c = GetParam();
    const learner::SimulatedHistory history =
        learner::simulate({.seed = c.seed, .questions = c.questions, .days = c.days});
    writeLog(history);
    const learner::ReferenceSet set = learner::referenceSet(history);
    const std::vector<learner::Weights> sets = {learner::simulatedWeights, defaultWeights()};
    const reference::Outcome outcome = reference::evaluate(
        writeItems("items.json", withWeightSets(learner::referenceJson(set, sets[0]), sets)));
    ASSERT_EQ(outcome.error, "");
    ASSERT_EQ(outcome.evaluations.size(), sets.size());
    for (size_t s = 0; s < sets.size(); ++s) {
        SCOPED_TRACE(s == 0 ? "the learner's own parameters" : "the defaults");
        const std::vector<Scored> scored = ourScoredReviews(scratch.path().string(), sets[s]);
        ASSERT_EQ(scored.size(), set.items.size()) << "the scored reviews differ";
        ASSERT_GT(scored.size(), 5000u);
        const Aggregate ours = packageFigures(set, scored);
        EXPECT_GT(ours.count, scored.size() * 9 / 10);
        EXPECT_NEAR(ours.logLoss, outcome.evaluations[s].logLoss, 1e-4);
        EXPECT_NEAR(ours.rmseBins, outcome.evaluations[s].rmseBins, 1e-4);
        const Aggregate plain = plainFigures(set, scored);
        // The library's own figures are those of the same predictions.
        fsrs::Parameters parameters;
        std::copy(sets[s].begin(), sets[s].end(), parameters.w);
        const ::Figures library =
            computeFigures(readLogs(scratch.path().string()), parameters, lastLogTimeMs);
        EXPECT_EQ(library.scored, plain.count);
        EXPECT_NEAR(library.logLoss, plain.logLoss, 1e-9);
        EXPECT_NEAR(library.rmseBins, plain.rmseBins, 1e-9);
        std::printf("%s: %zu scored reviews: log loss %.6f, RMSE(bins) %.6f; as fsrs-rs weighs "
                    "%zu of them %.7f and %.7f, fsrs-rs %.7f and %.7f\n",
                    s == 0 ? "learner's" : "defaults", plain.count, plain.logLoss, plain.rmseBins,
                    ours.count, ours.logLoss, ours.rmseBins, outcome.evaluations[s].logLoss,
                    outcome.evaluations[s].rmseBins);
    }
}

INSTANTIATE_TEST_SUITE_P(Histories, Agreement,
                         ::testing::Values(AgreementCase{"aYearOfManyQuestions", 11, 1500, 365},
                                           AgreementCase{"twoYearsOfFewerQuestions", 12, 1000,
                                                         730}),
                         [](const auto& info) { return std::string(info.param.name); });

// Our fit to the history up to `nowMs`, from the defaults, as "Optimize" makes it.
std::vector<double> ourFit(const std::string& memorybase, int64_t nowMs, std::string& outcome) {
    const FitResult fit = fitParameters(compileSteps(readLogs(memorybase), nowMs), {});
    outcome = fit.refusal;
    if (fit.outcome != FitOutcome::Fitted || !fit.allParameters) {
        return {};
    }
    return std::vector<double>(std::begin(fit.fitted.w), std::end(fit.fitted.w));
}

struct QualityCase {
    const char* name;
    uint64_t seed;
    size_t questions;
    int32_t days;
};

class Quality : public Reference, public ::testing::WithParamInterface<QualityCase> {};

// Fitted on the earlier 80 % of the history, our parameters predict the later
// 20 % as well as fsrs-rs's own fit on the same reviews, by fsrs-rs's measure.
TEST_P(Quality, OurFitPredictsTheLaterReviewsAsWellAsFsrsRs) {
#ifdef VANTLE_SANITIZED
    GTEST_SKIP() << "a fit under the sanitizers takes minutes; the normal run compares it";
#else
    const QualityCase& c = GetParam();
    const learner::SimulatedHistory history =
        learner::simulate({.seed = c.seed, .questions = c.questions, .days = c.days});
    writeLog(history);
    const learner::SplitHistory split = learner::splitAt(history, 0.8);
    const reference::Outcome theirs = reference::fit(writeItems(
        "earlier.json", learner::referenceJson(split.earlier, learner::simulatedWeights)));
    ASSERT_EQ(theirs.error, "");
    ASSERT_EQ(theirs.weights.size(), 21u);
    std::string out;
    const std::vector<double> ours = ourFit(scratch.path().string(), split.nowMs, out);
    ASSERT_EQ(ours.size(), 21u) << out;

    learner::Weights oursSet, theirsSet;
    std::copy(ours.begin(), ours.end(), oursSet.begin());
    std::copy(theirs.weights.begin(), theirs.weights.end(), theirsSet.begin());
    const std::vector<learner::Weights> sets = {oursSet, theirsSet};
    const reference::Outcome later = reference::evaluate(writeItems(
        "later.json",
        withWeightSets(learner::referenceJson(split.whole, oursSet, split.firstLater), sets)));
    ASSERT_EQ(later.error, "");
    ASSERT_EQ(later.evaluations.size(), 2u);
    std::printf("later %zu scored reviews: log loss ours %.6f, fsrs-rs's %.6f; RMSE(bins) ours "
                "%.6f, fsrs-rs's %.6f\n",
                split.whole.items.size() - split.firstLater, later.evaluations[0].logLoss,
                later.evaluations[1].logLoss, later.evaluations[0].rmseBins,
                later.evaluations[1].rmseBins);
    EXPECT_LE(later.evaluations[0].logLoss, later.evaluations[1].logLoss + 0.002) << out;
#endif
}

// Small enough for seconds, large enough (some 5,000 scored reviews) that a fit
// of all the parameters without a prior is not mostly noise.
INSTANTIATE_TEST_SUITE_P(Histories, Quality,
                         ::testing::Values(QualityCase{"aYear", 25, 1500, 365},
                                           QualityCase{"twoYears", 24, 800, 730}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
