#include <gtest/gtest.h>
#include <sys/stat.h>

#include "checkerRun.h"

namespace {

struct FileCase {
    const char* name;
    const char* fileName;
    const char* content;
    std::string out; // every line vantle-check prints on standard output
    const char* summary;
    int status;
};

void PrintTo(const FileCase& c, std::ostream* os) {
    *os << c.name;
}

const FileCase fileCases[] = {
    {"Good", "good.krel", "- Capital of France >\n\t- Paris\n- Pick the primes >\n\t+ 2\n\t- 4\n",
     "", "1 file, 2 questions, 0 with errors\n", 0},
    {"LexerError", "lexer.krel", "- Time ] now >\n\t- x\n", unopenedCooldownAt("lexer.krel:1:8"),
     "1 file, 0 questions, 1 with errors\n", 1},
    // The column is the transpiler's own: a tab before the text counts once and
    // each byte of a multi-byte character once.
    {"LexerErrorAfterTabAndUmlaut", "umlaut.krel", "- Größe >\n\t- Maß ] x\n",
     unopenedCooldownAt("umlaut.krel:2:9"), "1 file, 0 questions, 1 with errors\n", 1},
    {"ParserErrorMissingQuestionEnd", "sum.krel", "- What is 2+2? >\n\t- 4\n",
     "sum.krel:1:12: warning: '+' after text on the same line starts a new element; write '\\+' "
     "if it belongs to the text\n"
     "sum.krel:1:12: error: Parsing error: expected '>' after the question text\n"
     "sum.krel:1:12: note: a question's text ends with '>' before its first answer; add the '>', "
     "or write '\\-' or '\\+' if the sign belongs to the text\n",
     "1 file, 0 questions, 1 with errors, 1 warning\n", 1},
    {"ParserErrorAtEnd", "end.krel", "- Sort >\n\t- Birds:\n\t\t- owl\n>",
     "end.krel:4:1: error: Parsing error: Invalid token sequence: Question end symbol cannot "
     "precede End of file\n"
     "end.krel:4:1: note: the last question has no answers; write its answers after the '>' (such "
     "as '- answer'), or remove the question\n",
     "1 file, 0 questions, 1 with errors\n", 1},
    {"OneQuestion", "one.krel", "- Capital of Italy >\n\t- Rome\n", "",
     "1 file, 1 question, 0 with errors\n", 0},
    {"Empty", "empty.krel", "", "", "1 file, 0 questions, 0 with errors\n", 0},
    {"OnlyBlanks", "blank.krel", " \n\t\n", "", "1 file, 0 questions, 0 with errors\n", 0},
    // A file named on the command line is checked whatever its name.
    {"OtherNameGivenDirectly", "notes.txt", "- a ] b >\n", unopenedCooldownAt("notes.txt:1:5"),
     "1 file, 0 questions, 1 with errors\n", 1},
};

class OneFile : public testing::TestWithParam<FileCase> {};

TEST_P(OneFile, GivesItsLineSummaryAndStatus) {
    const FileCase& c = GetParam();
    Scratch scratch;
    scratch.write(c.fileName, c.content);
    CheckerRun run = scratch.run({c.fileName});
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, c.summary);
    EXPECT_EQ(run.status, c.status);
}

INSTANTIATE_TEST_SUITE_P(Checker, OneFile, testing::ValuesIn(fileCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Several paths: one line per broken file in the order given, one summary for
// all; -q leaves out the summary alone.
TEST(SeveralFiles, ReportsInTheOrderGivenAndQuietDropsOnlyTheSummary) {
    Scratch scratch;
    for (const FileCase& c : fileCases) {
        scratch.write(c.fileName, c.content);
    }
    std::string lines = fileCases[4].out + fileCases[1].out + fileCases[3].out;
    std::vector<std::string> paths = {"end.krel", "good.krel", "lexer.krel", "empty.krel",
                                      "sum.krel"};

    CheckerRun all = scratch.run(paths);
    EXPECT_EQ(all.out, lines);
    EXPECT_EQ(all.err, "5 files, 2 questions, 3 with errors, 1 warning\n");
    EXPECT_EQ(all.status, 1);

    paths.insert(paths.begin() + 2, "-q");
    CheckerRun quiet = scratch.run(paths);
    EXPECT_EQ(quiet.out, lines);
    EXPECT_EQ(quiet.err, "");
    EXPECT_EQ(quiet.status, 1);
}

struct PathCase {
    const char* name;
    std::string fileName;
    const char* shown; // the path as vantle-check's lines write it
};

void PrintTo(const PathCase& c, std::ostream* os) {
    *os << c.name;
}

const PathCase pathCases[] = {
    {"LineFeed", "a\nb.krel", "a\\nb.krel"},
    {"CarriageReturnAndTab", "a\rb\tc.krel", "a\\rb\\tc.krel"},
    {"Backslash", "a\\n.krel", "a\\\\n.krel"},
    {"OtherControlBytes", "\x01\x1b[31m\x7f.krel", "\\x01\\x1b[31m\\x7f.krel"},
    {"Utf8AndInvalidBytesAsGiven", "Gr\xc3\xb6\xc3\x9f\xff.krel", "Gr\xc3\xb6\xc3\x9f\xff.krel"},
};

class PathInLines : public testing::TestWithParam<PathCase> {};

// Each line holds its path whole, so that a name with a line feed cannot pass
// for two lines nor a control sequence reach the terminal.
TEST_P(PathInLines, IsWrittenWithEscapes) {
    const PathCase& c = GetParam();
    Scratch scratch;
    scratch.write("dir/" + c.fileName, "- a ] b >\n");
    ASSERT_EQ(mkfifo((scratch.work / "dir" / ("fifo" + c.fileName)).c_str(), 0600), 0);

    CheckerRun run = scratch.run({"dir"});
    EXPECT_EQ(run.out, unopenedCooldownAt(std::string("dir/") + c.shown + ":1:5"));
    EXPECT_EQ(run.err, std::string("vantle-check: dir/fifo") + c.shown +
                           ": not a regular file\n1 file, 0 questions, 1 with errors\n");
}

INSTANTIATE_TEST_SUITE_P(Checker, PathInLines, testing::ValuesIn(pathCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Error lines that could not be written must not pass for a clean result.
TEST(SeveralFiles, LostOutputIsTrouble) {
    Scratch scratch;
    scratch.write("lexer.krel", fileCases[1].content);
    CheckerRun run = scratch.run({"-q", "lexer.krel"}, "/dev/full");
    EXPECT_EQ(run.err, "vantle-check: standard output: No space left on device\n");
    EXPECT_EQ(run.status, 2);
}

} // namespace
