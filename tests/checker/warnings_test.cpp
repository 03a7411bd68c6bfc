/*
 * Runs vantle-check on small question files and compares standard output, the summary on standard
 * error and the exit status, here for files that parse but are probably not read as meant. A table
 * drives one parameterised test: each case is written as m.krel into its own scratch folder, then
 * checked with the case's arguments. The plain tests after it cover several files in one run and
 * the help text. Warnings alone leave the status at 0; an error, or a warning under --werror,
 * makes it 1.
 */
#include <gtest/gtest.h>

#include "checkerRun.h"

namespace {

constexpr const char* misread = "hello\n- q >\n  - a\n- [2,5] r >\n  - b\n";
constexpr const char* misreadLines =
    "m.krel:1:1: warning: the first line is not a date and time like 03.04.2024 18\\:30, but it "
    "is read as the time of the last training\n"
    "m.krel:4:3: warning: the cooldown '2,5' is read as 2\n";
constexpr const char* clean = "- q >\n  - a\n";

struct WarningCase {
    const char* name;
    std::vector<std::string> arguments;
    const char* content; // of m.krel
    // A std::string, not a literal, because some cases join their text with the lines from
    // unopenedCooldownAt.
    std::string out;
    const char* summary;
    int status;
};

void PrintTo(const WarningCase& c, std::ostream* os) {
    *os << c.name;
}

// Columns count bytes from 1: in "  - caf\xff" the dash is column 3 and the bad byte column 8.
// Under --werror a file with warnings counts as one with errors, yet its questions are still
// counted.
const WarningCase warningCases[] = {
    {"WarningsAlonePass",
     {"m.krel"},
     misread,
     misreadLines,
     "1 file, 2 questions, 0 with errors, 2 warnings\n",
     0},
    {"OneWarning",
     {"m.krel"},
     "- [3 days] r >\n  - b\n",
     "m.krel:1:3: warning: the cooldown '3 days' is read as 3\n",
     "1 file, 1 question, 0 with errors, 1 warning\n",
     0},
    {"HeadingWithoutColon",
     {"m.krel"},
     "- Sort >\n  - A:\n    - x\n  - B\n    - y\n",
     "m.krel:4:3: warning: 'B' is read as an element of the group 'A'; is its ':' missing?\n",
     "1 file, 1 question, 0 with errors, 1 warning\n",
     0},
    // Before and after the error, each in its place; the note right after the error.
    {"AroundTheError",
     {"m.krel"},
     "- [2,5] r >\n  - b\n- q ]\n  - caf\xff\n",
     "m.krel:1:3: warning: the cooldown '2,5' is read as 2\n" + unopenedCooldownAt("m.krel:3:5") +
         "m.krel:4:8: warning: not valid UTF-8 here; the text is shown with replacement "
         "characters\n",
     "1 file, 0 questions, 1 with errors, 2 warnings\n",
     1},
    {"NoteSaysHowToMend",
     {"m.krel"},
     "- q > - a: b\n",
     "m.krel:1:10: error: Parsing error: Invalid token sequence: Match group end cannot precede "
     "Text fragment\n"
     "m.krel:1:10: note: a ':' ends a group heading; to write a colon in text, put a backslash "
     "before it: '\\:'\n",
     "1 file, 0 questions, 1 with errors\n",
     1},
    {"HiddenWarnings", {"-w", "m.krel"}, misread, "", "1 file, 2 questions, 0 with errors\n", 0},
    {"HiddenWarningsKeepTheNote",
     {"-w", "m.krel"},
     "- q ]\n",
     unopenedCooldownAt("m.krel:1:5"),
     "1 file, 0 questions, 1 with errors\n",
     1},
    {"WarningsAsErrors",
     {"--werror", "m.krel"},
     misread,
     misreadLines,
     "1 file, 2 questions, 1 with errors, 2 warnings\n",
     1},
    {"WarningsAsErrorsOnACleanFile",
     {"--werror", "m.krel"},
     clean,
     "",
     "1 file, 1 question, 0 with errors\n",
     0},
    // Hidden warnings are none to count.
    {"HiddenWarningsAsErrors",
     {"-w", "--werror", "m.krel"},
     misread,
     "",
     "1 file, 2 questions, 0 with errors\n",
     0},
};

// The table's tests register as "Checker/Warnings", so the plain tests below can use the suite
// name Warnings without a clash.
class Warnings : public testing::TestWithParam<WarningCase> {};

TEST_P(Warnings, ShowInOrderOfPositionAndCountAsAsked) {
    const WarningCase& c = GetParam();
    Scratch scratch;
    scratch.write("m.krel", c.content);
    CheckerRun run = scratch.run(c.arguments);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, c.summary);
    EXPECT_EQ(run.status, c.status);
}

// GoogleTest builds test names from `name`, so each must be unique and hold only letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Checker, Warnings, testing::ValuesIn(warningCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Warnings of several files, each file's lines together, in the order given.
TEST(Warnings, OfSeveralFilesAreCountedTogether) {
    Scratch scratch;
    scratch.write("m.krel", misread);
    scratch.write("c.krel", clean);
    scratch.write("n.krel", "- [1x] q >\n  - a\n");
    CheckerRun run = scratch.run({"m.krel", "c.krel", "n.krel"});
    EXPECT_EQ(run.out,
              std::string(misreadLines) + "n.krel:1:3: warning: the cooldown '1x' is read as 1\n");
    // The sums are 2 + 1 + 1 questions and 2 + 0 + 1 warnings.
    EXPECT_EQ(run.err, "3 files, 4 questions, 0 with errors, 3 warnings\n");
    EXPECT_EQ(run.status, 0);
}

TEST(Warnings, HelpSaysHowTheyShow) {
    Scratch scratch;
    CheckerRun run = scratch.run({"--help"});
    // The spaces around the options match their own entries in the help; the usage line writes
    // them in brackets, as "[-w]".
    for (const char* said : {"PATH:ROW:COLUMN: warning: MESSAGE", "PATH:ROW:COLUMN: note: HINT",
                             "  -w ", "  --werror "}) {
        EXPECT_NE(run.out.find(said), std::string::npos) << said;
    }
}

} // namespace
