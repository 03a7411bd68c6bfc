// vantle-optimize run as a shell runs it, on memorybases of a simulated
// learner's reviews: a dry run, a fit kept, a retention, too few reviews, a
// folder it may not write, and usage errors.
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "scratchFolder.h"
#include "simulatedLearner.h"

namespace fs = std::filesystem;

namespace {

// The status stays -1 if the program cannot start or is ended by a signal, which no test takes for
// a result.
struct OptimizeRun {
    std::string out;
    std::string err;
    int status = -1;
};

// Names the parameters file that the program writes, so it must agree with `parametersFile` below.
constexpr char device[] = "0123456789abcdef";

// Standard output and error go to files beside the memorybase; the device
// id is read from the scratch folder, never the user's own.
OptimizeRun runOptimize(const ScratchFolder& scratch, std::vector<std::string> arguments) {
    scratch.write("config/vantle/device", std::string(device) + "\n");
    const fs::path out = scratch / "stdout";
    const fs::path err = scratch / "stderr";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // Truncated on opening, because several tests run the program twice in one folder and a
    // shorter second output must not keep the tail of the first.
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addchdir_np(&actions, scratch.path().c_str());
    std::vector<char*> argv{const_cast<char*>(VANTLE_OPTIMIZE)};
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    // This list replaces the environment instead of adding to it, so the result does not depend on
    // the time zone or settings of whoever runs the tests. HOME and the configuration folder both
    // point into the scratch folder.
    std::vector<std::string> environment = {"TZ=UTC0", "HOME=" + (scratch / "home").string(),
                                            "XDG_CONFIG_HOME=" + (scratch / "config").string()};
    // Sanitizer options must be handed on by name, since the program inherits nothing; otherwise a
    // sanitizer build would run it with default settings.
    if (const char* asan = std::getenv("ASAN_OPTIONS")) {
        environment.push_back(std::string("ASAN_OPTIONS=") + asan);
    }
    if (const char* lsan = std::getenv("LSAN_OPTIONS")) {
        environment.push_back(std::string("LSAN_OPTIONS=") + lsan);
    }
    std::vector<char*> envp;
    // Pointers are taken only now that the list is complete: a later push_back could move the
    // strings and leave the pointers dangling.
    for (std::string& variable : environment) {
        envp.push_back(variable.data());
    }
    envp.push_back(nullptr);
    OptimizeRun run;
    pid_t pid = -1;
    const int spawned =
        posix_spawn(&pid, VANTLE_OPTIMIZE, &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        ADD_FAILURE() << "cannot start " << VANTLE_OPTIMIZE << ": " << std::strerror(spawned);
        return run;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = scratch.read("stdout");
    run.err = scratch.read("stderr");
    return run;
}

// Splits at line feeds and leaves out whatever follows the last one: "a\nb" gives only "a". A last
// line without its line feed is therefore missing from the result, which the size checks in the
// tests would show.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> all;
    size_t from = 0;
    for (size_t at; (at = text.find('\n', from)) != std::string::npos; from = at + 1) {
        all.push_back(text.substr(from, at - from));
    }
    return all;
}

const char parametersFile[] = "mb/.vantle/parameters/0123456789abcdef.tsv";

class VantleOptimize : public testing::Test {
  protected:
    // Simulates 40 questions with 8 reviews each. The log carries another device's id than the one
    // running, so the fit has to use reviews from all logs, not just its own.
    void SetUp() override {
        scratch.write("mb/q.krel", "- Capital of France? >\n\t- Paris\n");
        SimulatedLearner learner;
        learner.questions = 40;
        learner.reviewsPerQuestion = 8;
        scratch.write("mb/.vantle/reviews/1111111111111111.tsv", logText(simulateReviews(learner)));
    }
    ScratchFolder scratch;
};

TEST_F(VantleOptimize, DryRunShowsTheFitAndKeepsNothing) {
    const OptimizeRun run = runOptimize(scratch, {"--dry-run", "--now", "2026-01-01T00:00:00Z", "mb"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const std::vector<std::string> out = lines(run.out);
    // Must hold before the lines are indexed; an EXPECT would go on and read past the end of the
    // vector.
    ASSERT_EQ(out.size(), 5u) << run.out;
    EXPECT_TRUE(out[0].ends_with(" scored reviews of 40 questions")) << out[0];
    // Only the leading "0." is compared, as the exact figures depend on the simulated reviews and
    // the fit.
    EXPECT_TRUE(out[1].starts_with("in force: log loss 0.")) << out[1];
    EXPECT_NE(out[1].find(", RMSE(bins) 0."), std::string::npos) << out[1];
    EXPECT_TRUE(out[2].starts_with("fitted: log loss 0.")) << out[2];
    EXPECT_TRUE(out[3].starts_with("parameters: ")) << out[3];
    // 20 commas separate 21 parameters.
    EXPECT_EQ(std::count(out[3].begin(), out[3].end(), ','), 20);
    EXPECT_EQ(out[4], "dry run; nothing changed");
    EXPECT_FALSE(fs::exists(scratch / "mb/.vantle/parameters"));
}

TEST_F(VantleOptimize, KeptFitIsOneRecordThatTheNextRunStartsFrom) {
    const OptimizeRun run = runOptimize(scratch, {"mb"});
    EXPECT_EQ(run.status, 0) << run.err;
    ASSERT_FALSE(lines(run.out).empty());
    EXPECT_EQ(lines(run.out).back(), "kept the fitted parameters");
    const std::vector<std::string> file = lines(scratch.read(parametersFile));
    // The header and one record: the fit is written once, in this device's own file.
    ASSERT_EQ(file.size(), 2u);
    EXPECT_EQ(file[0], "# vantle parameters 1");
    const std::string w = lines(run.out)[3].substr(std::strlen("parameters: "));
    // The record must hold the same numbers as the "parameters: " line of the output. No retention
    // was given, so 0.90 stands beside them.
    EXPECT_NE(file[1].find("\t0.90\t" + w + "\t"), std::string::npos) << file[1];

    // The next run starts from what was kept: the figures in force now are
    // those it fitted.
    const OptimizeRun again = runOptimize(scratch, {"--dry-run", "mb"});
    EXPECT_EQ(again.status, 0) << again.err;
    ASSERT_GE(lines(again.out).size(), 2u);
    // Swaps the leading word and compares the rest, so "fitted: log loss ..." of the first run
    // must equal "in force: log loss ..." of the second to the last digit printed.
    EXPECT_EQ(lines(again.out)[1], "in force" + lines(run.out)[2].substr(std::strlen("fitted")));
}

TEST_F(VantleOptimize, RetentionIsKeptWithTheParametersInForce) {
    const OptimizeRun run = runOptimize(scratch, {"--retention", "0.85", "mb"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "retention 0.85 from now on\n");
    const std::vector<std::string> file = lines(scratch.read(parametersFile));
    ASSERT_EQ(file.size(), 2u);
    // Nothing has been fitted in this folder, so the parameters written beside 0.85 are those the
    // program starts with.
    EXPECT_NE(file[1].find("\t0.85\t0.212,1.2931,2.3065,"), std::string::npos) << file[1];
    EXPECT_TRUE(file[1].ends_with("\t0\t-\t-")) << file[1];

    // Still two lines afterwards: a dry run with a retention must not append a record either.
    const OptimizeRun dry = runOptimize(scratch, {"--retention", "0.8", "--dry-run", "mb"});
    EXPECT_EQ(dry.out, "dry run; nothing changed\n");
    EXPECT_EQ(lines(scratch.read(parametersFile)).size(), 2u);
}

TEST_F(VantleOptimize, TooFewScoredReviewsFitNothing) {
    // Replaces the log from SetUp, which has the same name. Two reviews of one question give one
    // scored review, far below the 8 needed.
    scratch.write("mb/.vantle/reviews/1111111111111111.tsv",
                  "# vantle reviews 1\n"
                  "2024-03-01T10:00:00.000Z\t8da7399aaa1561e5\t3\t1500\tq.krel\n"
                  "2024-03-05T10:00:00.000Z\t8da7399aaa1561e5\t3\t2000\tq.krel\n");
    const OptimizeRun run = runOptimize(scratch, {"mb"});
    // Too few reviews are an ordinary outcome, not a failure, so the status stays 0 and no
    // parameters folder is made.
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "1 scored reviews of 1 questions\n"
                       "too few scored reviews to fit (8 needed); nothing changed\n");
    EXPECT_FALSE(fs::exists(scratch / "mb/.vantle/parameters"));
}

TEST_F(VantleOptimize, WhatCannotBeKeptIsSaidAndCounts) {
    // Something in the parameters folder's place, and a broken line in a
    // parameters file of another device.
    scratch.write("mb/.vantle/parameters", "not a folder");
    const OptimizeRun run = runOptimize(scratch, {"--retention", "0.95", "mb"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    // The same message is expected twice, and the retention is not announced on standard output
    // because it was not kept.
    EXPECT_EQ(run.err, "vantle-optimize: .vantle/parameters: not a folder\n"
                       "vantle-optimize: .vantle/parameters: not a folder\n");
    // The plain file has to go first, or no folder of that name could be made for the next write.
    fs::remove(scratch / "mb/.vantle/parameters");
    scratch.write("mb/.vantle/parameters/ffffffffffffffff.tsv", "# vantle parameters 1\nbroken\n");
    const OptimizeRun skipped = runOptimize(scratch, {"--retention", "0.95", "mb"});
    // A broken line in another device's file is reported but does not stop the new retention from
    // being kept, so the status is 0.
    EXPECT_EQ(skipped.status, 0);
    EXPECT_EQ(skipped.err, "vantle-optimize: .vantle/parameters/ffffffffffffffff.tsv: 1 line "
                           "skipped\n");
}

TEST_F(VantleOptimize, UsageErrors) {
    // 0.5 is out of range, while 0.905 lies between values accepted above and fails for its third
    // decimal. The empty case gives no memorybase and the last gives two.
    const std::vector<std::vector<std::string>> cases = {
        {"--retention", "0.5", "mb"},
        {"--retention", "0.905", "mb"},
        {"--now", "yesterday", "mb"},
        {"--fast", "mb"},
        {},
        {"mb", "other"},
    };
    for (const std::vector<std::string>& arguments : cases) {
        const OptimizeRun run = runOptimize(scratch, arguments);
        EXPECT_EQ(run.status, 2) << run.err;
        // Only the end is compared, so the complaint before the usage text may differ from case to
        // case.
        EXPECT_TRUE(run.err.ends_with(
            "usage: vantle-optimize [--now TIME] [--dry-run] [--retention R] MEMORYBASE\n"))
            << run.err;
    }
}

} // namespace
