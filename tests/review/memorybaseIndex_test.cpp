/*
 * Checks that an index kept up to date by small notices agrees with one loaded afresh from the
 * same disk. A step first changes a scratch memorybase and then tells the index, by file, by log,
 * by a walk or by the clock; everything derived is then compared. Replays of the history are
 * counted as well, because an index that rebuilt everything each time would also agree. The later
 * tests cover what the index hands to its owner: the paths to redraw, and edited questions whose
 * history should be carried to a new key. The time zone is pinned, since due counts depend on
 * where a day begins.
 */
#include <fmt/core.h>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "due.h"
#include "environment.h"
#include "key.h"
#include "loadFile.h"
#include "memorybaseIndex.h"
#include "reviewRecords.h"
#include "scratchFolder.h"
#include "seenFiles.h"

namespace {

// A question file of plain questions, one per text.
std::string questions(std::initializer_list<const char*> texts) {
    std::string file;
    for (const char* text : texts) {
        // The answer repeats the text, so changing a text changes both the question and the answer
        // that go into its key.
        file += fmt::format("- {} >\n\t- answer of {}\n", text, text);
    }
    return file;
}

// Finds the key by loading the same text that the tests write to disk. It uses EXPECT and not
// ASSERT, because ASSERT can only be used in a function returning void; after a failure the key is
// 0.
uint64_t keyOfText(const char* text) {
    LoadedFile loaded = loadQuestionText({}, questions({text}));
    EXPECT_TRUE(loaded.isGood()) << text;
    return loaded.isGood() ? questionKey(*loaded.questions.at(0)) : 0;
}

std::string reviewLine(const char* time, const char* text, int grade, const char* path) {
    return fmt::format("{}\t{}\t{}\t1000\t{}\n", time, keyText(keyOfText(text)), grade, path);
}

// The new key stands in the second field and the old one after the word carry, so to comes before
// from here as well.
std::string carryLine(const char* time, const char* to, const char* from, const char* path) {
    return fmt::format("{}\t{}\tcarry\t{}\t{}\n", time, keyText(keyOfText(to)),
                       keyText(keyOfText(from)), path);
}

// Two log names stand for two machines writing to one memorybase; the paths are relative to its
// root.
const char* const logA = ".vantle/reviews/aaaaaaaaaaaaaaaa.tsv";
const char* const logB = ".vantle/reviews/bbbbbbbbbbbbbbbb.tsv";

// Everything the index derives, to compare an index kept up to date with one read afresh.
struct Derived {
    std::vector<std::string> files; // path, check and counts of each
    std::vector<std::string> folders;
    std::vector<std::string> states;
    std::string totals;

    bool operator==(const Derived&) const = default;
};

// GoogleTest finds this overload through the namespace of Derived and prints both sides with it
// when a comparison fails.
void PrintTo(const Derived& d, std::ostream* out) {
    *out << d.totals << "\n";
    for (const auto* part : {&d.files, &d.folders, &d.states}) {
        for (const std::string& line : *part) {
            *out << "  " << line << "\n";
        }
    }
}

Derived derived(const MemorybaseIndex& index) {
    Derived d;
    for (const auto& [path, file] : index.files()) {
        d.files.push_back(fmt::format("{} error={} at {}:{} questions={} warnings={} due={} new={}",
                                      path, file.check.error, file.check.row, file.check.column,
                                      file.check.questions, file.check.warnings.size(),
                                      file.count.due, file.count.fresh));
        std::string_view folder = path;
        // Climbs from the file to the root, whose name is the empty string: c/d/e.krel gives c/d,
        // then c, then "". The test stands before the cut, so the root is still looked up before
        // the loop ends.
        while (!folder.empty()) {
            const size_t slash = folder.rfind('/');
            folder = slash == std::string_view::npos ? "" : folder.substr(0, slash);
            // A folder can have no count, as when no good file is in it; it is then left out of
            // the list.
            if (const DueCount* count = index.folderCount(folder)) {
                d.folders.push_back(
                    fmt::format("'{}' due={} new={}", folder, count->due, count->fresh));
            }
        }
    }
    // Two files in one folder add the same line twice. std::unique drops only neighbours that are
    // equal, so the sort must come first.
    std::sort(d.folders.begin(), d.folders.end());
    d.folders.erase(std::unique(d.folders.begin(), d.folders.end()), d.folders.end());
    for (const auto& [key, state] : index.history().states) {
        d.states.push_back(fmt::format("{} S={:.6f} D={:.6f} reviews={} first={}", keyText(key),
                                       state.stability, state.difficulty, state.reviews,
                                       state.firstDay));
    }
    // Sorted, so that the order in which the states are walked does not count as a difference.
    std::sort(d.states.begin(), d.states.end());
    const DueCount total = index.total();
    d.totals =
        fmt::format("due={} new={} left today={}", total.due, total.fresh, index.newLeftToday());
    return d;
}

// What the separate readings of the catalogue and the logs give.
std::string countedApart(const std::string& memorybase, int64_t nowMs) {
    const Catalogue catalogue = loadCatalogue(memorybase, 1);
    const History history = replay(readLogs(memorybase), nowMs);
    const DueCounts counts = countDue(catalogue, history, nowMs);
    return fmt::format("due={} new={} left today={}", counts.total.due, counts.total.fresh,
                       newLeftToday(history, dayOf(nowMs)));
}

// The change touches only the disk and the notice only the index, in that order: a notice sent
// first would find the old content.
struct Step {
    const char* what;
    std::function<void(ScratchFolder&)> change;
    // How the index hears of it.
    std::function<void(MemorybaseIndex&)> notice;
};

struct ChangeCase {
    const char* name;
    std::vector<Step> steps;
    // 1 means that every step was applied in place; each rebuild of the history adds one.
    size_t replays; // of the history, the first reading included
};

class IndexChanges : public testing::TestWithParam<ChangeCase> {
  protected:
    ScopedTimeZone zone{"UTC0"};
};

// Rewrites the whole log with the lines at its end. The cases with logB also use it to begin a log
// that is not there yet.
void append(ScratchFolder& mb, const char* log, const std::string& lines) {
    mb.write(log, mb.read(log) + lines);
}

// Copies the content into the step, because the step runs long after this call. The path is kept
// as a pointer, so it must be a literal or a constant that lives on.
Step writeFile(const char* path, std::string content) {
    return {path, [path, content](ScratchFolder& mb) { mb.write(path, content); },
            [path](MemorybaseIndex& index) { index.updateFile(path); }};
}

// A removal is told through the same call as an edit; the index finds out for itself that the file
// is gone.
Step removeFile(const char* path) {
    return {path, [path](ScratchFolder& mb) { std::filesystem::remove(mb / path); },
            [path](MemorybaseIndex& index) { index.updateFile(path); }};
}

// Names the one log that has grown. updateLog wants the bare file name, so the folders are cut off
// the path.
Step appendTo(const char* log, std::string lines) {
    return {log, [log, lines](ScratchFolder& mb) { append(mb, log, lines); },
            [log](MemorybaseIndex& index) {
                index.updateLog(std::filesystem::path(log).filename().string());
            }};
}

// Does not say which log has changed: updateLogs has to find out, including a log it has not met
// before.
Step appendSeenByWalk(const char* log, std::string lines) {
    return {log, [log, lines](ScratchFolder& mb) { append(mb, log, lines); },
            [](MemorybaseIndex& index) { index.updateLogs(); }};
}

// Like the step above, but for question files: the change may touch several of them, and the index
// gets no path.
Step walkFiles(const char* what, std::function<void(ScratchFolder&)> change) {
    return {what, std::move(change), [](MemorybaseIndex& index) { index.updateFiles(); }};
}

// Noon in UTC, so that the records an hour before and after it fall on the same day.
const int64_t startMs = timeOf("2024-03-10T12:00:00.000Z");

// Each case starts from a.krel (q1, q2), sub/b.krel (q3) and a log where q1
// was answered on the 1st; after each step the index kept up to date agrees
// with one read afresh and with the separate readings.
const ChangeCase changeCases[] = {
    {"an answer after all others is applied in place",
     {appendTo(logA, reviewLine("2024-03-10T11:00:00.000Z", "q2", 3, "a.krel"))},
     1},
    {"answers of a new log of another machine",
     {appendSeenByWalk(logB, "# vantle reviews 1\n" +
                                 reviewLine("2024-03-10T11:00:00.000Z", "q3", 1, "sub/b.krel"))},
     1},
    {"an earlier record from another machine replays",
     {appendTo(logB, reviewLine("2024-02-25T11:00:00.000Z", "q1", 1, "a.krel"))},
     2},
    {"a record later than now waits, then counts once its time has come",
     {appendTo(logA, reviewLine("2024-03-10T13:00:00.000Z", "q3", 3, "sub/b.krel")),
      {"an hour on", [](ScratchFolder&) {},
       [](MemorybaseIndex& index) { index.setNow(timeOf("2024-03-10T14:00:00.000Z")); }}},
     2},
    {"an undo takes an answer back",
     {appendTo(logA, reviewLine("2024-03-10T11:00:00.000Z", "q2", 3, "a.krel")),
      appendTo(logA, fmt::format("2024-03-10T11:01:00.000Z\t{}\tundo\t2024-03-10T11:00:00.000Z"
                                 "\ta.krel\n",
                                 keyText(keyOfText("q2"))))},
     2},
    {"a carry gives the new text the old history",
     {writeFile("a.krel", questions({"q1 mended", "q2"})),
      appendTo(logA, carryLine("2024-03-10T11:00:00.000Z", "q1 mended", "q1", "a.krel"))},
     1},
    {"a torn line ended by the next record",
     {appendTo(logA, "2024-03-10T11:00:00.000Z\t0123"),
      appendTo(logA, "\n" + reviewLine("2024-03-10T11:30:00.000Z", "q2", 3, "a.krel"))},
     1},
    {"a file edited, broken, mended",
     {writeFile("a.krel", questions({"q1", "q2", "q4"})), writeFile("a.krel", "- q >\n\t- a\n>>\n"),
      writeFile("a.krel", questions({"q2"}))},
     1},
    {"a key's first place moves when its file goes",
     {writeFile("sub/b.krel", questions({"q3", "q1"})), removeFile("a.krel")},
     1},
    {"files made and removed seen by a walk",
     {walkFiles("new files",
                [](ScratchFolder& mb) {
                    // Two new folders appear at once, one within the other, and both need counts.
                    mb.write("c/d/e.krel", questions({"q5", "q6"}));
                    // Sorts before a.krel, which also holds q1, so the first place of that
                    // question moves here.
                    mb.write("0.krel", questions({"q1"}));
                    std::filesystem::remove(mb / "sub/b.krel");
                })},
     1},
    {"a new day",
     {appendTo(logA, reviewLine("2024-03-10T11:00:00.000Z", "q2", 3, "a.krel")),
      {"next day", [](ScratchFolder&) {},
       [](MemorybaseIndex& index) { index.setNow(timeOf("2024-03-13T12:00:00.000Z")); }}},
     1},
    {"a log replaced by another file replays",
     {{"replaced",
       [](ScratchFolder& mb) {
           // The new log has an answer for q2 and none for q1, so the state of q1 must vanish,
           // which adding records cannot bring about.
           std::filesystem::remove(mb / logA);
           mb.write(logA, "# vantle reviews 1\n" +
                              reviewLine("2024-03-02T10:00:00.000Z", "q2", 4, "a.krel"));
       },
       [](MemorybaseIndex& index) { index.updateLogs(); }}},
     2},
};

// Runs the steps on one long-lived index and compares after each, so that a fault shows at the
// step that caused it and not only at the end.
TEST_P(IndexChanges, AgreeWithAFreshReading) {
    const ChangeCase& c = GetParam();
    ScratchFolder mb;
    mb.write("a.krel", questions({"q1", "q2"}));
    mb.write("sub/b.krel", questions({"q3"}));
    mb.write(logA,
             "# vantle reviews 1\n" + reviewLine("2024-03-01T10:00:00.000Z", "q1", 3, "a.krel"));
    MemorybaseIndex index(mb.path().string());
    index.load(startMs, 2);
    int64_t now = startMs;
    for (const Step& step : c.steps) {
        step.change(mb);
        step.notice(index);
        // Taken from the index, because a step may have moved its clock. The fresh index must be
        // loaded at the same moment, or due counts and waiting records would differ for that
        // reason alone.
        now = index.now();
        MemorybaseIndex fresh(mb.path().string());
        fresh.load(now, 1);
        EXPECT_EQ(derived(index), derived(fresh)) << step.what;
        // The comparison above sets one index against another; this one sets the totals against a
        // count made without any index.
        EXPECT_EQ(derived(index).totals, countedApart(mb.path().string(), now)) << step.what;
    }
    // Checked after the last step, so it covers the whole case: 1 is the load alone.
    EXPECT_EQ(index.replays(), c.replays);
}

INSTANTIATE_TEST_SUITE_P(Steps, IndexChanges, testing::ValuesIn(changeCases), [](const auto& info) {
    std::string name = info.param.name;
    for (char& ch : name) {
        // Test names may hold only letters, digits and underscores, so the blanks and apostrophes
        // of the case names are replaced. The cast is needed because isalnum is undefined for
        // negative char values.
        ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    }
    return name;
});

// What each change tells its owner: the paths whose counts or marks to redraw.
TEST(IndexChangesTold, OnlyWhatChanged) {
    ScopedTimeZone zone{"UTC0"};
    ScratchFolder mb;
    mb.write("a.krel", questions({"q1"}));
    mb.write("x/b.krel", questions({"q2"}));
    mb.write("y/c.krel", questions({"q3"}));
    mb.write(logA, "# vantle reviews 1\n");
    MemorybaseIndex index(mb.path().string());
    index.load(startMs, 1);
    // The first load is not told as a change.
    EXPECT_TRUE(index.takeChanges().empty());

    append(mb, logA, reviewLine("2024-03-10T11:00:00.000Z", "q2", 3, "x/b.krel"));
    index.updateLog("aaaaaaaaaaaaaaaa.tsv");
    MemorybaseIndex::Changes answered = index.takeChanges();
    // A file's count is part of that of each folder above it, so the root, written as the empty
    // string, and x are told along with the file. Nothing under y is named.
    EXPECT_EQ(answered.counts, (std::set<std::string>{"", "x", "x/b.krel"}));
    EXPECT_TRUE(answered.checks.empty());
    EXPECT_EQ(index.file("x/b.krel")->count.fresh, 0u);

    // The last line breaks the file, so its check changes and its question drops out of the
    // counts.
    mb.write("y/c.krel", "- q >\n\t- a\n>>\n");
    EXPECT_TRUE(index.updateFile("y/c.krel"));
    MemorybaseIndex::Changes edited = index.takeChanges();
    EXPECT_EQ(edited.checks, (std::set<std::string>{"y/c.krel"}));
    // The paths under x are not told again: taking the changes has emptied the list.
    EXPECT_EQ(edited.counts, (std::set<std::string>{"", "y", "y/c.krel"}));
    EXPECT_EQ(index.folderCount("y"), nullptr); // no good file holds it now
    EXPECT_FALSE(index.updateFile("y/c.krel")); // unchanged: not read again
    EXPECT_TRUE(index.takeChanges().empty());
}

// The new-a-day limit follows answers and carries in place as a replay counts it.
// An answer moves the clock to its own time, ahead of the system clock the
// next tick reads; a replay after that still counts the answer.
TEST(IndexClock, NeverGoesBack) {
    ScopedTimeZone zone{"UTC0"};
    ScratchFolder mb;
    mb.write("a.krel", questions({"q1", "q2"}));
    mb.write(logA, "# vantle reviews 1\n");
    MemorybaseIndex index(mb.path().string());
    index.load(startMs, 1);
    // Five seconds after the moment of loading, so the answer lies ahead of the index's clock at
    // first.
    const int64_t answeredAt = timeOf("2024-03-10T12:00:05.000Z");
    struct Row {
        const char* what;
        std::function<void()> step;
    };
    const Row rows[] = {
        {"an answer at its own time",
         [&] {
             append(mb, logA, reviewLine("2024-03-10T12:00:05.000Z", "q2", 3, "a.krel"));
             // The clock moves before the log is read. Otherwise the record would be later than
             // now and would have to wait, and counting it afterwards would cost a replay.
             index.setNow(answeredAt);
             index.updateLog("aaaaaaaaaaaaaaaa.tsv");
         }},
        {"a tick of the system clock, behind it",
         [&] { index.setNow(timeOf("2024-03-10T12:00:01.000Z")); }},
        {"an earlier record of another machine replays",
         [&] {
             // Nine days older than the answer to q2, so the history is rebuilt. The rebuild must
             // run up to the kept time, not the tick's, or it would leave that answer out.
             mb.write(logB, "# vantle reviews 1\n" +
                                reviewLine("2024-03-01T10:00:00.000Z", "q1", 3, "a.krel"));
             index.updateLogs();
         }},
    };
    for (const Row& row : rows) {
        row.step();
        EXPECT_EQ(index.now(), answeredAt) << row.what;
        EXPECT_NE(index.history().find(keyOfText("q2")), nullptr) << row.what;
        MemorybaseIndex fresh(mb.path().string());
        fresh.load(answeredAt, 1);
        EXPECT_EQ(derived(index), derived(fresh)) << row.what;
    }
    // The load and the rebuild for the older record; neither the answer nor the tick adds one.
    EXPECT_EQ(index.replays(), 2u);
}

TEST(IndexNewToday, FollowsAnswersAndCarries) {
    ScopedTimeZone zone{"UTC0"};
    ScratchFolder mb;
    // The mended text is in the file from the start, so the carry below needs no edit of the file.
    mb.write("a.krel", questions({"q1", "q2", "q3", "q1 mended"}));
    mb.write(logA, "# vantle reviews 1\n");
    MemorybaseIndex index(mb.path().string());
    index.load(startMs, 1);
    struct Row {
        std::string line;
        int32_t left;
    };
    // Only a first answer uses up the limit: q1 leaves 19, its second answer changes nothing, and
    // q2 leaves 18.
    const Row rows[] = {
        {reviewLine("2024-03-10T10:00:00.000Z", "q1", 3, "a.krel"), 19},
        {reviewLine("2024-03-10T10:01:00.000Z", "q1", 1, "a.krel"), 19},
        {reviewLine("2024-03-10T10:02:00.000Z", "q2", 1, "a.krel"), 18},
        // The history begun today goes on under a new key: still one.
        {carryLine("2024-03-10T10:03:00.000Z", "q1 mended", "q1", "a.krel"), 18},
        // A carry to a key with a history changes nothing.
        {carryLine("2024-03-10T10:04:00.000Z", "q2", "q3", "a.krel"), 18},
    };
    for (const Row& row : rows) {
        append(mb, logA, row.line);
        index.updateLog("aaaaaaaaaaaaaaaa.tsv");
        EXPECT_EQ(index.newLeftToday(), row.left) << row.line;
        // A full replay of the same logs must come to the same number, so the count kept in place
        // is held to the slower rule.
        EXPECT_EQ(index.newLeftToday(),
                  newLeftToday(replay(readLogs(mb.path().string()), startMs), dayOf(startMs)))
            << row.line;
    }
    // Answers and carries alike were applied in place; the one replay is the load.
    EXPECT_EQ(index.replays(), 1u);
}

} // namespace

namespace {

struct SightingCase {
    const char* name;
    std::vector<std::string> contents; // the file's contents in turn, each seen
    // Applies to the last content when it is written while the index is open; earlier contents are
    // seen with Compare.
    MemorybaseIndex::Sight lastSight;
    std::vector<std::pair<const char*, const char*>> carries; // to, from; after the last
    // The content written while the program was closed: the index read
    // afresh after it, comparing with what the one before saw.
    size_t closedBefore = SIZE_MAX;
};

class IndexSightings : public testing::TestWithParam<SightingCase> {
  protected:
    ScopedTimeZone zone{"UTC0"};
};

// Spian is Spain with two letters swapped, near enough to count as the same question, while France
// is another question and carries nothing. A broken file has no questions to compare with, so the
// comparison must reach back to the last good content, even when the program was closed in
// between. Known reports no carry although the text has changed, because the edit was compared
// before.
const SightingCase sightingCases[] = {
    {"a typo mended",
     {questions({"Capital of Spian", "q2"})},
     MemorybaseIndex::Sight::Compare,
     {{"Capital of Spian", "Capital of Spain"}}},
    {"through a broken state",
     {"- q >\n\t- a\n>>\n", questions({"Capital of Spian", "q2"})},
     MemorybaseIndex::Sight::Compare,
     {{"Capital of Spian", "Capital of Spain"}}},
    {"the editor's own save, compared already",
     {questions({"Capital of Spian", "q2"})},
     MemorybaseIndex::Sight::Known,
     {}},
    {"another question in its place",
     {questions({"Capital of France", "q2"})},
     MemorybaseIndex::Sight::Compare,
     {}},
    {"a typo mended while closed",
     {questions({"Capital of Spian", "q2"})},
     MemorybaseIndex::Sight::Compare,
     {{"Capital of Spian", "Capital of Spain"}},
     0},
    {"another question in its place while closed",
     {questions({"Capital of France", "q2"})},
     MemorybaseIndex::Sight::Compare,
     {},
     0},
    {"broken while closed, mended while open",
     {"- q >\n\t- a\n>>\n", questions({"Capital of Spian", "q2"})},
     MemorybaseIndex::Sight::Compare,
     {{"Capital of Spian", "Capital of Spain"}},
     0},
    {"broken while open, mended while closed",
     {"- q >\n\t- a\n>>\n", questions({"Capital of Spian", "q2"})},
     MemorybaseIndex::Sight::Compare,
     {{"Capital of Spian", "Capital of Spain"}},
     1},
};

TEST_P(IndexSightings, CarryEditsSeenOnDisk) {
    const SightingCase& c = GetParam();
    ScratchFolder mb;
    mb.write("a.krel", questions({"Capital of Spain", "q2"}));
    // Gives Capital of Spain a history, so that there is something to carry.
    mb.write(logA, "# vantle reviews 1\n" +
                       reviewLine("2024-03-01T10:00:00.000Z", "Capital of Spain", 3, "a.krel"));
    // Held by pointer, so that the index can be destroyed and a new one made in the middle of the
    // test, as when the program is closed and opened.
    auto opened = std::make_unique<MemorybaseIndex>(mb.path().string());
    opened->load(startMs, 1);
    for (size_t k = 0; k < c.contents.size(); ++k) {
        const bool last = k + 1 == c.contents.size();
        if (k == c.closedBefore) {
            // Taken before the reset, since it is all that the next index gets to know of this
            // one.
            const SeenFiles seen = opened->seenFiles();
            opened.reset();
            // Written while no index exists, so the new one cannot see this as an update; it loads
            // the content as if it had always been there.
            mb.write("a.krel", c.contents[k]);
            opened = std::make_unique<MemorybaseIndex>(mb.path().string());
            opened->load(startMs, 1);
            // Comes after the load, because it sets what the new index has read against what the
            // old one had seen.
            opened->compareWithSeen(seen);
        } else {
            mb.write("a.krel", c.contents[k]);
            EXPECT_TRUE(
                opened->updateFile("a.krel", last ? c.lastSight : MemorybaseIndex::Sight::Compare));
        }
        if (!last) {
            // Only the last content may bring a carry. A broken file on the way must not be taken
            // for questions removed or replaced.
            EXPECT_TRUE(opened->takeSightings().empty());
        }
    }
    MemorybaseIndex& index = *opened;
    std::vector<std::pair<uint64_t, uint64_t>> expected;
    for (const auto& [to, from] : c.carries) {
        // The new key first and the old one second, matching key and fromKey of a CarryPair below.
        expected.push_back({keyOfText(to), keyOfText(from)});
    }
    std::vector<std::pair<uint64_t, uint64_t>> seen;
    for (const MemorybaseIndex::Sighting& sighting : index.takeSightings()) {
        EXPECT_EQ(sighting.path, "a.krel");
        for (const CarryPair& pair : sighting.carries) {
            seen.push_back({pair.key, pair.fromKey});
        }
    }
    // Cases without carries expect an empty list, so a carry reported by mistake fails as surely
    // as a missing one.
    EXPECT_EQ(seen, expected);
}

INSTANTIATE_TEST_SUITE_P(Edits, IndexSightings, testing::ValuesIn(sightingCases),
                         [](const auto& info) {
                             // The sentences used as case names are turned into valid test names;
                             // two that differ only in punctuation would collide.
                             std::string name = info.param.name;
                             for (char& ch : name) {
                                 ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             }
                             return name;
                         });

} // namespace
