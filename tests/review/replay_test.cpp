/*
 * Checks that replaying review logs rebuilds each key's scheduling state, and that the order of
 * files, threads and clock changes does not alter the result. Most tests write log records by
 * their times, pass them to replay with a "now" and look up keys in the returned History; with
 * KeepApplied::Yes they also read the applied reviews, which show the order used. One published
 * history with known end values serves as the yardstick and is split, shuffled, carried to another
 * key or partly undone. The larger tests compare replay with a slower reference: records applied
 * one at a time, or a plain stable sort.
 */
#include <algorithm>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "environment.h"
#include "fsrs.h"
#include "replay.h"
#include "reviewRecords.h"

namespace {

constexpr uint64_t keyA = 0xaaaaaaaaaaaaaaaa;
constexpr uint64_t keyB = 0xbbbbbbbbbbbbbbbb;
constexpr uint64_t keyC = 0xcccccccccccccccc;

// Grades 1, 3, 3, 3, 3, 3 on days 0, 0, 1, 4, 12, 33 of the published history.
std::vector<LogRecord> publishedHistory(uint64_t key) {
    // Days turn at 04:00, so in UTC the fourth record falls 1 ms before day 5 begins and the fifth
    // exactly on the start of day 12. Moving either by a millisecond across its boundary changes
    // the days between reviews, and with them the published end values.
    return {
        reviewAt("2024-01-01T08:00:00.000Z", key, 1),
        reviewAt("2024-01-01T20:00:00.000Z", key, 3),
        reviewAt("2024-01-02T09:00:00.000Z", key, 3),
        reviewAt("2024-01-06T03:59:59.999Z", key, 3), // still 5 January
        reviewAt("2024-01-13T04:00:00.000Z", key, 3),
        reviewAt("2024-02-03T12:00:00.000Z", key, 3),
    };
}

class Replay : public testing::Test {
    // A review's day depends on the local time zone. The fixture fixes it to UTC before each test
    // body runs, so the expected days do not depend on the machine.
    ScopedTimeZone zone{"UTC0"};
};

TEST_F(Replay, PublishedCheckValuesThroughTheLog) {
    const History history = replay(oneLog(publishedHistory(keyA)), farFuture());
    const KeyState* state = history.find(keyA);
    // Stops the test here if the key is missing, since the lines below dereference the pointer.
    ASSERT_NE(state, nullptr);
    // The reference values are given to twelve decimals, so they are compared within a tolerance
    // and not for equality.
    EXPECT_NEAR(state->stability, 53.626902917141, 1e-9);
    EXPECT_NEAR(state->difficulty, 6.357487083997, 1e-9);
    EXPECT_EQ(state->reviews, 6u);
    EXPECT_EQ(dayText(state->firstDay), "2024-01-01");
    EXPECT_EQ(dayText(state->lastDay), "2024-02-03");
    EXPECT_EQ(state->lastGrade, 3);
    EXPECT_EQ(state->lastTimeMs, timeOf("2024-02-03T12:00:00.000Z"));
    EXPECT_EQ(history.find(keyB), nullptr);
}

// Three devices' logs give the history one log in time order would give.
TEST_F(Replay, ThreeDeviceFilesMerged) {
    const std::vector<LogRecord> all = publishedHistory(keyA);
    Logs three;
    // No log holds two neighbouring steps of the history except the last two: the merge has to
    // take from the first, second, third, first and then twice from the second log.
    three.files = {logFile("1111111111111111.tsv", {all[0], all[3]}),
                   logFile("2222222222222222.tsv", {all[1], all[4], all[5]}),
                   logFile("3333333333333333.tsv", {all[2]})};
    const History merged = replay(three, farFuture(), KeepApplied::Yes);
    const History single = replay(oneLog(all), farFuture());
    ASSERT_NE(merged.find(keyA), nullptr);
    // Exact equality is meant: the same reviews in the same order run the same floating-point
    // steps, so any difference in the last bit points to another order.
    EXPECT_EQ(merged.find(keyA)->stability, single.find(keyA)->stability);
    EXPECT_EQ(merged.find(keyA)->difficulty, single.find(keyA)->difficulty);
    ASSERT_EQ(merged.applied.size(), all.size());
    for (size_t k = 0; k < all.size(); ++k) {
        EXPECT_EQ(merged.applied[k].timeMs, all[k].timeMs) << k;
    }
}

// Equal times: the earlier file name first, then the earlier line.
TEST_F(Replay, EqualTimesByFileThenLine) {
    const char* t = "2024-01-01T08:00:00.000Z";
    Logs logs;
    // All four records share one time, so only the tie rule decides. Grades 1 and 2 come from
    // a.tsv, then 4 and 3 in line order from b.tsv, which makes 3 the last grade. Sorting by grade
    // or in an unstable way would give another list.
    logs.files = {logFile("a.tsv", {reviewAt(t, keyA, 1), reviewAt(t, keyA, 2)}),
                  logFile("b.tsv", {reviewAt(t, keyA, 4), reviewAt(t, keyA, 3)})};
    const History history = replay(logs, farFuture(), KeepApplied::Yes);
    std::vector<int> grades;
    for (const AppliedReview& review : history.applied) {
        grades.push_back(review.grade);
    }
    EXPECT_EQ(grades, (std::vector<int>{1, 2, 4, 3}));
    EXPECT_EQ(history.find(keyA)->lastGrade, 3);
}

// A clock set back writes later lines with earlier times: they are applied in
// time order, equal times in line order.
TEST_F(Replay, ClockSetBack) {
    std::vector<LogRecord> inOrder = publishedHistory(keyA);
    // The lines stand in the order 3, 1, 6, 2, 5, 4 of the history. Reaching the published
    // stability again shows that they were sorted before the state was computed, not only before
    // they were listed.
    std::vector<LogRecord> shuffled = {inOrder[2], inOrder[0], inOrder[5],
                                       inOrder[1], inOrder[4], inOrder[3]};
    const History history = replay(oneLog(shuffled), farFuture(), KeepApplied::Yes);
    EXPECT_NEAR(history.find(keyA)->stability, 53.626902917141, 1e-9);
    ASSERT_EQ(history.applied.size(), 6u);
    // With a strict comparison, is_sorted accepts equal neighbours, so this checks the times only.
    // How ties are ordered is checked separately below.
    EXPECT_TRUE(std::is_sorted(
        history.applied.begin(), history.applied.end(),
        [](const AppliedReview& a, const AppliedReview& b) { return a.timeMs < b.timeMs; }));

    const char* t = "2024-01-01T08:00:00.000Z";
    // The first line is a day later than the other two and so moves to the end; the two at the
    // same time keep their line order, grade 4 before grade 2.
    const History ties = replay(oneLog({reviewAt("2024-01-02T08:00:00.000Z", keyB, 1),
                                        reviewAt(t, keyB, 4), reviewAt(t, keyB, 2)}),
                                farFuture(), KeepApplied::Yes);
    ASSERT_EQ(ties.applied.size(), 3u);
    EXPECT_EQ(ties.applied[0].grade, 4);
    EXPECT_EQ(ties.applied[1].grade, 2);
}

// Records later than now count once their time has come.
TEST_F(Replay, RecordsInTheFutureAreLeftOut) {
    const std::vector<LogRecord> all = publishedHistory(keyA);
    // One millisecond before the fourth review leaves three. The next call sets now to exactly its
    // time and counts four, so the limit is inclusive.
    const History early = replay(oneLog(all), timeOf("2024-01-06T03:59:59.998Z"));
    EXPECT_EQ(early.find(keyA)->reviews, 3u);
    const History exact = replay(oneLog(all), timeOf("2024-01-06T03:59:59.999Z"));
    EXPECT_EQ(exact.find(keyA)->reviews, 4u);
    // When every record lies after now, the key has no state at all, rather than a state with zero
    // reviews.
    EXPECT_EQ(replay(oneLog(all), timeOf("2023-12-31T00:00:00.000Z")).find(keyA), nullptr);
}

TEST_F(Replay, AppliedReviewsInOrder) {
    const History history =
        replay(oneLog({reviewAt("2024-01-01T08:00:00.000Z", keyA, 3, 1200),
                       reviewAt("2024-01-01T09:00:00.000Z", keyB, 1, 800),
                       reviewAt("2024-01-01T20:00:00.000Z", keyA, 4, 300),
                       reviewAt("2024-01-04T08:00:00.000Z", keyA, 2, 86400000)}),
               farFuture(), KeepApplied::Yes);
    // Days are plain day numbers, so first + 3 is 4 January. The days since the previous review
    // are counted per key: -1 for a key's first review, 0 for a second one on the same day, 3 from
    // 1 to 4 January. The review of keyB in between does not disturb the count of keyA.
    const int32_t first = daysFromCivil(2024, 1, 1);
    const std::vector<std::tuple<uint64_t, int32_t, int32_t, uint32_t, int>> expected = {
        {keyA, first, -1, 1200, 3},
        {keyB, first, -1, 800, 1},
        {keyA, first, 0, 300, 4},
        {keyA, first + 3, 3, 86400000, 2},
    };
    ASSERT_EQ(history.applied.size(), expected.size());
    for (size_t k = 0; k < expected.size(); ++k) {
        const auto& [key, day, since, ms, grade] = expected[k];
        const AppliedReview& r = history.applied[k];
        EXPECT_EQ(r.key, key) << k;
        EXPECT_EQ(r.day, day) << k;
        EXPECT_EQ(r.daysSincePrevious, since) << k;
        EXPECT_EQ(r.ms, ms) << k;
        EXPECT_EQ(r.grade, grade) << k;
    }
    // Without KeepApplied::Yes the list of applied reviews stays empty, even though the review is
    // replayed.
    EXPECT_TRUE(replay(oneLog({reviewAt("2024-01-01T08:00:00.000Z", keyA, 3)}), farFuture())
                    .applied.empty());
}

// The day of a review follows the local 04:00 boundary: the same two times
// are one day apart in UTC and the same day in New York.
TEST(ReplayDays, LocalTimeZoneDecidesTheDay) {
    // In UTC, 03:00 is before the 04:00 boundary and belongs to 31 December, while 05:00 belongs
    // to 1 January. In New York the same instants are 22:00 and midnight, both still 31 December.
    const std::vector<LogRecord> records = {reviewAt("2024-01-01T03:00:00.000Z", keyA, 3),
                                            reviewAt("2024-01-01T05:00:00.000Z", keyA, 3)};
    const fsrs::Scheduler scheduler;
    {
        // The zone must be in force while replay runs, because that is where instants become days.
        // Each block ends its zone before the next one starts.
        ScopedTimeZone zone("UTC0");
        // The expected value comes from the scheduler itself: a first review with grade 3, then
        // another with grade 3 after one day. The second block differs only in passing 0 days.
        EXPECT_EQ(replay(oneLog(records), farFuture()).find(keyA)->stability,
                  scheduler.next(scheduler.first(3), 3, 1).stability);
    }
    {
        ScopedTimeZone zone("EST5EDT,M3.2.0,M11.1.0");
        EXPECT_EQ(replay(oneLog(records), farFuture()).find(keyA)->stability,
                  scheduler.next(scheduler.first(3), 3, 0).stability);
    }
}

struct CarryCase {
    const char* name;
    std::vector<LogRecord> records;
    // What keyB holds afterwards: reviews (0 for no state) and first day.
    uint32_t reviewsOfB;
    // Empty when keyB is expected to have no state.
    const char* firstDayOfB;
    // Counts the carries that took effect in the whole log, not only those to keyB: the chain case
    // has two.
    size_t carriesApplied;
};

TEST_F(Replay, CarrySemantics) {
    // A carry copies the state of the old key as it stands at the carry's time, and only to a key
    // without a history; otherwise it does nothing and is not listed. It is not a review itself.
    // In the chain, keyA takes one review from keyC, gains its own on 3 January, and keyB then
    // receives both: two reviews, first day 1 January, two carries.
    const CarryCase cases[] = {
        {"copies the whole history",
         {reviewAt("2024-01-01T08:00:00.000Z", keyA, 3),
          reviewAt("2024-01-03T08:00:00.000Z", keyA, 3),
          carryAt("2024-01-05T08:00:00.000Z", keyB, keyA)},
         2,
         "2024-01-01",
         1},
        {"later reviews continue it",
         {reviewAt("2024-01-01T08:00:00.000Z", keyA, 3),
          carryAt("2024-01-05T08:00:00.000Z", keyB, keyA),
          reviewAt("2024-01-06T08:00:00.000Z", keyB, 3)},
         2,
         "2024-01-01",
         1},
        {"a key with a history keeps it",
         {reviewAt("2024-01-01T08:00:00.000Z", keyA, 3),
          reviewAt("2024-01-02T08:00:00.000Z", keyB, 1),
          carryAt("2024-01-05T08:00:00.000Z", keyB, keyA)},
         1,
         "2024-01-02",
         0},
        {"nothing to carry",
         {carryAt("2024-01-05T08:00:00.000Z", keyB, keyA),
          reviewAt("2024-01-06T08:00:00.000Z", keyA, 3)},
         0,
         "",
         0},
        {"a carry before the history is nothing",
         {reviewAt("2024-01-06T08:00:00.000Z", keyA, 3),
          carryAt("2024-01-05T08:00:00.000Z", keyB, keyA)},
         0,
         "",
         0},
        {"reviews of the old key after the carry stay its own",
         {reviewAt("2024-01-01T08:00:00.000Z", keyA, 3),
          carryAt("2024-01-02T08:00:00.000Z", keyB, keyA),
          reviewAt("2024-01-03T08:00:00.000Z", keyA, 3),
          reviewAt("2024-01-04T08:00:00.000Z", keyA, 3)},
         1,
         "2024-01-01",
         1},
        {"a chain of carries",
         {reviewAt("2024-01-01T08:00:00.000Z", keyC, 3),
          carryAt("2024-01-02T08:00:00.000Z", keyA, keyC),
          reviewAt("2024-01-03T08:00:00.000Z", keyA, 3),
          carryAt("2024-01-04T08:00:00.000Z", keyB, keyA)},
         2,
         "2024-01-01",
         2},
    };
    for (const CarryCase& c : cases) {
        const History history = replay(oneLog(c.records), farFuture());
        const KeyState* b = history.find(keyB);
        // A missing state is read as 0 reviews and an empty day, so the cases without a carried
        // history need no branch of their own.
        EXPECT_EQ(b == nullptr ? 0 : b->reviews, c.reviewsOfB) << c.name;
        EXPECT_EQ(b == nullptr ? "" : dayText(b->firstDay), c.firstDayOfB) << c.name;
        EXPECT_EQ(history.carries.size(), c.carriesApplied) << c.name;
    }
}

// A carried history goes on as if the old key had been reviewed.
TEST_F(Replay, CarriedHistoryGoesOnAsTheOld) {
    std::vector<LogRecord> records = publishedHistory(keyA);
    // The carry goes in after the third review, both by position and by time: 3 January lies
    // between the reviews of 2 and 6 January. The loop below starts at index 4, past the carry,
    // and gives the last three reviews to keyB.
    records.insert(records.begin() + 3, carryAt("2024-01-03T00:00:00.000Z", keyB, keyA));
    for (size_t k = 4; k < records.size(); ++k) {
        records[k].key = keyB;
    }
    const History history = replay(oneLog(records), farFuture(), KeepApplied::Yes);
    EXPECT_NEAR(history.find(keyB)->stability, 53.626902917141, 1e-9);
    EXPECT_EQ(history.find(keyB)->reviews, 6u);
    // The old key keeps the three reviews it had; carrying copies them and does not move them.
    EXPECT_EQ(history.find(keyA)->reviews, 3u);
    ASSERT_EQ(history.applied.size(), 6u);
    // Index 3 is the first review made under keyB itself. The carry takes no place in the applied
    // list, and the 3 days since the previous review run from the copied last day, day 1, to day
    // 4.
    EXPECT_EQ(history.applied[3].key, keyB);
    EXPECT_EQ(history.applied[3].daysSincePrevious, 3);
    ASSERT_EQ(history.carries.size(), 1u);
    EXPECT_EQ(history.carries[0].key, keyB);
    EXPECT_EQ(history.carries[0].fromKey, keyA);
}

// The first time is when the undo was written, which decides whether it is already in force; the
// second is the time of the review it takes back.
inline LogRecord undoAt(const char* time, uint64_t key, const char* undone) {
    return undoRecord(timeOf(time), key, timeOf(undone));
}

// An undo leaves out the review it names, as if it had never been written,
// and only that one: the same key at another time, another key at that time,
// another device's review and an undo in the future all stay.
TEST_F(Replay, UndoLeavesOutTheReviewItNames) {
    const std::vector<LogRecord> history = publishedHistory(keyA);
    struct Case {
        const char* name;
        std::vector<LogFile> files;
        std::vector<LogRecord> expected; // what a log without undos would hold
    };
    const char* const lastTime = "2024-02-03T12:00:00.000Z";
    // Leaves out one review by its index in the history, giving the log as it would look had that
    // review never been written.
    auto without = [&](size_t index) {
        std::vector<LogRecord> kept = history;
        kept.erase(kept.begin() + ptrdiff_t(index));
        return kept;
    };
    // Appends the undo after the six reviews, in the same log and thus for the same device.
    auto with = [&](std::vector<LogRecord> extra) {
        std::vector<LogRecord> all = history;
        all.insert(all.end(), extra.begin(), extra.end());
        return all;
    };
    // Taking out the fourth review must also change the ones after it: the fifth then follows the
    // third by 11 days instead of the fourth by 8. The logs d-2.tsv and d.tsv count as one device,
    // and the undo works even though its log is listed first. The case that names no review misses
    // the last one by a single millisecond.
    const Case cases[] = {
        {"TheLastReview",
         {logFile("d.tsv", with({undoAt("2024-02-03T12:00:05.000Z", keyA, lastTime)}))},
         without(5)},
        {"AReviewInTheMiddle",
         {logFile("d.tsv",
                  with({undoAt("2024-02-03T12:00:05.000Z", keyA, "2024-01-06T03:59:59.999Z")}))},
         without(3)},
        {"InALaterLogOfTheSameDevice",
         {logFile("d-2.tsv", {undoAt("2024-02-03T12:00:05.000Z", keyA, lastTime)}),
          logFile("d.tsv", history)},
         without(5)},
        {"NamingNoReview",
         {logFile("d.tsv",
                  with({undoAt("2024-02-03T12:00:05.000Z", keyA, "2024-02-03T12:00:00.001Z")}))},
         history},
        {"OfAnotherKey",
         {logFile("d.tsv", with({undoAt("2024-02-03T12:00:05.000Z", keyB, lastTime)}))},
         history},
        {"OfAnotherDevice",
         {logFile("d.tsv", history),
          logFile("e.tsv", {undoAt("2024-02-03T12:00:05.000Z", keyA, lastTime)})},
         history},
        {"InTheFuture",
         {logFile("d.tsv", with({undoAt("2999-01-01T00:00:00.000Z", keyA, lastTime)}))},
         history},
    };
    for (const Case& c : cases) {
        Logs logs;
        logs.files = c.files;
        // Now lies in 2500 and not in farFuture, so that the undo dated 2999 is still to come
        // while all the reviews are past.
        const History got = replay(logs, timeOf("2500-01-01T00:00:00.000Z"), KeepApplied::Yes);
        const History want = replay(oneLog(c.expected), farFuture(), KeepApplied::Yes);
        ASSERT_NE(got.find(keyA), nullptr) << c.name;
        EXPECT_EQ(got.find(keyA)->stability, want.find(keyA)->stability) << c.name;
        EXPECT_EQ(got.find(keyA)->reviews, want.find(keyA)->reviews) << c.name;
        // Undoing the last review also sets the last time back to the review before it, so undoing
        // cannot be a mere lowering of the count.
        EXPECT_EQ(got.find(keyA)->lastTimeMs, want.find(keyA)->lastTimeMs) << c.name;
        EXPECT_EQ(got.applied.size(), want.applied.size()) << c.name;
        // An undo that names keyB must not leave an empty state behind for it.
        EXPECT_EQ(got.find(keyB), nullptr) << c.name;
    }
}

// Two reviews of one key at one time: each undo takes back one, the last first.
TEST_F(Replay, UndosOfEqualReviewsTakeBackOneEach) {
    const char* const at = "2024-01-01T08:00:00.000Z";
    std::vector<LogRecord> records = {reviewAt(at, keyA, 1), reviewAt(at, keyA, 4),
                                      undoAt("2024-01-01T08:00:01.000Z", keyA, at)};
    // The undo takes the later line, grade 4, and leaves grade 1 as the only review.
    History once = replay(oneLog(records), farFuture());
    ASSERT_NE(once.find(keyA), nullptr);
    EXPECT_EQ(once.find(keyA)->reviews, 1u);
    EXPECT_EQ(once.find(keyA)->lastGrade, 1);
    // A second undo naming the same key and time is not treated as a repeat of the first: it takes
    // the remaining review, and the key has no state left.
    records.push_back(undoAt("2024-01-01T08:00:02.000Z", keyA, at));
    EXPECT_EQ(replay(oneLog(records), farFuture()).find(keyA), nullptr);
}

TEST_F(Replay, ApplyingOneMoreRecordMatchesTheReplay) {
    std::vector<LogRecord> records = publishedHistory(keyA);
    // Copied before pop_back destroys the element.
    const LogRecord last = records.back();
    records.pop_back();
    History history = replay(oneLog(records), farFuture(), KeepApplied::Yes);
    // The state must hold all that is needed to go on: the 21 days since the previous review come
    // from its last day, day 12, to day 33.
    applyRecord(history, last, KeepApplied::Yes);
    EXPECT_NEAR(history.find(keyA)->stability, 53.626902917141, 1e-9);
    EXPECT_EQ(history.applied.back().daysSincePrevious, 21);
    applyRecord(history, carryAt("2024-02-03T13:00:00.000Z", keyB, keyA));
    EXPECT_EQ(history.find(keyB)->reviews, 6u);
}

} // namespace

namespace {

// A replay large enough to be shared out among threads gives what applying
// the same records one by one in replay order gives: the same states, the
// same applied reviews in the same order, the same carries.
TEST(ReplayShared, SameAsOneRecordAfterAnother) {
    // The records cover about 460 days, so the summer time changes of this zone fall among them
    // and the day boundary shifts by an hour in UTC.
    ScopedTimeZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
    uint64_t seed = 7;
    auto next = [&seed] {
        // A fixed seed makes each run produce the same logs. The low bits of such a generator
        // repeat after short periods, so they are shifted away, which leaves 48-bit numbers.
        seed = seed * 6364136223846793005u + 1442695040888963407u;
        return seed >> 16;
    };
    std::vector<uint64_t> keys;
    for (int k = 0; k < 3000; ++k) {
        // The random part fills the low 48 bits and k the bits above, so the 3000 keys are
        // distinct.
        keys.push_back(next() | uint64_t(k) << 48);
    }
    Logs logs;
    for (const char* name : {"a.tsv", "b.tsv", "c.tsv"}) {
        logs.files.push_back(logFile(name, {}));
    }
    int64_t time = timeOf("2024-01-01T00:00:00.000Z");
    for (int r = 0; r < 400000; ++r) {
        // A step may be 0, so neighbouring records can share a time.
        time += int64_t(next() % 200000);
        const uint64_t key = keys[next() % keys.size()];
        // Initializers in braces are evaluated from left to right, so the random numbers are drawn
        // in a fixed order and the data is the same with every compiler.
        LogRecord record{time, key, 0, uint32_t(next() % 9000), uint8_t(1 + next() % 4)};
        // About one record in 400 becomes a carry, some 1000 in all. Bit 63 is not set in any of
        // the starting keys, so the new key cannot equal one of them. Once added to keys it can be
        // reviewed or be the source of a further carry.
        if (next() % 400 == 0) {
            // A carry to a key not seen before, which later reviews continue.
            const uint64_t fresh = next() | uint64_t(1) << 63;
            record = {time, fresh, key, 0, 0};
            keys.push_back(fresh);
        }
        // Some equal times across files, and a file written with a clock set back.
        auto& file = logs.files[size_t(next() % 3)].records;
        file.push_back(record);
    }
    std::reverse(logs.files[2].records.begin(), logs.files[2].records.end());
    // Set 1000 seconds before the last record, so that a few records at the end lie in the future
    // and must be left out.
    const int64_t now = time - 1000000;

    const History shared = replay(logs, now, KeepApplied::Yes);

    std::vector<std::tuple<int64_t, size_t, size_t, LogRecord>> ordered;
    for (size_t f = 0; f < logs.files.size(); ++f) {
        const auto& records = logs.files[f].records;
        for (size_t k = 0; k < records.size(); ++k) {
            if (records[k].timeMs <= now) {
                // Uses the same inclusive limit as replay.
                ordered.emplace_back(records[k].timeMs, f, k, records[k]);
            }
        }
    }
    std::sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) {
        // Time, file and line together are unique, so the sort needs no stability and never has to
        // compare the records. The file index stands for the file name, as the logs were added in
        // name order.
        return std::tie(std::get<0>(a), std::get<1>(a), std::get<2>(a)) <
               std::tie(std::get<0>(b), std::get<1>(b), std::get<2>(b));
    });
    History single;
    for (const auto& entry : ordered) {
        applyRecord(single, std::get<3>(entry), KeepApplied::Yes);
    }

    // Makes sure the generated data really contains applied carries; without them the comparison
    // would prove little.
    ASSERT_GT(shared.carries.size(), 10u);
    ASSERT_EQ(shared.states.size(), single.states.size());
    // Equal sizes and every key of one found in the other mean that both hold the same keys.
    for (const auto& [key, state] : single.states) {
        const KeyState* other = shared.find(key);
        ASSERT_NE(other, nullptr);
        EXPECT_EQ(other->stability, state.stability);
        EXPECT_EQ(other->difficulty, state.difficulty);
        EXPECT_EQ(other->lastTimeMs, state.lastTimeMs);
        EXPECT_EQ(other->firstDay, state.firstDay);
        EXPECT_EQ(other->reviews, state.reviews);
        EXPECT_EQ(other->lastGrade, state.lastGrade);
    }
    size_t iterated = 0;
    // Walks the shared states as a whole, since the loop above only looks up single keys. An entry
    // skipped or visited twice by the iteration would show in the count.
    for (const auto& entry : shared.states) {
        EXPECT_NE(single.find(entry.first), nullptr);
        ++iterated;
    }
    EXPECT_EQ(iterated, single.states.size());
    ASSERT_EQ(shared.applied.size(), single.applied.size());
    for (size_t k = 0; k < single.applied.size(); ++k) {
        const AppliedReview& a = shared.applied[k];
        const AppliedReview& b = single.applied[k];
        // Stops at the first difference, because one misplaced review would otherwise report a
        // failure for a great many entries after it.
        ASSERT_EQ(std::tie(a.timeMs, a.key, a.day, a.daysSincePrevious, a.ms, a.grade),
                  std::tie(b.timeMs, b.key, b.day, b.daysSincePrevious, b.ms, b.grade))
            << k;
    }
    ASSERT_EQ(shared.carries.size(), single.carries.size());
    for (size_t k = 0; k < single.carries.size(); ++k) {
        EXPECT_EQ(shared.carries[k].key, single.carries[k].key);
        EXPECT_EQ(shared.carries[k].fromKey, single.carries[k].fromKey);
    }
}

} // namespace

namespace {

// Runs of times, one a log; every record is marked with its log and line.
struct MergeCase {
    const char* name;
    std::vector<std::vector<int64_t>> times;
};

// The replay order worked out the slow way: time, then log, then line.
std::vector<uint32_t> expectedOrder(const Logs& logs) {
    std::vector<std::pair<int64_t, uint32_t>> all;
    for (const LogFile& file : logs.files) {
        for (const LogRecord& r : file.records) {
            all.push_back({r.timeMs, r.ms});
        }
    }
    // The records are gathered log by log and line by line, so a stable sort by time alone leaves
    // equal times in log and line order.
    std::stable_sort(all.begin(), all.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<uint32_t> marks;
    for (const auto& [time, mark] : all) {
        marks.push_back(mark);
    }
    return marks;
}

Logs marked(const std::vector<std::vector<int64_t>>& times) {
    Logs logs;
    for (size_t f = 0; f < times.size(); ++f) {
        std::vector<LogRecord> records;
        for (size_t line = 0; line < times[f].size(); ++line) {
            records.push_back({times[f][line], keyA, 0, uint32_t(f << 20 | line), 3});
        }
        // Ties go by file name, so the number is padded to four digits: without that, 10.tsv would
        // sort before 2.tsv and the names would no longer follow the index.
        logs.files.push_back(logFile(fmt::format("{:04}.tsv", f), std::move(records)));
    }
    return logs;
}

// Enough overlapping records that threads merge pieces of them, with runs of
// equal times that a cut could split.
std::vector<std::vector<int64_t>> manyOverlapping(size_t logCount, size_t perLog) {
    std::vector<std::vector<int64_t>> times(logCount);
    for (size_t r = 0; r < logCount * perLog; ++r) {
        // Records are dealt out in turn, seven to each time. With 4000 logs, time 571 covers
        // records 3997 to 4003: the first lines of logs 3997 to 3999 and the second lines of logs
        // 0 to 3, which must come first.
        times[r % logCount].push_back(int64_t(r / 7));
    }
    return times;
}

} // namespace

TEST_F(Replay, MergedOrderIsTimeThenLogThenLine) {
    // Logs that only touch are the delicate ones. With {2, 3} before {1, 2}, the order is 1 from
    // the second log, 2 from the first, 2 from the second, 3 from the first, so neither log can be
    // taken as one block.
    const std::vector<MergeCase> cases = {
        {"overlapping", {{1, 4, 6}, {2, 3, 7}, {5}}},
        {"apart in file order", {{1, 2}, {3, 4}, {5, 6}}},
        {"apart against file order", {{5, 6}, {3, 4}, {1, 2}}},
        {"an end meets a later file's start", {{1, 2}, {2, 3}}},
        {"an end meets an earlier file's start", {{2, 3}, {1, 2}}},
        {"all at one time", {{4, 4}, {4}, {4, 4}}},
        {"one record inside another log's span", {{1, 9}, {5}}},
        {"empty logs between", {{}, {3}, {}, {1, 2}, {}}},
        {"many logs apart",
         [] {
             std::vector<std::vector<int64_t>> times(3000);
             for (size_t f = 0; f < times.size(); ++f) {
                 // Log 0 holds 30000 and 30005, the last log 10 and 15: no two spans overlap, and
                 // time order is exactly the reverse of file order.
                 times[f] = {int64_t(3000 - f) * 10, int64_t(3000 - f) * 10 + 5};
             }
             return times;
         }()},
        {"many logs overlapping", manyOverlapping(4000, 25)},
    };
    for (const MergeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Logs logs = marked(c.times);
        std::vector<uint32_t> order;
        forEachRecord(logs, farFuture(), [&order](const LogRecord& r) { order.push_back(r.ms); });
        EXPECT_EQ(order, expectedOrder(logs));
        // The replay's threads walk the same order: the applied reviews show it.
        const History history = replay(logs, farFuture(), KeepApplied::Yes);
        std::vector<uint32_t> applied;
        for (const AppliedReview& review : history.applied) {
            applied.push_back(review.ms);
        }
        EXPECT_EQ(applied, order);
    }
}
