#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "checkerRun.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* broken = "- a ] b >\n";
const std::string brokenLine = unopenedCooldownAt("after.krel:1:5");

struct UnreadableCase {
    const char* name;
    const char* path;
    const char* reason;
};

void PrintTo(const UnreadableCase& c, std::ostream* os) {
    *os << c.name;
}

// Each `path` is made by makeUnreadable; none of them may be read, a FIFO
// above all, which would block a reader that waits for a writer.
const UnreadableCase unreadableCases[] = {
    {"Missing", "missing.krel", "No such file or directory"},
    {"Fifo", "fifo.krel", "not a regular file"},
    {"Device", "/dev/null", "not a regular file"},
    {"JustOverLimit", "huge.krel", "larger than 64 MiB"},
    {"DanglingLink", "dangling.krel", "No such file or directory"},
};

void makeUnreadable(const Scratch& scratch) {
    ASSERT_EQ(mkfifo((scratch.work / "fifo.krel").c_str(), 0600), 0);
    // Sparse: no disk space, and the size alone decides.
    scratch.write("huge.krel", "");
    fs::resize_file(scratch.work / "huge.krel", (uintmax_t(64) << 20) + 1);
    fs::create_symlink(scratch.work / "gone.krel", scratch.work / "dangling.krel");
}

class UnreadablePath : public testing::TestWithParam<UnreadableCase> {};

// Reported on standard error with status 2, and the other paths still checked.
TEST_P(UnreadablePath, IsReportedAndTheRestChecked) {
    const UnreadableCase& c = GetParam();
    Scratch scratch;
    makeUnreadable(scratch);
    scratch.write("after.krel", broken);

    CheckerRun run = scratch.run({c.path, "after.krel"});
    EXPECT_EQ(run.out, brokenLine);
    EXPECT_EQ(run.err, std::string("vantle-check: ") + c.path + ": " + c.reason +
                           "\n1 file, 0 questions, 1 with errors\n");
    EXPECT_EQ(run.status, 2);
}

INSTANTIATE_TEST_SUITE_P(Checker, UnreadablePath, testing::ValuesIn(unreadableCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Inside a directory the same files are reported in their sorted place.
TEST(UnreadableInDirectory, IsReportedInItsPlace) {
    Scratch scratch;
    makeUnreadable(scratch);
    scratch.write("after.krel", broken);
    scratch.write("zz/good.krel", "- q >\n\t- a\n");

    CheckerRun run = scratch.run({"."});
    EXPECT_EQ(run.out, unopenedCooldownAt("./after.krel:1:5"));
    EXPECT_EQ(run.err, "vantle-check: ./dangling.krel: No such file or directory\n"
                       "vantle-check: ./fifo.krel: not a regular file\n"
                       "vantle-check: ./huge.krel: larger than 64 MiB\n"
                       "2 files, 1 question, 1 with errors\n");
    EXPECT_EQ(run.status, 2);
}

// Exactly the limit is still a question file (of NUL bytes here, so an error).
TEST(UnreadableInDirectory, ReadsAFileOfExactlyTheLimit) {
    Scratch scratch;
    scratch.write("limit.krel", "");
    fs::resize_file(scratch.work / "limit.krel", uintmax_t(64) << 20);

    CheckerRun run = scratch.run({"-q", "limit.krel"});
    EXPECT_EQ(run.err, "");
    EXPECT_NE(run.status, 2);
}

TEST(UnreadableInDirectory, ReportsASubdirectoryItCannotOpen) {
    if (geteuid() == 0) {
        GTEST_SKIP() << "root may open any directory";
    }
    Scratch scratch;
    scratch.write("notes/closed/a.krel", broken);
    scratch.write("notes/open.krel", broken);
    fs::permissions(scratch.work / "notes" / "closed", fs::perms::none);

    CheckerRun run = scratch.run({"-q", "notes"});
    fs::permissions(scratch.work / "notes" / "closed", fs::perms::owner_all);
    EXPECT_EQ(run.err, "vantle-check: notes/closed: Permission denied\n");
    EXPECT_EQ(run.status, 2);
}

} // namespace
