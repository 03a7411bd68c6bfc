// vantle-due run as a shell runs it, on a small memorybase with logs of two
// devices, a broken question file, a refused log and a name that needs an escape.
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <vector>

#include "scratchFolder.h"

namespace fs = std::filesystem;

namespace {

// The status stays -1 if the program cannot start or is ended by a signal. No test expects -1, so
// either case fails the comparison.
struct DueRun {
    std::string out;
    std::string err;
    int status = -1;
};

// Standard output and error go to files beside the memorybase.
DueRun runDue(const ScratchFolder& scratch, std::vector<std::string> arguments) {
    const fs::path out = scratch / "stdout";
    const fs::path err = scratch / "stderr";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // The actions run in the order added. From the scratch folder the argument "mb" names the
    // memorybase, and messages show short relative paths instead of a temporary folder's name.
    posix_spawn_file_actions_addchdir_np(&actions, scratch.path().c_str());
    std::vector<char*> argv{const_cast<char*>(VANTLE_DUE)};
    // posix_spawn wants writable char pointers. They point into `arguments`, which is this
    // function's own copy and must stay unchanged until the program has been started.
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    DueRun run;
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, VANTLE_DUE, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number itself and need not set errno, hence strerror of the
    // result.
    if (spawned != 0) {
        ADD_FAILURE() << "cannot start " << VANTLE_DUE << ": " << std::strerror(spawned);
        return run;
    }
    int status = 0;
    // The output files are complete only once the program has ended, so the wait must come before
    // the reads below.
    waitpid(pid, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = scratch.read("stdout");
    run.err = scratch.read("stderr");
    return run;
}

// Keys by xxhsum -H3 of the canonical bytes:
//   8da7399aaa1561e5  A␟Capital of France?␟-Paris
//   1db3e1168155b798  A␟Longest river?␟-Nile
//   f3318f47ddaa8dcc  M␟Pick the prime numbers␟+2␟+3␟-4
//   ef476483f4fb0178  O␟Put in order␟-one␟-two␟-three
class VantleDue : public testing::Test {
  protected:
    // Builds the folder that the expected texts in the tests depend on; changing a question, a
    // date or a file name here changes those texts too. GoogleTest makes a new fixture for each
    // test, so a test may add or remove files freely.
    void SetUp() override {
        // The France question stands twice here and once more in b/c.krel, but --list shows it
        // once, at its first place. The cooldown "[10]" is not part of the key of the river
        // question.
        scratch.write("mb/a.krel", "- Capital of France? >\n\t- Paris\n"
                                   "- [10] Longest river? >\n\t- Nile\n"
                                   "- Capital of France? >\n\t- Paris\n");
        scratch.write("mb/b/c.krel", "- Pick the prime numbers >\n\t+ 2\n\t+ 3\n\t- 4\n"
                                     "- Capital of France? >\n\t- Paris\n");
        scratch.write("mb/broken.krel", "- a ] b >\n");
        scratch.write("mb/empty.krel", "");
        // The tab in the file name must come out as "\t" in the output, where a raw tab would look
        // like a column separator.
        scratch.write("mb/we\tird.krel", "- Put in order >\n\t-^ one\n\t-^ two\n\t-^ three\n");
        // The second review names b/c.krel, yet it counts for the question listed under a.krel:
        // reviews are matched by key, not by file. "garbage" is the one line skipped in this log.
        scratch.write("mb/.vantle/reviews/1111111111111111.tsv",
                      "# vantle reviews 1\n"
                      "2024-03-01T10:00:00.000Z\t8da7399aaa1561e5\t3\t1500\ta.krel\n"
                      "2024-03-05T10:00:00.000Z\t8da7399aaa1561e5\t3\t2000\tb/c.krel\n"
                      "garbage\n");
        // Mixes line ends: CRLF and LF records are both read. The record of 2030 lies after the
        // --now of most tests, so its question is still new there. The last record is cut off in
        // its key and is the one line skipped.
        scratch.write("mb/.vantle/reviews/2222222222222222.tsv",
                      "# vantle reviews 1\r\n"
                      "2024-03-02T10:00:00.000Z\t1db3e1168155b798\t4\t900\ta.krel\r\n"
                      "2024-03-08T10:00:00.000Z\tf3318f47ddaa8dcc\t1\t3000\tb/c.krel\r\n"
                      "2030-01-01T00:00:00.000Z\tef476483f4fb0178\t3\t100\twe\\tird.krel\n"
                      "2024-03-09T10:00:00.000Z\tf3318f");
        // A FIFO without a writer would block a program that simply opened it for reading, so it
        // has to be refused by its type.
        ASSERT_EQ(mkfifo((scratch / "mb/.vantle/reviews/fifo.tsv").c_str(), 0600), 0);
        // The program's own folder holds no question files, whatever lies in it.
        scratch.write("mb/.vantle/stray.krel", "- a ] b >\n");
    }

    ScratchFolder scratch;
};

// The broken question file comes first, then the logs in order of name. LaterEverythingIsDue
// relies on that first place.
const char* const expectedErr =
    "vantle-due: broken.krel: skipped: 1:5: Lexical analysis error: Cannot end identifier if it "
    "is not started\n"
    "vantle-due: .vantle/reviews/1111111111111111.tsv: 1 line skipped\n"
    "vantle-due: .vantle/reviews/2222222222222222.tsv: 1 line skipped\n"
    "vantle-due: .vantle/reviews/fifo.tsv: not a regular file\n";

// a.krel has nothing due or new, so it gets no line but is counted. The 4 files are a.krel,
// b/c.krel, empty.krel and the one with the tab; broken.krel is left out and is what makes the
// status 1.
TEST_F(VantleDue, Summary) {
    const DueRun run = runDue(scratch, {"--now", "2024-03-10T12:00:00Z", "mb"});
    EXPECT_EQ(run.out, "b/c.krel: 1 due, 0 new\n"
                       "we\\tird.krel: 0 due, 1 new\n"
                       "1 due, 1 new in 4 files\n");
    EXPECT_EQ(run.err, expectedErr);
    EXPECT_EQ(run.status, 1);
}

TEST_F(VantleDue, List) {
    const DueRun run = runDue(scratch, {"--list", "--now", "2024-03-10T12:00:00Z", "mb"});
    EXPECT_EQ(run.out, "a.krel\t1\t8da7399aaa1561e5\t2024-03-21\t16.1773\t2.1112\t2\n"
                       "a.krel\t2\t1db3e1168155b798\t2024-03-12\t8.2956\t1.0000\t1\n"
                       "b/c.krel\t1\tf3318f47ddaa8dcc\t2024-03-09\t0.2120\t6.4133\t1\n"
                       "we\\tird.krel\t1\tef476483f4fb0178\tnew\t-\t-\t0\n");
    EXPECT_EQ(run.err, expectedErr);
    EXPECT_EQ(run.status, 1);
}

// Later, the future record counts and the cooldown of ten days has passed.
// Skipped lines and a refused log are reported but leave the status alone.
TEST_F(VantleDue, LaterEverythingIsDue) {
    fs::remove(scratch / "mb/broken.krel");
    const DueRun run = runDue(scratch, {"mb", "--now", "2031-01-01T00:00:00Z"});
    EXPECT_EQ(run.out, "a.krel: 2 due, 0 new\n"
                       "b/c.krel: 1 due, 0 new\n"
                       "we\\tird.krel: 1 due, 0 new\n"
                       "4 due, 0 new in 4 files\n");
    // The same lines but the broken file's, which is gone.
    const std::string err = expectedErr;
    // Cuts off everything up to and including the first line feed, which is the line of
    // broken.krel.
    EXPECT_EQ(run.err, err.substr(err.find('\n') + 1));
    EXPECT_EQ(run.status, 0);
}

// A desired retention of 0.80 from 4 March on: the reviews after it get its
// longer intervals, those before keep theirs; its broken line is reported.
TEST_F(VantleDue, ListFollowsTheRetentionInForce) {
    // The first record holds 21 comma-separated numbers, split over several literals that must
    // join without a gap. The first and fourth, 0.212 and 8.2956, return in the list below as the
    // fifth column of questions reviewed once with grade 1 and grade 4.
    scratch.write("mb/.vantle/parameters/1111111111111111.tsv",
                  "# vantle parameters 1\n"
                  "2024-03-04T00:00:00.000Z\t0.80\t0.212,1.2931,2.3065,8.2956,6.4133,0.8334,"
                  "3.0194,0.001,1.8722,0.1666,0.796,1.4835,0.0614,0.2629,1.6483,0.6014,1.8729,"
                  "0.5425,0.0912,0.0658,0.1542\t0\t-\t-\n"
                  "2024-03-05T00:00:00.000Z\t0.5\tbroken\t0\t-\t-\n");
    const DueRun run = runDue(scratch, {"--list", "--now", "2024-03-10T12:00:00Z", "mb"});
    // Only the first question moves: its review of 5 March now gives 54 days instead of 16, hence
    // 28 April. The river question was reviewed on 2 March, before the change. The one in b/c.krel
    // was reviewed after it, but its interval still comes to one day.
    EXPECT_EQ(run.out, "a.krel\t1\t8da7399aaa1561e5\t2024-04-28\t16.1773\t2.1112\t2\n"
                       "a.krel\t2\t1db3e1168155b798\t2024-03-12\t8.2956\t1.0000\t1\n"
                       "b/c.krel\t1\tf3318f47ddaa8dcc\t2024-03-09\t0.2120\t6.4133\t1\n"
                       "we\\tird.krel\t1\tef476483f4fb0178\tnew\t-\t-\t0\n");
    EXPECT_EQ(run.err, std::string(expectedErr) +
                           "vantle-due: .vantle/parameters/1111111111111111.tsv: 1 line skipped\n");
    EXPECT_EQ(run.status, 1);
}

TEST_F(VantleDue, TheFilesReadAreCounted) {
    // Covers none, one and several files, since "file" takes its plural for 0 and 2 but not for 1.
    const std::pair<std::vector<const char*>, const char*> cases[] = {
        {{}, "0 due, 0 new in 0 files\n"},
        {{"only.krel"}, "only.krel: 0 due, 1 new\n0 due, 1 new in 1 file\n"},
        {{"one.krel", "two.krel"},
         "one.krel: 0 due, 1 new\ntwo.krel: 0 due, 1 new\n0 due, 2 new in 2 files\n"},
    };
    for (const auto& [files, out] : cases) {
        ScratchFolder other;
        // Made by hand because the first case writes no file; without the folder the program would
        // report a missing memorybase instead of 0 files.
        fs::create_directory(other / "mb");
        for (const char* file : files) {
            // The file name goes into the question so that the two have different keys; equal
            // questions would be counted once.
            other.write(fs::path("mb") / file, std::string("- q of ") + file + " >\n\t- a\n");
        }
        const DueRun run = runDue(other, {"mb"});
        EXPECT_EQ(run.out, out);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.status, 0);
    }
}

TEST_F(VantleDue, HelpNamesTheOptions) {
    const DueRun run = runDue(scratch, {"--help"});
    EXPECT_TRUE(run.out.starts_with("usage: vantle-due [--now TIME] [--list] MEMORYBASE\n"));
    EXPECT_NE(run.out.find("--now TIME"), std::string::npos);
    EXPECT_NE(run.out.find("--list"), std::string::npos);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
}

TEST_F(VantleDue, UsageErrorsAndAnUnreadableMemorybase) {
    const std::string usage = "usage: vantle-due [--now TIME] [--list] MEMORYBASE\n";
    // The usage text follows only when the command line itself is wrong, not when the folder is
    // missing or is a file. 30 February has the right form but is no date, so it is refused like a
    // malformed time.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{}, "vantle-due: no MEMORYBASE given\n" + usage},
        {{"mb", "other"}, "vantle-due: other: one MEMORYBASE only\n" + usage},
        {{"--now", "2024-03-10", "mb"},
         "vantle-due: --now 2024-03-10: not a time YYYY-MM-DDTHH:MM:SSZ\n" + usage},
        {{"--now", "2024-02-30T00:00:00Z", "mb"},
         "vantle-due: --now 2024-02-30T00:00:00Z: not a time YYYY-MM-DDTHH:MM:SSZ\n" + usage},
        {{"mb", "--now"}, "vantle-due: --now: needs a TIME\n" + usage},
        {{"--soon", "mb"}, "vantle-due: --soon: unknown option\n" + usage},
        {{"missing"}, "vantle-due: missing: No such file or directory\n"},
        {{"mb/a.krel"}, "vantle-due: mb/a.krel: not a folder\n"},
    };
    for (const auto& [arguments, err] : cases) {
        const DueRun run = runDue(scratch, arguments);
        EXPECT_EQ(run.out, "") << err;
        EXPECT_EQ(run.err, err);
        // Status 2 means nothing was done, unlike the 1 for a memorybase read with a broken file
        // in it.
        EXPECT_EQ(run.status, 2) << err;
    }
}

} // namespace
