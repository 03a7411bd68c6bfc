/*
 * Checks which questions a practice session gets, how many are due or new, and when an answered
 * one comes back. Most tests build a small Catalogue by hand, turn review and carry records into a
 * History with replay, and pass both to planDue, placeKeys or countDue with a fixed moment.
 * Catalogue and log meet in the question key: logging a key makes its question reviewed, and
 * logging keys the catalogue lacks uses up the daily allowance alone. Day numbers depend on the
 * local time zone, so UTC is set before one is computed.
 */
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "due.h"
#include "environment.h"
#include "fsrs.h"
#include "reviewRecords.h"

namespace {

// Keys that name their file and position, so expected orders read plainly.
constexpr uint64_t keyOf(uint32_t file, uint32_t position) {
    // Both parts are raised by one, so neither half of a key is zero: keyOf(0, 0) is 0x100000001.
    return uint64_t(file + 1) << 32 | (position + 1);
}

// The file number goes only into the keys, so pass the index the file will have in
// catalogue.files; otherwise keyOf(1, 2) no longer names the question at place (1, 2). The
// cooldown is in days and the same for each question.
CatalogueFile fileOf(std::string path, uint32_t file, uint32_t questions, double cooldown = 0) {
    CatalogueFile f{std::move(path), {}};
    for (uint32_t q = 0; q < questions; ++q) {
        f.questions.push_back({keyOf(file, q), cooldown, QuestionKind::Regular});
    }
    return f;
}

class Due : public testing::Test {
  protected:
    // Must stay the first member: members are initialised in declaration order, and today needs
    // the zone already set when it calls dayOf.
    ScopedTimeZone zone{"UTC0"};
    const int64_t now = timeOf("2024-03-10T12:00:00.000Z");
    const int32_t today = dayOf(timeOf("2024-03-10T12:00:00.000Z"));

    // The (file, position) pairs of a plan, in its order.
    static std::vector<std::pair<uint32_t, uint32_t>> places(const std::vector<Placed>& placed) {
        std::vector<std::pair<uint32_t, uint32_t>> out;
        for (const Placed& p : placed) {
            out.emplace_back(p.file, p.position);
        }
        return out;
    }
};

TEST_F(Due, DueFirstByEarliestDueDayThenNewInMemorybaseOrder) {
    Catalogue catalogue;
    catalogue.files = {fileOf("a.krel", 0, 3), fileOf("b.krel", 1, 3)};
    // Good on a first review: S = 2.3065, due 2 days later.
    const History history = replay(oneLog({
                                       reviewAt("2024-03-08T10:00:00.000Z", keyOf(1, 2), 3),
                                       reviewAt("2024-03-05T10:00:00.000Z", keyOf(0, 1), 3),
                                       reviewAt("2024-03-08T09:00:00.000Z", keyOf(0, 2), 3),
                                       reviewAt("2024-03-09T10:00:00.000Z", keyOf(1, 0), 3),
                                   }),
                                   now);
    const DuePlan plan = planDue(catalogue, history, now);
    EXPECT_EQ(plan.due, 3u);
    // (0,1) due on the 7th; (0,2) and (1,2) on the 10th in memorybase order;
    // then the new ones; (1,0) is due on the 11th.
    EXPECT_EQ(places(plan.questions),
              (std::vector<std::pair<uint32_t, uint32_t>>{{0, 1}, {0, 2}, {1, 2}, {0, 0}, {1, 1}}));
    // Only days after today count here, which leaves (1,0) alone. The two new questions fit within
    // the day's twenty, so nothing waits.
    EXPECT_EQ(dayText(plan.nextDueDay), "2024-03-11");
    EXPECT_EQ(plan.nextDueCount, 1u);
    EXPECT_FALSE(plan.newWaitForTomorrow);
}

// The expected newInPlan is min(newQuestions, max(0, 20 - begunToday)): 25 new with 5 begun give
// 15, and 25 with 30 begun give 0. A carried count must not exceed the begun count it draws from,
// because carry k moves key k of that group.
struct LimitCase {
    const char* name;
    uint32_t newQuestions; // in the memorybase, none reviewed
    int begunToday;        // other keys first reviewed today
    int begunYesterday;    // other keys first reviewed yesterday
    int carriedToday;      // of those begun yesterday, carried to a new key today
    int carriedBegunToday; // of those begun today, carried to a new key today
    size_t newInPlan;
};

// At most 20 new a day, less the histories that began today; a carried
// history keeps its own first day.
TEST_F(Due, TwentyNewADay) {
    const LimitCase cases[] = {
        {"all twenty", 25, 0, 0, 0, 0, 20},
        {"fewer than twenty", 7, 0, 0, 0, 0, 7},
        {"less those begun today", 25, 5, 0, 0, 0, 15},
        {"begun yesterday do not count", 25, 0, 9, 0, 0, 20},
        {"carried today keeps yesterday", 25, 0, 4, 4, 0, 20},
        {"begun and edited today count once", 25, 5, 0, 0, 5, 15},
        {"never below zero", 25, 30, 0, 0, 0, 0},
        {"exactly used up", 25, 20, 0, 0, 0, 0},
    };
    for (const LimitCase& c : cases) {
        Catalogue catalogue;
        catalogue.files = {fileOf("a.krel", 0, c.newQuestions)};
        std::vector<LogRecord> records;
        for (int k = 0; k < c.begunToday; ++k) {
            // No catalogue file has the numbers 100 to 400, so these reviews touch only the
            // allowance. 05:00 is past the 04:00 start of the day and so counts for 10 March.
            records.push_back(reviewAt("2024-03-10T05:00:00.000Z", keyOf(100, k), 1));
        }
        for (int k = 0; k < c.begunYesterday; ++k) {
            records.push_back(reviewAt("2024-03-09T05:00:00.000Z", keyOf(200, k), 1));
        }
        for (int k = 0; k < c.carriedToday; ++k) {
            // The new key comes before the old one in carryAt. The history moves with its first
            // day, 9 March, and takes nothing from today's twenty.
            records.push_back(carryAt("2024-03-10T06:00:00.000Z", keyOf(300, k), keyOf(200, k)));
        }
        for (int k = 0; k < c.carriedBegunToday; ++k) {
            // These histories did begin today but count once: 5 begun and 5 carried leave 15
            // places, not 10.
            records.push_back(carryAt("2024-03-10T06:00:00.000Z", keyOf(400, k), keyOf(100, k)));
        }
        const History history = replay(oneLog(records), now);
        const DuePlan plan = planDue(catalogue, history, now);
        EXPECT_EQ(plan.questions.size(), c.newInPlan) << c.name;
        // Grade 1 yesterday means due today, yet the count stays 0 because those keys stand
        // nowhere in the catalogue.
        EXPECT_EQ(plan.due, 0u) << c.name;
        // The flag tells that the limit cut something off: 20 planned of 25 sets it, 7 of 7 does
        // not.
        EXPECT_EQ(plan.newWaitForTomorrow, c.newInPlan < c.newQuestions) << c.name;
        for (size_t k = 0; k < plan.questions.size(); ++k) {
            EXPECT_EQ(plan.questions[k].position, k) << c.name; // memorybase order
        }
    }
}

// The limit is one for the whole memorybase, whichever folder is practised.
TEST_F(Due, OneLimitForTheWholeMemorybase) {
    Catalogue catalogue;
    catalogue.files = {fileOf("a/x.krel", 0, 20), fileOf("b/y.krel", 1, 10)};
    std::vector<LogRecord> records;
    for (uint32_t q = 0; q < 15; ++q) {
        // Grade 3 today schedules these fifteen for 12 March, so they are neither due nor new now,
        // and they leave 5 of the 20.
        records.push_back(reviewAt("2024-03-10T08:00:00.000Z", keyOf(0, q), 3));
    }
    const History history = replay(oneLog(records), now);
    const DuePlan inB = planDue(catalogue, history, now, "b");
    // Folder b has ten new questions but gets five, although all the reviews were made in a.
    EXPECT_EQ(inB.questions.size(), 5u);
    EXPECT_EQ(inB.questions.front().file, 1u);
    const DuePlan inA = planDue(catalogue, history, now, "a/");
    EXPECT_EQ(inA.questions.size(), 5u);
    // Positions 0 to 14 are reviewed, so the first new one is 15. The folder is accepted with or
    // without its closing slash.
    EXPECT_EQ(inA.questions.front().position, 15u);
}

// A key that stands in several places is practised and counted once, at its
// first place, and takes that place's cooldown.
TEST_F(Due, QuestionsThatOccurTwice) {
    Catalogue catalogue;
    catalogue.files = {fileOf("a/x.krel", 0, 2, 30), fileOf("b/y.krel", 1, 2, 0)};
    // After these three assignments a/x holds keyOf(0, 0) twice, and b/y holds keyOf(0, 1)
    // followed by keyOf(0, 0). From here on the numbers in a key no longer tell its place:
    // keyOf(0, 1) stands only at (1, 0).
    catalogue.files[1].questions[1].key = keyOf(0, 0);
    catalogue.files[1].questions[0].key = keyOf(0, 1);
    catalogue.files[0].questions[1].key = keyOf(0, 0); // also twice in one file
    const History history =
        replay(oneLog({reviewAt("2024-03-01T08:00:00.000Z", keyOf(0, 0), 3)}), now);
    const std::vector<Placed> placed = placeKeys(catalogue, history, today);
    EXPECT_EQ(places(placed), (std::vector<std::pair<uint32_t, uint32_t>>{{0, 0}, {1, 0}}));
    // The first place's cooldown of 30 days holds it back.
    EXPECT_EQ(dayText(placed[0].dueDay), "2024-03-31");
    // The interval alone would have made it due on 3 March; the cooldown moves that to the 31st,
    // after today.
    EXPECT_FALSE(placed[0].isDue);
    const DueCounts counts = countDue(catalogue, history, now);
    EXPECT_EQ(counts.total.due, 0u);
    EXPECT_EQ(counts.total.fresh, 1u);
    // The one distinct key of a/x is already reviewed, and its repeat in b/y is not counted again,
    // so keyOf(0, 1) is the only fresh one.
    EXPECT_EQ(counts.files[0].fresh, 0u);
    EXPECT_EQ(counts.files[1].fresh, 1u);
    // Practising b alone places the key there, still with the cooldown of its
    // first place in the memorybase.
    const DuePlan inB = planDue(catalogue, history, now, "b");
    EXPECT_EQ(places(inB.questions), (std::vector<std::pair<uint32_t, uint32_t>>{{1, 0}}));
    // With b's own cooldown of 0 the key at (1, 1) would be due since 3 March and would appear in
    // the plan.
    EXPECT_EQ(inB.due, 0u);
    EXPECT_EQ(dayText(inB.nextDueDay), "2024-03-31");
}

TEST_F(Due, CooldownAfterARightAnswerOnly) {
    Catalogue catalogue;
    catalogue.files = {fileOf("a.krel", 0, 2, 10)};
    const History history = replay(oneLog({reviewAt("2024-03-08T08:00:00.000Z", keyOf(0, 0), 1),
                                           reviewAt("2024-03-08T08:00:00.000Z", keyOf(0, 1), 2)}),
                                   now);
    const std::vector<Placed> placed = placeKeys(catalogue, history, today);
    // Both were reviewed on 8 March and both intervals are 1 day. Grade 1 ignores the cooldown of
    // 10 days; grade 2 already counts as right, so it waits until the 18th.
    EXPECT_EQ(dayText(placed[0].dueDay), "2024-03-09");
    EXPECT_TRUE(placed[0].isDue);
    EXPECT_EQ(dayText(placed[1].dueDay), "2024-03-18");
    EXPECT_FALSE(placed[1].isDue);
}

TEST_F(Due, FilesOfAFolder) {
    Catalogue catalogue;
    for (const char* path :
         {"a-b/x.krel", "a.krel", "a/b/y.krel", "a/x.krel", "ab.krel", "b.krel"}) {
        // The paths are in byte order, where '-' comes before '.' and '.' before '/'. That keeps
        // the files under a/ in one run, with a-b/ and a.krel before it and ab.krel after it, so a
        // pair of indices can describe a folder.
        catalogue.files.push_back({path, {}});
    }
    const std::tuple<const char*, uint32_t, uint32_t> cases[] = {
        {"", 0, 6}, {"a", 2, 4}, {"a/", 2, 4}, {"a/b", 2, 3}, {"a-b", 0, 1}, {"c", 6, 6},
    };
    // The end is exclusive: "a" gives 2 to 4, which is files 2 and 3. A folder matches whole path
    // parts, so "a" takes neither a-b/ nor ab.krel, and one without files gives an empty range, as
    // 6 to 6 for "c".
    for (const auto& [folder, begin, end] : cases) {
        const FileRange range = filesIn(catalogue, folder);
        EXPECT_EQ(range.begin, begin) << folder;
        EXPECT_EQ(range.end, end) << folder;
    }
}

TEST_F(Due, CountsOfFilesAndFolders) {
    Catalogue catalogue;
    catalogue.files = {fileOf("a/b/x.krel", 0, 3), fileOf("a/y.krel", 1, 2),
                       fileOf("z.krel", 2, 1)};
    // The reviews of 1 March fell due on the 3rd. The one made today is scheduled for the 12th, so
    // (0,1) is neither due nor fresh.
    const History history = replay(oneLog({reviewAt("2024-03-01T08:00:00.000Z", keyOf(0, 0), 3),
                                           reviewAt("2024-03-10T08:00:00.000Z", keyOf(0, 1), 3),
                                           reviewAt("2024-03-01T08:00:00.000Z", keyOf(2, 0), 3)}),
                                   now);
    const DueCounts counts = countDue(catalogue, history, now);
    // ASSERT ends the test here on a wrong size, before the indexing below could run past the end.
    ASSERT_EQ(counts.files.size(), 3u);
    EXPECT_EQ(counts.files[0].due, 1u);
    EXPECT_EQ(counts.files[0].fresh, 1u);
    EXPECT_EQ(counts.files[1].fresh, 2u);
    EXPECT_EQ(counts.files[2].due, 1u);
    const std::tuple<const char*, size_t, size_t> folders[] = {
        {"a/b", 1, 1}, {"a", 1, 3}, {"", 2, 3}};
    // A file counts towards each folder above it up to the root, which is the empty string: a gets
    // 1 fresh from a/b/x and 2 from a/y, making 3. Folder names carry no closing slash.
    EXPECT_EQ(counts.folders.size(), 3u);
    for (const auto& [folder, due, fresh] : folders) {
        ASSERT_TRUE(counts.folders.contains(folder)) << folder;
        EXPECT_EQ(counts.folders.at(folder).due, due) << folder;
        EXPECT_EQ(counts.folders.at(folder).fresh, fresh) << folder;
    }
    EXPECT_EQ(counts.total.due, 2u);
    EXPECT_EQ(counts.total.fresh, 3u);
}

TEST_F(Due, NothingDue) {
    struct Case {
        const char* name;
        std::vector<LogRecord> records;
        uint32_t questions;
        const char* text;
    };
    std::vector<LogRecord> twentyToday;
    for (int k = 0; k < 20; ++k) {
        // File 9 is in none of the catalogues below, so these reviews use up the allowance without
        // giving the plan a next date.
        twentyToday.push_back(reviewAt("2024-03-10T05:00:00.000Z", keyOf(9, k), 4));
    }
    std::vector<LogRecord> scheduledAndLimit = twentyToday;
    // This schedules (0,0) for 12 March; its case has two questions, so (0,1) is the new one left
    // waiting.
    scheduledAndLimit.push_back(reviewAt("2024-03-10T05:00:00.000Z", keyOf(0, 0), 3));
    const Case cases[] = {
        {"nothing at all", {}, 0, "Nothing is due and nothing is new."},
        {"one next",
         {reviewAt("2024-03-10T05:00:00.000Z", keyOf(0, 0), 3)},
         1,
         "Nothing is due. Next: 12.03.2024, 1 question."},
        {"two next",
         {reviewAt("2024-03-10T05:00:00.000Z", keyOf(0, 0), 3),
          reviewAt("2024-03-10T06:00:00.000Z", keyOf(0, 1), 3),
          reviewAt("2024-03-10T06:00:00.000Z", keyOf(0, 2), 4)},
         3,
         "Nothing is due. Next: 12.03.2024, 2 questions."},
        {"new ones wait", scheduledAndLimit, 2,
         "Nothing is due. Next: 12.03.2024, 1 question. Today's new questions are done."},
        {"only new ones wait", twentyToday, 1, "Nothing is due. Today's new questions are done."},
    };
    // In "two next" the third question got grade 4 and returns after 8 days, on the 18th, so the
    // text counts just the two of the earliest day.
    for (const Case& c : cases) {
        Catalogue catalogue;
        catalogue.files = {fileOf("a.krel", 0, c.questions)};
        const DuePlan plan = planDue(catalogue, replay(oneLog(c.records), now), now);
        EXPECT_TRUE(plan.questions.empty()) << c.name;
        EXPECT_EQ(nothingDueText(plan), c.text) << c.name;
    }
}

TEST_F(Due, DueDayOfAState) {
    KeyState state;
    state.lastDay = 100;
    state.stability = 53.6;
    state.lastGrade = 3;
    // The stability 53.6 rounds to 54 days, giving 154. A cooldown of 60.5 rounds up to 61 and
    // wins, giving 161, but has no effect after grade 1.
    EXPECT_EQ(dueDayOf(state, 0), 154);
    EXPECT_EQ(dueDayOf(state, 60.5), 161);
    state.lastGrade = 1;
    EXPECT_EQ(dueDayOf(state, 60.5), 154);
}

// No due day lies past 9999-12-31, the last day a date of four digits names.
TEST_F(Due, DueDaysEndWithTheYear9999) {
    const int32_t last = daysFromCivil(9999, 12, 31);
    struct EdgeCase {
        int32_t lastDay;
        double stability;
        double cooldown;
        int32_t dueDay;
    };
    // Four rows overshoot and are held at last; the one with a cooldown of 90 shows that the cap
    // also covers cooldowns. The third stays below it: a stability of 0.5 still gives the least
    // interval of one day, hence last - 9.
    const EdgeCase cases[] = {
        {last - 200, 36500, 0, last},
        {last, 1, 0, last},
        {last - 10, 0.5, 0, last - 9},
        {last - 3, 1, 90, last},
        {daysFromCivil(9999, 12, 1), 53.6, 0, last},
    };
    for (const EdgeCase& c : cases) {
        KeyState state;
        state.lastDay = c.lastDay;
        state.stability = c.stability;
        state.lastGrade = 3;
        EXPECT_EQ(dueDayOf(state, c.cooldown), c.dueDay) << c.lastDay << " " << c.stability;
    }
    EXPECT_EQ(dayText(last), "9999-12-31");
}

} // namespace

namespace {

struct NextReviewCase {
    // Becomes part of the googletest test name, so it must be unique and made of letters, digits
    // or underscores, without spaces.
    const char* name;
    uint8_t grade;
    double cooldown;
    int32_t days;
};

class NextReviewOfNew : public testing::TestWithParam<NextReviewCase> {};

// A first answer: the first stabilities 0.212, 1.2931, 2.3065, 8.2956 give
// 1 (at least a day), 1, 2 and 8 days; a cooldown holds only a right answer back.
INSTANTIATE_TEST_SUITE_P(
    Grades, NextReviewOfNew,
    testing::Values(NextReviewCase{"again", 1, 0, 1}, NextReviewCase{"hard", 2, 0, 1},
                    NextReviewCase{"good", 3, 0, 2}, NextReviewCase{"easy", 4, 0, 8},
                    NextReviewCase{"againIgnoresCooldown", 1, 5, 1},
                    NextReviewCase{"goodWaitsForCooldown", 3, 5, 5},
                    NextReviewCase{"cooldownBelowInterval", 4, 2.5, 8},
                    NextReviewCase{"fractionalCooldownRoundsUp", 3, 4.2, 5}),
    [](const testing::TestParamInfo<NextReviewCase>& info) { return info.param.name; });

TEST_P(NextReviewOfNew, IsTheIntervalOfTheFirstReview) {
    ScopedTimeZone zone("UTC0");
    // A null state stands for a key never answered, so the grade's first stability and the
    // cooldown decide alone: grade 3 with 4.2 gives the larger of 2 and 5.
    EXPECT_EQ(daysToNextReview(nullptr, 7, GetParam().grade, timeOf("2024-03-10T12:00:00.000Z"),
                               GetParam().cooldown),
              GetParam().days);
}

// With a history, the answer is what the replay would make of it as the last
// record, and the history itself stays as it was.
TEST(NextReview, AgreesWithTheReplayOfTheAnswerAppended) {
    ScopedTimeZone zone("UTC0");
    const std::vector<LogRecord> before = {reviewAt("2024-03-01T10:00:00.000Z", 7, 3),
                                           reviewAt("2024-03-04T10:00:00.000Z", 7, 3)};
    for (uint8_t grade = 1; grade <= 4; ++grade) {
        Logs logs = oneLog(before);
        const History history = replay(logs, farFuture());
        // Copied by value, so the checks at the end compare against the state as it was before the
        // call.
        const KeyState kept = *history.find(7);
        const int64_t at = timeOf("2024-03-12T09:00:00.000Z");
        // Asked before the answer joins the log, so the result rests on the two earlier reviews
        // and the grade passed in.
        const int32_t days = daysToNextReview(history.find(7), 7, grade, at, 0);

        // Same key, moment and grade as in the call above; the two must stay equal for the
        // comparison to mean anything.
        logs.files[0].records.push_back(LogRecord{at, 7, 0, 0, grade});
        // The replayed History is a temporary that ends with this statement, so the state is
        // copied out of it.
        const KeyState after = *replay(logs, farFuture()).find(7);
        // The cast makes a failure print the grade as a number; a uint8_t would be streamed as a
        // character.
        EXPECT_EQ(days, fsrs::interval(after.stability, grade, 0)) << int(grade);
        EXPECT_EQ(history.find(7)->stability, kept.stability);
        EXPECT_EQ(history.find(7)->reviews, kept.reviews);
    }
}

TEST(NextReview, TextSaysDayForOne) {
    EXPECT_EQ(nextReviewText(1), "Next review in 1 day");
    EXPECT_EQ(nextReviewText(2), "Next review in 2 days");
    EXPECT_EQ(nextReviewText(36500), "Next review in 36500 days");
}

} // namespace
