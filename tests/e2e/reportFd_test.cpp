#include <fcntl.h>
#include <gtest/gtest.h>
#include <ostream>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

struct ProbeRun {
    std::string report; // what arrived on descriptor 3
    int status = -1;
};

// Runs the bare-window probe offscreen with a pipe on descriptor 3, the
// report variable set to `named` (or absent when empty), and gathers what it
// writes there.
ProbeRun runBareWindow(const std::string& named) {
    int ends[2];
    // Close-on-exec: the probe keeps only the end it is given, whatever
    // numbers the pipe got.
    if (pipe2(ends, O_CLOEXEC) != 0) {
        return {};
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], 3);
    std::vector<std::string> variables{"QT_QPA_PLATFORM=offscreen"};
    if (!named.empty()) {
        variables.push_back("VANTLE_REPORT_FD=" + named);
    }
    for (char** variable = environ; *variable != nullptr; ++variable) {
        std::string text = *variable;
        if (!text.starts_with("VANTLE_REPORT_FD=") && !text.starts_with("QT_QPA_PLATFORM=")) {
            variables.push_back(text);
        }
    }
    std::vector<char*> environment;
    for (std::string& variable : variables) {
        environment.push_back(variable.data());
    }
    environment.push_back(nullptr);
    char* argv[] = {const_cast<char*>(BARE_WINDOW), nullptr};
    pid_t pid = -1;
    int spawned = posix_spawn(&pid, BARE_WINDOW, &actions, nullptr, argv, environment.data());
    posix_spawn_file_actions_destroy(&actions);
    close(ends[1]);
    ProbeRun run;
    char chunk[64];
    for (ssize_t n; spawned == 0 && (n = read(ends[0], chunk, sizeof chunk)) > 0;) {
        run.report.append(chunk, size_t(n));
    }
    close(ends[0]);
    if (spawned == 0) {
        waitpid(pid, &run.status, 0);
    }
    return run;
}

struct ReportCase {
    const char* name;
    std::string named;    // the value of VANTLE_REPORT_FD; empty for unset
    std::string expected; // what descriptor 3 receives
};

void PrintTo(const ReportCase& c, std::ostream* out) {
    *out << c.name;
}

class FirstPaintReport : public testing::TestWithParam<ReportCase> {};

// A probe writes only to the descriptor its caller names: descriptor 3 may be
// anything else, the X connection under xcb among them.
TEST_P(FirstPaintReport, GoesOnlyToTheNamedDescriptor) {
    const ReportCase& c = GetParam();
    ProbeRun run = runBareWindow(c.named);
    ASSERT_TRUE(WIFEXITED(run.status)) << "status " << run.status;
    EXPECT_EQ(WEXITSTATUS(run.status), 0);
    EXPECT_EQ(run.report, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Probe, FirstPaintReport,
    testing::Values(ReportCase{"named", "3", std::string(1, '\1')}, ReportCase{"unset", "", ""},
                    ReportCase{"another", "4", ""}, ReportCase{"notANumber", "3x", ""}),
    [](const testing::TestParamInfo<ReportCase>& info) { return std::string(info.param.name); });

} // namespace
