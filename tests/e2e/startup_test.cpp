#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// A pseudo-terminal keeps the program's standard output line-buffered, so
// each line arrives as it is printed even though the program is killed.
struct Running {
    pid_t pid = -1;
    int terminal = -1;
};

// The program runs in `workDir` with a home folder of its own there, and
// `arguments` after its name.
Running start(const fs::path& workDir, const fs::path& stderrFile,
              std::vector<std::string> arguments = {}) {
    termios raw{};
    cfmakeraw(&raw);
    Running app;
    app.pid = forkpty(&app.terminal, nullptr, &raw, nullptr);
    if (app.pid == 0) {
        if (chdir(workDir.c_str()) != 0 || !freopen(stderrFile.c_str(), "w", stderr)) {
            _exit(126);
        }
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        setenv("HOME", (workDir / "home").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (workDir / "home" / ".config").c_str(), 1);
        std::vector<char*> argv{const_cast<char*>("VantleApp")};
        for (std::string& argument : arguments) {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        execv(VANTLE_APP, argv.data());
        _exit(127);
    }
    return app;
}

// Reads until the time is up, the terminal closes or, when `wanted` is given,
// the text holds it.
std::string readFor(int terminal, std::chrono::milliseconds limit, const std::string& wanted = {}) {
    std::string text;
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (wanted.empty() || text.find(wanted) == std::string::npos) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd ready{terminal, POLLIN, 0};
        if (left <= 0ms || poll(&ready, 1, static_cast<int>(left.count())) <= 0) {
            break;
        }
        char chunk[4096];
        ssize_t n = read(terminal, chunk, sizeof chunk);
        if (n <= 0) {
            break;
        }
        text.append(chunk, static_cast<size_t>(n));
    }
    return text;
}

std::string readWhole(const fs::path& path) {
    std::string text;
    if (FILE* file = fopen(path.c_str(), "r")) {
        char chunk[4096];
        for (size_t n; (n = fread(chunk, 1, sizeof chunk, file)) > 0;) {
            text.append(chunk, n);
        }
        fclose(file);
    }
    return text;
}

} // namespace

// At start the program opens its memorybase, which loads the empty path, and
// then waits in its event loop until it is stopped.
TEST(VantleApp, ReportsTheStartUpLoadAndKeepsRunning) {
    fs::path work = fs::temp_directory_path() / ("vantle-e2e-" + std::to_string(getpid()));
    fs::remove_all(work);
    fs::create_directories(work);
    fs::copy(VANTLE_MEMORYBASE_DIR, work / "memorybase", fs::copy_options::recursive);
    fs::path errors = work / "stderr.txt";

    Running app = start(work, errors);
    ASSERT_GT(app.pid, 0);
    const std::string startLine = "Could not open the file: \n";
    std::string out = readFor(app.terminal, 60s, startLine);
    // Still running a moment later: the event loop is up.
    std::string more = readFor(app.terminal, 1s);
    int status = 0;
    pid_t exited = waitpid(app.pid, &status, WNOHANG);

    kill(app.pid, SIGTERM);
    if (exited == 0) {
        waitpid(app.pid, &status, 0);
    }
    close(app.terminal);

    EXPECT_EQ(exited, 0) << "the program ended on its own; stderr:\n" << readWhole(errors);
    EXPECT_EQ(out, startLine) << "stderr:\n" << readWhole(errors);
    EXPECT_EQ(more, "");
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
    // Nothing is written at start, neither beside the memorybase nor in it,
    // nor a settings file.
    EXPECT_FALSE(fs::exists(work / "generated.krel"));
    EXPECT_FALSE(fs::exists(work / "home" / ".config" / "vantle" / "vantle.conf"));
    EXPECT_EQ(
        std::distance(fs::directory_iterator(work / "memorybase"), fs::directory_iterator()),
        std::distance(fs::directory_iterator(VANTLE_MEMORYBASE_DIR), fs::directory_iterator()));
    fs::remove_all(work);
}

// A folder after the toolkit's own options opens as the memorybase, and the
// next start opens it again: it is kept in the settings file.
TEST(VantleApp, OpensTheFolderItIsGiven) {
    fs::path work = fs::temp_directory_path() / ("vantle-e2e-given-" + std::to_string(getpid()));
    fs::remove_all(work);
    fs::create_directories(work / "notes");
    fs::path errors = work / "stderr.txt";

    Running app = start(work, errors, {"-style", "Fusion", (work / "notes").string()});
    ASSERT_GT(app.pid, 0);
    const std::string startLine = "Could not open the file: \n";
    std::string out = readFor(app.terminal, 60s, startLine);
    kill(app.pid, SIGTERM);
    int status = 0;
    waitpid(app.pid, &status, 0);
    close(app.terminal);

    EXPECT_EQ(out, startLine) << "stderr:\n" << readWhole(errors);
    std::string settings = readWhole(work / "home" / ".config" / "vantle" / "vantle.conf");
    EXPECT_NE(settings.find("memorybase=" + (work / "notes").string() + "\n"), std::string::npos)
        << settings;
    fs::remove_all(work);
}
