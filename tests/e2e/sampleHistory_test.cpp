// vantle-sample-history, the program of its own that scripts/sample-history.sh
// runs: it gives a copy of a memorybase a year of reviews that vantle-due then
// reads whole, and the same year for the same time.
#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "scratchFolder.h"

namespace fs = std::filesystem;

namespace {

struct ProgramRun {
    std::string out;
    std::string err;
    int status = -1;
};

ProgramRun run(const ScratchFolder& scratch, const char* program,
               std::vector<std::string> arguments) {
    const fs::path out = scratch / "stdout";
    const fs::path err = scratch / "stderr";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char*> argv{const_cast<char*>(program)};
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    ProgramRun result;
    pid_t pid = -1;
    if (posix_spawn(&pid, program, &actions, nullptr, argv.data(), environ) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        ADD_FAILURE() << "cannot start " << program;
        return result;
    }
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    waitpid(pid, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = scratch.read("stdout");
    result.err = scratch.read("stderr");
    return result;
}

// A copy of the shipped memorybase in `folder`, given its sample year.
std::string sampleLog(const ScratchFolder& scratch, const std::string& folder) {
    const fs::path copy = scratch / folder;
    fs::copy(VANTLE_MEMORYBASE_DIR, copy, fs::copy_options::recursive);
    ProgramRun made = run(scratch, VANTLE_SAMPLE, {copy.native(), "--now", "2026-03-01T12:00:00Z"});
    EXPECT_EQ(made.status, 0) << made.err;
    EXPECT_NE(made.out.find(" reviews of "), std::string::npos) << made.out;
    const fs::path logs = copy / ".vantle/reviews";
    std::string log;
    for (const auto& entry : fs::directory_iterator(logs)) {
        log += scratch.read(entry.path());
    }
    return log;
}

} // namespace

TEST(SampleHistory, WritesAYearThatTheLogsReadersTakeWhole) {
    ScratchFolder scratch;
    const std::string log = sampleLog(scratch, "one");
    ASSERT_TRUE(log.starts_with("# vantle reviews 1\n")) << log.substr(0, 80);
    EXPECT_GT(std::count(log.begin(), log.end(), '\n'), 100);

    ProgramRun due =
        run(scratch, VANTLE_DUE, {"--now", "2026-03-01T12:00:00Z", (scratch / "one").native()});
    // Only the shipped file that is broken on purpose is skipped; no log line is refused.
    EXPECT_EQ(due.err.find(".vantle"), std::string::npos) << due.err;
    EXPECT_EQ(due.err.find("log"), std::string::npos) << due.err;
    EXPECT_NE(due.out, "") << due.err;
    // The same time, the same year.
    EXPECT_EQ(sampleLog(scratch, "two"), log);
}
