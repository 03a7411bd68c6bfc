/*
 * Puts one entry of each kind in a fresh folder, from a good question file to a fifo or an
 * oversized file, and checks what loading it gives. Each table row goes through the loader with
 * the header's time, through it again without, and through the tree's check, and the three have to
 * agree on the errors and the questions. The remaining tests cover what reaches standard output,
 * the handover of questions from owning to raw pointers, and the wording of question counts.
 */
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "fileCheck.h"
#include "loadFile.h"
#include "stdoutCapture.h"

namespace fs = std::filesystem;

namespace {

// A folder of the test's own, removed with it.
class Folder {
  public:
    Folder() {
        // mkdtemp overwrites the six X's in place, so it needs a writable buffer, and it returns a
        // pointer into that same buffer. `root` keeps a copy of its own.
        std::string pattern = (fs::temp_directory_path() / "vantle-load-XXXXXX").string();
        root = mkdtemp(pattern.data());
    }
    ~Folder() { fs::remove_all(root); }
    // With a copy, two destructors would remove the same folder, the first while the other object
    // still used it.
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    std::string path(const char* name) const { return (root / name).string(); }
    std::string write(const char* name, std::string_view content) const {
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the path is handed out.
        std::ofstream(path(name), std::ios::binary) << content;
        return path(name);
    }

  private:
    fs::path root;
};

enum class Entry { File, Missing, Fifo, DanglingLink, OverLimit, Folder };

// Makes `name` below `folder` as `entry` says, with `content` for a file.
void make(const Folder& folder, const char* name, Entry entry, std::string_view content) {
    const std::string path = folder.path(name);
    switch (entry) {
    case Entry::File:
        folder.write(name, content);
        break;
    case Entry::Missing:
        break;
    case Entry::Fifo:
        // ASSERT_EQ needs a function that returns void, and a failure leaves only `make`, not the
        // test that called it.
        ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
        break;
    case Entry::DanglingLink:
        // Nothing creates nowhere.krel, so the link exists while opening it fails as for a missing
        // file.
        fs::create_symlink(folder.path("nowhere.krel"), path);
        break;
    case Entry::OverLimit:
        // Sparse: no disk space, and the size alone decides.
        folder.write(name, "");
        // One byte past the limit: 64 MiB is 67108864 bytes, and the file gets 67108865.
        fs::resize_file(path, (uintmax_t(64) << 20) + 1);
        break;
    case Entry::Folder:
        fs::create_directory(path);
        break;
    }
}

struct LoadCase {
    const char* name;
    Entry entry;
    std::string content;
    // Set when the entry could not be read at all, while `error` is for text that was read but did
    // not parse. No row sets both.
    std::string unreadable;
    std::string error;
    // Row and column count from one and are -1 unless parsing failed. In "- a ] b >" the stray
    // bracket is the fifth character of the first line, hence 1 and 5.
    int32_t row;
    int32_t column;
    std::vector<QuestionKind> kinds;
    // Seconds since the epoch, or 0 without a header. For the "Header" row, midnight of 3 April
    // 2024 is 1712102400, and 18:30 adds 66600.
    time_t lastTrainedAt;
};

void PrintTo(const LoadCase& c, std::ostream* os) {
    *os << c.name;
}

const LoadCase loadCases[] = {
    {"Questions",
     Entry::File,
     "- q >\n\t- a\n- pick >\n\t+ yes\n\t- no\n- sort >\n\t- A:\n\t\t- x\n",
     "",
     "",
     -1,
     -1,
     {QuestionKind::Regular, QuestionKind::MultiChoice, QuestionKind::Groups},
     0},
    // The tests run with TZ=UTC.
    {"Header",
     Entry::File,
     "03.04.2024 18\\:30\n- q >\n\t- a",
     "",
     "",
     -1,
     -1,
     {QuestionKind::Regular},
     1712169000},
    {"Empty", Entry::File, "", "", "", -1, -1, {}, 0},
    {"Broken",
     Entry::File,
     "- a ] b >\n",
     "",
     "Lexical analysis error: Cannot end identifier if it is not started",
     1,
     5,
     {},
     0},
    {"Missing", Entry::Missing, "", "No such file or directory", "", -1, -1, {}, 0},
    {"DanglingLink", Entry::DanglingLink, "", "No such file or directory", "", -1, -1, {}, 0},
    {"Fifo", Entry::Fifo, "", "not a regular file", "", -1, -1, {}, 0},
    {"Folder", Entry::Folder, "", "not a regular file", "", -1, -1, {}, 0},
    {"OverLimit", Entry::OverLimit, "", "larger than 64 MiB", "", -1, -1, {}, 0},
};

class Load : public testing::TestWithParam<LoadCase> {};

TEST_P(Load, GivesTheQuestionsOrWhyNot) {
    const LoadCase& c = GetParam();
    Folder folder;
    make(folder, "entry.krel", c.entry, c.content);
    const std::string path = folder.path("entry.krel");

    // The capture spans only this load, which is given no output argument and has to print
    // nothing.
    StdoutCapture output;
    LoadedFile loaded = loadQuestionFile(path);
    EXPECT_EQ(output.finish(), "");

    EXPECT_EQ(loaded.path, path);
    EXPECT_EQ(loaded.unreadable, c.unreadable);
    EXPECT_EQ(loaded.error, c.error);
    EXPECT_EQ(loaded.row, c.row);
    EXPECT_EQ(loaded.column, c.column);
    EXPECT_EQ(loaded.lastTrainedAt, c.lastTrainedAt);
    std::vector<QuestionKind> kinds;
    for (const std::unique_ptr<Question>& question : loaded.questions) {
        kinds.push_back(kindOf(*question));
    }
    EXPECT_EQ(kinds, c.kinds);
    // An empty file counts as good: it has no questions, but no error either.
    EXPECT_EQ(loaded.isGood(), c.unreadable.empty() && c.error.empty());
    EXPECT_EQ(loaded.isUnreadable(), !c.unreadable.empty());

    // Skipping the header's time changes nothing else.
    LoadedFile timeless = loadQuestionFile(path, LoadOutput::Silent, HeaderTime::Skip);
    EXPECT_EQ(timeless.lastTrainedAt, 0);
    EXPECT_EQ(timeless.unreadable, c.unreadable);
    EXPECT_EQ(timeless.error, c.error);
    EXPECT_EQ(timeless.row, c.row);
    EXPECT_EQ(timeless.column, c.column);
    std::vector<QuestionKind> timelessKinds;
    for (const std::unique_ptr<Question>& question : timeless.questions) {
        timelessKinds.push_back(kindOf(*question));
    }
    EXPECT_EQ(timelessKinds, c.kinds);

    // The tree's check says the same of the same file.
    TextCheck check = checkQuestionFile(path);
    // The check has a single error field for both kinds of failure, whichever of the two is set.
    EXPECT_EQ(check.error, c.unreadable.empty() ? c.error : c.unreadable);
    // Without a parse error the check's row is 0, where the loader's is -1: "Broken" gives 1 here
    // and "Fifo" gives 0.
    EXPECT_EQ(check.row, c.error.empty() ? 0 : c.row);
    EXPECT_EQ(check.questions, int(c.kinds.size()));
}

INSTANTIATE_TEST_SUITE_P(Files, Load, testing::ValuesIn(loadCases),
                         [](const auto& info) { return info.param.name; });

// The main window's load prints what transpile prints; the others nothing.
TEST(LoadOutput, DumpsOnlyWhenAsked) {
    const std::string text = "- q >\n\t- a\n";
    StdoutCapture silent;
    LoadedFile quiet = loadQuestionText("q.krel", text);
    EXPECT_EQ(silent.finish(), "");

    StdoutCapture dumps;
    LoadedFile dumped = loadQuestionText("q.krel", text, LoadOutput::Dumps);
    std::string printed = dumps.finish();
    // Only the label is looked for, since the measured time differs from run to run.
    EXPECT_NE(printed.find("Transpilation time"), std::string::npos) << printed;

    ASSERT_EQ(quiet.questions.size(), 1u);
    ASSERT_EQ(dumped.questions.size(), 1u);
    EXPECT_EQ(quiet.questions[0]->ToString(), dumped.questions[0]->ToString());
}

TEST(ReleaseQuestions, HandsOverEveryQuestionOnce) {
    LoadedFile loaded = loadQuestionText("q.krel", "- one >\n\t- 1\n- two >\n\t- 2\n");
    // The address is noted before the release, so the comparison below shows that the same object
    // is handed over and not a copy.
    const Question* first = loaded.questions[0].get();
    std::vector<Question*> raw = releaseQuestions(loaded);
    EXPECT_TRUE(loaded.questions.empty());
    ASSERT_EQ(raw.size(), 2u);
    EXPECT_EQ(raw[0], first);
    EXPECT_EQ(raw[1]->QuestionText, "two");
    // After the release nothing else frees the questions, so the raw pointers go into a ParseInfo
    // for deleteQuestions to delete.
    ParseInfo owned{std::move(raw), 0};
    deleteQuestions(owned);
}

struct CountCase {
    int questions;
    const char* text;
};

TEST(QuestionCountText, NamesTheCount) {
    // Zero is worded "No", 1 takes the singular, and 1234 is written without a thousands
    // separator.
    const CountCase cases[] = {
        {0, "No questions"}, {1, "1 question"}, {2, "2 questions"}, {1234, "1234 questions"}};
    for (const CountCase& c : cases) {
        EXPECT_EQ(questionCountText(c.questions), c.text) << c.questions;
    }
}

} // namespace
