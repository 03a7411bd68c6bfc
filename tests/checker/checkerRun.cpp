/*
 * Runs the real vantle-check executable for the tests, in a temporary folder that lasts as long as
 * its Scratch. Tests write their files below work, and run starts the program there, waits for it
 * and reads its output back. Captured output lies beside work in root, and a later run overwrites
 * it.
 */
#include "checkerRun.h"

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>

namespace fs = std::filesystem;

namespace {

std::string readWhole(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

} // namespace

Scratch::Scratch() {
    std::string pattern = (fs::temp_directory_path() / "vantle-check-test-XXXXXX").string();
    // mkdtemp replaces the X's in place, so pattern holds the real name afterwards.
    if (mkdtemp(pattern.data()) == nullptr) {
        ADD_FAILURE() << "mkdtemp failed for " << pattern;
    }
    root = pattern;
    work = root / "work";
    fs::create_directory(work);
}

Scratch::~Scratch() {
    // The overload with an error code keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    fs::remove_all(root, ignored);
}

void Scratch::write(const fs::path& relative, std::string_view content) const {
    fs::path path = work / relative;
    fs::create_directories(path.parent_path());
    // The temporary stream closes at the end of the statement, so the content is written out
    // before a run can look for it.
    std::ofstream(path, std::ios::binary).write(content.data(), std::streamsize(content.size()));
}

// The two streams go to files outside `work`, so neither can fill a pipe and
// stall the program, and neither is among the files it searches.
CheckerRun Scratch::run(const std::vector<std::string>& arguments, const fs::path& outputTo) const {
    fs::path outFile = outputTo.empty() ? root / "stdout" : outputTo, errFile = root / "stderr";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    // File actions happen in order: coming after the opens, this leaves a relative outputTo to be
    // resolved against the test's own directory.
    posix_spawn_file_actions_addchdir_np(&actions, work.c_str());
    std::vector<char*> argv{const_cast<char*>(VANTLE_CHECK)};
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    pid_t pid = -1;
    CheckerRun result;
    int spawned = posix_spawn(&pid, VANTLE_CHECK, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        // posix_spawn returns the error number instead of setting errno.
        ADD_FAILURE() << "cannot start " << VANTLE_CHECK << ": " << std::strerror(spawned);
        return result;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A program ended by a signal has no exit status and gives -1.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = outputTo.empty() ? readWhole(outFile) : std::string();
    result.err = readWhole(errFile);
    return result;
}
