/*
 * Starts a Node script as a child process and turns the text it prints into numbers. evaluate and
 * fit differ only in the command they hand to runScript, which first asks unavailableReason
 * whether Node and the package are there, then goes through runProgram and scans the output by
 * hand instead of using a JSON parser. Failures come back as text in the result's error or failure
 * field, so a caller checks that before using the figures.
 */
#include "fsrsReference.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace reference {

// `arguments` must hold at least the program, since argv[0] is what gets looked up on PATH.
Run runProgram(const std::vector<std::string>& arguments) {
    Run run;
    int pipeFds[2];
    // Close-on-exec keeps both pipe ends out of the child; the copy that dup2 makes as descriptor
    // 1 does not inherit the flag and stays open.
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        run.failure = std::strerror(errno);
        return run;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    std::vector<char*> argv;
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its own write end before reading, or read would never report the end of
    // the output.
    close(pipeFds[1]);
    // posix_spawnp returns the error number itself, so errno is not consulted here.
    if (spawned != 0) {
        close(pipeFds[0]);
        run.failure = std::strerror(spawned);
        return run;
    }
    char buffer[65536];
    for (;;) {
        const ssize_t got = read(pipeFds[0], buffer, sizeof buffer);
        if (got > 0) {
            run.out.append(buffer, size_t(got));
        } else if (got == 0 || errno != EINTR) {
            break;
        }
    }
    close(pipeFds[0]);
    int status = 0;
    // Waiting comes after the output is drained: a child blocked on a full pipe would never exit.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

namespace {

std::string modulesFolder() {
    if (const char* chosen = std::getenv("VANTLE_REFERENCE_MODULES")) {
        return chosen;
    }
    return VANTLE_REFERENCE_MODULES;
}

std::string findReason() {
    const Run version = runProgram({"node", "--version"});
    if (!version.failure.empty() || version.status != 0) {
        return "no Node on PATH to run fsrs-rs's binding";
    }
    // "v20.11.1"
    const int major = std::atoi(version.out.c_str() + (version.out.starts_with("v") ? 1 : 0));
    // For "v20.11.1" the v is skipped and atoi stops at the first dot, giving 20; text without a
    // leading number gives 0 and is refused.
    if (major < 20) {
        return "fsrs-rs's binding needs Node 20 or later; PATH has " +
               version.out.substr(0, version.out.find('\n'));
    }
    const std::filesystem::path package = std::filesystem::path(modulesFolder()) / "node_modules" /
                                          "@open-spaced-repetition" / "binding" / "package.json";
    std::error_code error;
    if (!std::filesystem::exists(package, error)) {
        return "@open-spaced-repetition/binding is not installed in " + modulesFolder() +
               " (the test command installs it there)";
    }
    return {};
}

// The number after `"name":` from `from` on; NaN when there is none.
double numberAfter(const std::string& text, const std::string& name, size_t& from) {
    const std::string tag = "\"" + name + "\":";
    const size_t at = text.find(tag, from);
    if (at == std::string::npos) {
        from = std::string::npos;
        return std::nan("");
    }
    const char* begin = text.c_str() + at + tag.size();
    char* end = nullptr;
    const double value = std::strtod(begin, &end);
    // Moving `from` past the number lets repeated calls walk through successive objects; once it
    // is npos, later searches find nothing too.
    from = size_t(end - text.c_str());
    return value;
}

Outcome runScript(const char* command, const std::string& input) {
    Outcome outcome;
    if (!unavailableReason().empty()) {
        outcome.error = unavailableReason();
        return outcome;
    }
    const Run run = runProgram({"node", VANTLE_REFERENCE_SCRIPT, modulesFolder(), command, input});
    if (!run.failure.empty()) {
        outcome.error = "cannot start node: " + run.failure;
        return outcome;
    }
    const std::string& out = run.out;
    if (run.status != 0) {
        outcome.error =
            "the reference script failed (status " + std::to_string(run.status) + "): " + out;
        return outcome;
    }
    size_t at = 0;
    outcome.seconds = numberAfter(out, "seconds", at);
    if (out.starts_with("{\"evaluations\"")) {
        // Scans from the start with its own position, until no further logLoss is found.
        for (size_t from = 0;;) {
            Evaluation evaluation;
            evaluation.logLoss = numberAfter(out, "logLoss", from);
            if (from == std::string::npos) {
                break;
            }
            evaluation.rmseBins = numberAfter(out, "rmseBins", from);
            outcome.evaluations.push_back(evaluation);
        }
    } else if (out.starts_with("{\"w\":[")) {
        // Six characters make up the opening {"w":[ checked above. For 0.4,1.2] the loop reads
        // 0.4, steps over the comma, reads 1.2 and stops at the bracket.
        const char* p = out.c_str() + 6;
        while (*p != ']' && *p != '\0') {
            char* end = nullptr;
            outcome.weights.push_back(std::strtod(p, &end));
            p = *end == ',' ? end + 1 : end;
        }
    } else {
        outcome.error = "unexpected output of the reference script: " + out;
    }
    return outcome;
}

} // namespace

const std::string& unavailableReason() {
    // The static runs the check once per process, so a package installed later goes unnoticed
    // until the next run.
    static const std::string reason = findReason();
    return reason;
}

Outcome evaluate(const std::string& input) {
    return runScript("evaluate", input);
}

Outcome fit(const std::string& input) {
    return runScript("fit", input);
}

} // namespace reference
