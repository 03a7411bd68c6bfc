/*
 * Exercises the reading of review logs, from single lines up to the reviews folder of a
 * memorybase. The line tests hand bytes to parseLog, which fills a LogFile with records and counts
 * the lines it had to skip, so that one bad line costs only itself. The folder tests lay out a
 * scratch memorybase and compare what readLogs returns, in name order. Refusal has two levels: a
 * bad log carries its reason in its own entry while the others are read, but a link or a file in
 * place of a folder refuses the whole reading.
 */
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "dates.h"
#include "logs.h"
#include "scratchFolder.h"

namespace fs = std::filesystem;

namespace {

// Time, key, grade, milliseconds and path, parted by tabs. It has no line feed, so that each case
// can add its own ending or leave the line torn.
constexpr const char* goodReview = "2024-05-01T10:00:00.000Z\t8da7399aaa1561e5\t3\t1500\ta.krel";

struct LineCase {
    const char* name;
    // A std::string with its own length, because the BinaryBytes case holds a NUL at which a char
    // pointer would seem to end.
    std::string bytes;
    size_t records;
    size_t skipped;
};

// Joins the parts into one string; goodReview is a pointer and not a literal, so it cannot be
// joined to literals just by standing beside them.
std::string bytesOf(std::initializer_list<std::string_view> parts) {
    std::string out;
    for (std::string_view p : parts) {
        out += p;
    }
    return out;
}

// The two numbers are the records and the skipped lines expected. Blank lines and remarks count as
// neither. A line counts only once its line feed is there: goodReview twice with one line feed
// gives 1 record and 1 skipped, although the second copy is whole, and a remark without its line
// feed is skipped as well. A carriage return before the line feed is dropped, but other stray
// bytes, such as a leading space, spoil the line.
const LineCase lineCases[] = {
    {"Empty", "", 0, 0},
    {"HeaderAndBlankLines", "# vantle reviews 1\n\n\r\n# a remark\n", 0, 0},
    {"Review", bytesOf({goodReview, "\n"}), 1, 0},
    {"CarriageReturnBeforeLineFeed", bytesOf({goodReview, "\r\n", goodReview, "\r\n"}), 2, 0},
    {"Carry", "2024-05-01T10:00:00.000Z\t0123456789abcdef\tcarry\t8da7399aaa1561e5\tdir/a.krel\n",
     1, 0},
    {"LongestAnswer", "2024-05-01T10:00:00.000Z\t8da7399aaa1561e5\t1\t86400000\ta.krel\n", 1, 0},
    {"ZeroMs", "2024-05-01T10:00:00.000Z\t8da7399aaa1561e5\t4\t0\ta.krel\n", 1, 0},
    {"EscapedPath", "2024-05-01T10:00:00.000Z\t8da7399aaa1561e5\t2\t7\ta\\tb\\nc\\rd\\\\e.krel\n",
     1, 0},
    {"TornLastLine", bytesOf({goodReview, "\n", goodReview}), 1, 1},
    {"TornComment", "# vantle reviews 1", 0, 1},
    {"Garbage", "hello world\n", 0, 1},
    {"BinaryBytes", std::string("\x00\xff\x01\t\x02\n", 6), 0, 1},
    {"TooFewFields", "2024-05-01T10:00:00.000Z\t8da7399aaa1561e5\t3\t1500\n", 0, 1},
    {"TooManyFields", bytesOf({goodReview, "\textra\n"}), 0, 1},
    {"NoSuchDay", "2023-02-29T10:00:00.000Z\t8da7399aaa1561e5\t3\t1500\ta.krel\n", 0, 1},
    {"Hour24", "2024-05-01T24:00:00.000Z\t8da7399aaa1561e5\t3\t1500\ta.krel\n", 0, 1},
    {"Second60", "2024-05-01T10:00:60.000Z\t8da7399aaa1561e5\t3\t1500\ta.krel\n", 0, 1},
    {"NoMilliseconds", "2024-05-01T10:00:00Z\t8da7399aaa1561e5\t3\t1500\ta.krel\n", 0, 1},
    {"UppercaseKey", "2024-05-01T10:00:00.000Z\t8DA7399AAA1561E5\t3\t1500\ta.krel\n", 0, 1},
    {"ShortKey", "2024-05-01T10:00:00.000Z\t8da7399aaa1561e\t3\t1500\ta.krel\n", 0, 1},
    {"GradeZero", "2024-05-01T10:00:00.000Z\t8da7399aaa1561e5\t0\t1500\ta.krel\n", 0, 1},
    {"GradeFive", "2024-05-01T10:00:00.000Z\t8da7399aaa1561e5\t5\t1500\ta.krel\n", 0, 1},
    {"TwoDigitGrade", "2024-05-01T10:00:00.000Z\t8da7399aaa1561e5\t33\t1500\ta.krel\n", 0, 1},
    {"MsOverADay", "2024-05-01T10:00:00.000Z\t8da7399aaa1561e5\t3\t86400001\ta.krel\n", 0, 1},
    {"MsNineDigits", "2024-05-01T10:00:00.000Z\t8da7399aaa1561e5\t3\t000001500\ta.krel\n", 0, 1},
    {"MsEmpty", "2024-05-01T10:00:00.000Z\t8da7399aaa1561e5\t3\t\ta.krel\n", 0, 1},
    {"MsNegative", "2024-05-01T10:00:00.000Z\t8da7399aaa1561e5\t3\t-1\ta.krel\n", 0, 1},
    {"PathEmpty", "2024-05-01T10:00:00.000Z\t8da7399aaa1561e5\t3\t1500\t\n", 0, 1},
    {"UnknownEscape", "2024-05-01T10:00:00.000Z\t8da7399aaa1561e5\t3\t1500\ta\\x.krel\n", 0, 1},
    {"BackslashAtTheEnd", "2024-05-01T10:00:00.000Z\t8da7399aaa1561e5\t3\t1500\ta\\\n", 0, 1},
    {"CarryWithBadFromKey",
     "2024-05-01T10:00:00.000Z\t0123456789abcdef\tcarry\t8da7399aaa1561eX\ta.krel\n", 0, 1},
    {"CarryCapitalised",
     "2024-05-01T10:00:00.000Z\t0123456789abcdef\tCarry\t8da7399aaa1561e5\ta.krel\n", 0, 1},
    {"CarryWithoutPath", "2024-05-01T10:00:00.000Z\t0123456789abcdef\tcarry\t8da7399aaa1561e5\n", 0,
     1},
    {"Undo", "2024-05-01T10:00:05.000Z\t8da7399aaa1561e5\tundo\t2024-05-01T10:00:00.000Z\ta.krel\n",
     1, 0},
    {"UndoAtTheReviewsTime",
     "2024-05-01T10:00:00.000Z\t8da7399aaa1561e5\tundo\t2024-05-01T10:00:00.000Z\ta.krel\n", 1, 0},
    {"UndoBeforeItsReview",
     "2024-05-01T10:00:00.000Z\t8da7399aaa1561e5\tundo\t2024-05-01T10:00:00.001Z\ta.krel\n", 0, 1},
    {"UndoOfABadTime",
     "2024-05-01T10:00:00.000Z\t8da7399aaa1561e5\tundo\t2024-02-30T10:00:00.000Z\ta.krel\n", 0, 1},
    {"UndoWithoutMilliseconds",
     "2024-05-01T10:00:00.000Z\t8da7399aaa1561e5\tundo\t2024-05-01T09:00:00Z\ta.krel\n", 0, 1},
    {"UndoWithoutPath",
     "2024-05-01T10:00:00.000Z\t8da7399aaa1561e5\tundo\t2024-05-01T09:00:00.000Z\n", 0, 1},
    {"UndoWithAnEmptyPath",
     "2024-05-01T10:00:00.000Z\t8da7399aaa1561e5\tundo\t2024-05-01T09:00:00.000Z\t\n", 0, 1},
    {"UndoCapitalised",
     "2024-05-01T10:00:00.000Z\t8da7399aaa1561e5\tUndo\t2024-05-01T09:00:00.000Z\ta.krel\n", 0, 1},
    {"SpaceForTab", "2024-05-01T10:00:00.000Z 8da7399aaa1561e5\t3\t1500\ta.krel\n", 0, 1},
    {"LeadingSpace", bytesOf({" ", goodReview, "\n"}), 0, 1},
    {"BadAmongGood", bytesOf({goodReview, "\nnonsense\n", goodReview, "\n"}), 2, 1},
};

class LogLine : public testing::TestWithParam<LineCase> {};

// Several cases sit on either side of a limit. An answer may take 86400000 ms, which is 24 * 60 *
// 60 * 1000, and one more is refused. 000001500 is refused for its nine digits although its value
// would fit. An undo may bear the same time as the review it takes back, but not a time even 1 ms
// before it.
TEST_P(LogLine, IsReadOrSkippedAndCounted) {
    const LineCase& c = GetParam();
    LogFile file;
    parseLog(c.bytes, file);
    EXPECT_EQ(file.records.size(), c.records);
    EXPECT_EQ(file.skippedLines, c.skipped);
}

// The case names become part of the test names, so they must be unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P(Logs, LogLine, testing::ValuesIn(lineCases),
                         [](const testing::TestParamInfo<LineCase>& info) {
                             return std::string(info.param.name);
                         });

// The three kinds of line share one record type: the third field decides the kind, and with it
// whether the fourth is a duration, a key or a time.
TEST(Logs, RecordFields) {
    LogFile file;
    parseLog("2024-05-01T10:00:00.250Z\t8da7399aaa1561e5\t2\t86400000\ta.krel\n"
             "2024-05-02T11:00:00.000Z\t0123456789abcdef\tcarry\t8da7399aaa1561e5\tb.krel\n"
             "2024-05-02T11:00:09.000Z\t8da7399aaa1561e5\tundo\t2024-05-01T10:00:00.250Z\ta.krel\n",
             file);
    // Stops here on a wrong count, since the records are indexed below.
    ASSERT_EQ(file.records.size(), 3u);
    const LogRecord& review = file.records[0];
    EXPECT_EQ(review.timeMs, parseLogTime("2024-05-01T10:00:00.250Z"));
    EXPECT_EQ(review.key, 0x8da7399aaa1561e5u);
    EXPECT_EQ(review.grade, 2);
    EXPECT_EQ(review.ms, 86400000u);
    EXPECT_FALSE(review.isCarry());
    const LogRecord& carry = file.records[1];
    EXPECT_TRUE(carry.isCarry());
    EXPECT_EQ(carry.key, 0x0123456789abcdefu);
    EXPECT_EQ(carry.fromKey, 0x8da7399aaa1561e5u);
    EXPECT_FALSE(carry.isUndo());
    const LogRecord& undo = file.records[2];
    EXPECT_TRUE(undo.isUndo());
    EXPECT_FALSE(undo.isCarry() || undo.isReview());
    EXPECT_EQ(undo.timeMs, parseLogTime("2024-05-02T11:00:09.000Z"));
    EXPECT_EQ(undo.key, 0x8da7399aaa1561e5u);
    // An undo points at its review by key and time, so the milliseconds must survive: this has to
    // equal the timeMs of the first record.
    EXPECT_EQ(undo.undoneTimeMs(), parseLogTime("2024-05-01T10:00:00.250Z"));
}

// A dash followed by digits alone numbers a further log of the same device and is cut off. A dash
// with nothing or with other characters after it belongs to the name, so 0123456789abcdef-2x stays
// whole.
TEST(Logs, DeviceOfALogName) {
    const std::pair<const char*, const char*> cases[] = {
        {"0123456789abcdef.tsv", "0123456789abcdef"},
        {"0123456789abcdef-2.tsv", "0123456789abcdef"},
        {"0123456789abcdef-17.tsv", "0123456789abcdef"},
        {"0123456789abcdef-.tsv", "0123456789abcdef-"},
        {"0123456789abcdef-2x.tsv", "0123456789abcdef-2x"},
        {"a-b.tsv", "a-b"},
    };
    for (const auto& [name, device] : cases) {
        EXPECT_EQ(logDevice(name), device) << name;
    }
}

// A line of 100 MB costs a skipped line, not the records around it.
TEST(Logs, HundredMegabyteLine) {
    std::string bytes = bytesOf({goodReview, "\n"});
    // 100 << 20 is 104857600 bytes, with no tab or line feed among them.
    bytes.append(100u << 20, 'x');
    bytes += "\n";
    bytes += bytesOf({goodReview, "\n"});
    LogFile file;
    parseLog(bytes, file);
    EXPECT_EQ(file.records.size(), 2u);
    EXPECT_EQ(file.skippedLines, 1u);
}

// The escapes are \t, \n, \r and a doubled backslash. The literals double each backslash once
// more: the last case is four backslashes in the field and two in the path.
TEST(Logs, PathsUnescape) {
    const std::pair<const char*, const char*> cases[] = {
        {"a.krel", "a.krel"},
        {"dir/a\\tb.krel", "dir/a\tb.krel"},
        {"a\\nb\\rc\\\\d", "a\nb\rc\\d"},
        {"\\\\\\\\", "\\\\"},
    };
    for (const auto& [field, path] : cases) {
        std::string unescaped;
        EXPECT_TRUE(unescapeLogPath(field, unescaped)) << field;
        EXPECT_EQ(unescaped, path);
    }
    std::string unused;
    // In order: an empty path, a backslash with nothing after it, an unknown escape, and a bare
    // tab, which in a log would part two fields.
    for (const char* bad : {"", "a\\", "a\\x", "a\tb"}) {
        EXPECT_FALSE(unescapeLogPath(bad, unused)) << bad;
    }
}

// Relative, so that it can be given to ScratchFolder::write as it is or joined to the root of a
// scratch folder.
const fs::path reviews = fs::path(".vantle") / "reviews";

TEST(Logs, EveryTsvOfTheFolderInNameOrder) {
    ScratchFolder mb;
    // Written before a.tsv, so that the order expected below does not just follow the order of
    // writing.
    mb.write(reviews / "b.tsv", bytesOf({goodReview, "\n", goodReview, "\n"}));
    mb.write(reviews / "a.tsv", bytesOf({"# vantle reviews 1\n", goodReview, "\nbad\n"}));
    // This file and the next two must be passed over silently: they get no entry at all, not even
    // a refused one.
    mb.write(reviews / "c.tsv.tmp", bytesOf({goodReview, "\n"}));
    mb.write(reviews / ".hidden.tsv", bytesOf({goodReview, "\n"}));
    mb.write(reviews / "notes.txt", "x\n");
    const Logs logs = readLogs(mb.path());
    EXPECT_EQ(logs.refused, "");
    ASSERT_EQ(logs.files.size(), 2u);
    EXPECT_EQ(logs.files[0].name, "a.tsv");
    EXPECT_EQ(logs.files[0].records.size(), 1u);
    // The remark on the first line is not counted; the skipped line is "bad".
    EXPECT_EQ(logs.files[0].skippedLines, 1u);
    EXPECT_EQ(logs.files[1].name, "b.tsv");
    EXPECT_EQ(logs.files[1].records.size(), 2u);
    EXPECT_EQ(logs.files[1].skippedLines, 0u);
}

// A memorybase without reviews is an ordinary state and not a refusal, whether .vantle is missing
// or only the reviews folder inside it.
TEST(Logs, NoFolderNoLogs) {
    ScratchFolder mb;
    EXPECT_EQ(readLogs(mb.path()).refused, "");
    EXPECT_TRUE(readLogs(mb.path()).files.empty());
    fs::create_directory(mb / ".vantle");
    EXPECT_EQ(readLogs(mb.path()).refused, "");
    EXPECT_TRUE(readLogs(mb.path()).files.empty());
}

// Anything but a regular file of at most 256 MiB is refused with its reason,
// and the logs after it are still read. A FIFO must not block the reader.
TEST(Logs, RefusedLogsAndTheRestRead) {
    ScratchFolder mb;
    const fs::path folder = mb / reviews;
    // Makes the reviews folder too, which the FIFO and the links below need.
    fs::create_directories(folder / "dir.tsv");
    // No one writes to this FIFO, so a plain open for reading would wait for ever and hang the
    // test.
    ASSERT_EQ(mkfifo((folder / "fifo.tsv").c_str(), 0600), 0);
    // /dev/zero never ends, so a reader that followed the link would not come to the end of it.
    fs::create_symlink("/dev/zero", folder / "zero.tsv");
    mb.write("outside.tsv", bytesOf({goodReview, "\n"}));
    // The target is a good log with one record, so the 0 records expected show that the link
    // itself is the reason.
    fs::create_symlink(mb / "outside.tsv", folder / "link.tsv");
    mb.write(reviews / "huge.tsv", "");
    // Grows the file without writing its content; one byte over the limit is enough to be refused.
    fs::resize_file(folder / "huge.tsv", uintmax_t(maxLogBytes) + 1);
    // At the limit a log is read: zeros without a line feed are one torn line.
    mb.write(reviews / "limit.tsv", "");
    fs::resize_file(folder / "limit.tsv", uintmax_t(maxLogBytes));
    mb.write(reviews / "z.tsv", bytesOf({goodReview, "\n"}));

    const Logs logs = readLogs(mb.path());
    // Name, reason, records and skipped lines, sorted by name. An empty reason means the log was
    // read, as for limit.tsv with its one torn line.
    const std::vector<std::tuple<std::string, std::string, size_t, size_t>> expected = {
        {"dir.tsv", "not a regular file", 0, 0},
        {"fifo.tsv", "not a regular file", 0, 0},
        {"huge.tsv", "larger than 256 MiB", 0, 0},
        {"limit.tsv", "", 0, 1},
        {"link.tsv", "a symbolic link, not a regular file", 0, 0},
        {"z.tsv", "", 1, 0},
        {"zero.tsv", "a symbolic link, not a regular file", 0, 0},
    };
    // Must hold before the loop, which indexes both lists by the same k.
    ASSERT_EQ(logs.files.size(), expected.size());
    for (size_t k = 0; k < expected.size(); ++k) {
        const auto& [name, refused, records, skipped] = expected[k];
        EXPECT_EQ(logs.files[k].name, name);
        EXPECT_EQ(logs.files[k].refused, refused) << name;
        EXPECT_EQ(logs.files[k].records.size(), records) << name;
        EXPECT_EQ(logs.files[k].skippedLines, skipped) << name;
    }
}

// The folders on the way are not followed either: a cloned memorybase must
// not make the program read (or write) elsewhere.
TEST(Logs, FoldersThatAreLinksOrFilesAreRefused) {
    struct FolderCase {
        const char* name;
        // A plain function pointer is enough, since the lambdas capture nothing and get both
        // folders as arguments.
        void (*make)(const ScratchFolder& mb, const ScratchFolder& outside);
        const char* refused;
    };
    const FolderCase cases[] = {
        {"vantle a link",
         [](const ScratchFolder& mb, const ScratchFolder& outside) {
             // The link leads to a complete .vantle with a readable log in it, so following it
             // would succeed and be noticed.
             fs::create_symlink(outside / ".vantle", mb / ".vantle");
         },
         ".vantle: a symbolic link, not a folder"},
        {"reviews a link",
         [](const ScratchFolder& mb, const ScratchFolder& outside) {
             fs::create_directory(mb / ".vantle");
             fs::create_symlink(outside / reviews, mb / reviews);
         },
         ".vantle/reviews: a symbolic link, not a folder"},
        {"vantle a file",
         [](const ScratchFolder& mb, const ScratchFolder&) { mb.write(".vantle", "x"); },
         ".vantle: not a folder"},
        {"reviews a file",
         [](const ScratchFolder& mb, const ScratchFolder&) { mb.write(reviews, "x"); },
         ".vantle/reviews: not a folder"},
    };
    for (const FolderCase& c : cases) {
        ScratchFolder mb;
        ScratchFolder outside;
        // If a link were followed, this log would turn up in logs.files and fail the check for an
        // empty list.
        outside.write(reviews / "elsewhere.tsv", bytesOf({goodReview, "\n"}));
        c.make(mb, outside);
        const Logs logs = readLogs(mb.path());
        // The reason names the folder at fault relative to the memorybase, so a link at .vantle is
        // told from one at .vantle/reviews.
        EXPECT_EQ(logs.refused, c.refused) << c.name;
        EXPECT_TRUE(logs.files.empty()) << c.name;
    }
}

} // namespace
