#include <gtest/gtest.h>

#include "checkerRun.h"

namespace {

constexpr const char* usage = "usage: vantle-check [-q] [-w] [--werror] PATH...\n";

struct UsageCase {
    const char* name;
    std::vector<std::string> arguments;
    const char* complaint;
};

void PrintTo(const UsageCase& c, std::ostream* os) {
    *os << c.name;
}

const UsageCase usageCases[] = {
    {"NoPath", {}, "no PATH given"},
    {"OnlyQuiet", {"-q"}, "no PATH given"},
    {"UnknownOption", {"-x", "a.krel"}, "-x: unknown option"},
    {"UnknownLongOption", {"a.krel", "--fast"}, "--fast: unknown option"},
    {"ZeroThreads", {"-j", "0", "a.krel"}, "-j 0: not a thread count from 1 to 1024"},
    {"ThreadsNotANumber", {"-j4x", "a.krel"}, "-j 4x: not a thread count from 1 to 1024"},
    {"ThreadsMissing", {"a.krel", "-j"}, "-j: needs a thread count"},
    {"ThreadsOverLimit", {"-j", "1025", "a.krel"}, "-j 1025: not a thread count from 1 to 1024"},
    // A known long option given a value is named as typed, not by its letter.
    {"HelpWithValue", {"--help=x", "a.krel"}, "--help=x: unknown option"},
    {"HelpAbbreviatedWithValue", {"--he=1", "a.krel"}, "--he=1: unknown option"},
};

class WrongUsage : public testing::TestWithParam<UsageCase> {};

// Nothing is checked: the status is 2 and standard output stays empty.
TEST_P(WrongUsage, SaysWhatIsWrongAndChecksNothing) {
    const UsageCase& c = GetParam();
    Scratch scratch;
    scratch.write("a.krel", "- a ] b >\n");
    CheckerRun run = scratch.run(c.arguments);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, std::string("vantle-check: ") + c.complaint + "\n" + usage);
    EXPECT_EQ(run.status, 2);
}

INSTANTIATE_TEST_SUITE_P(Checker, WrongUsage, testing::ValuesIn(usageCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Usage, HelpGoesToStandardOutput) {
    Scratch scratch;
    CheckerRun run = scratch.run({"--help"});
    EXPECT_TRUE(run.out.starts_with(usage)) << run.out;
    EXPECT_NE(run.out.find("-j N"), std::string::npos);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
}

// The most threads the help promises are taken; with fewer files than
// threads the check is the same.
TEST(Usage, AcceptsTheLargestThreadCount) {
    Scratch scratch;
    scratch.write("a.krel", "- a ] b >\n");
    CheckerRun run = scratch.run({"-j", "1024", "a.krel"});
    EXPECT_EQ(run.out, unopenedCooldownAt("a.krel:1:5"));
    EXPECT_EQ(run.err, "1 file, 0 questions, 1 with errors\n");
    EXPECT_EQ(run.status, 1);
}

// After "--" every argument is a path, even one that looks like an option;
// "-" is a path too (a file of that name), not standard input.
TEST(Usage, DoubleDashEndsTheOptions) {
    Scratch scratch;
    scratch.write("-q", "- a ] b >\n");
    scratch.write("-", "- q >\n\t- a\n");
    CheckerRun run = scratch.run({"--", "-q", "-"});
    EXPECT_EQ(run.out, unopenedCooldownAt("-q:1:5"));
    EXPECT_EQ(run.err, "2 files, 1 question, 1 with errors\n");
    EXPECT_EQ(run.status, 1);
}

} // namespace
