// The main window where a user waits on it: start-up to the painted memorybase
// against a bare Qt window, the first page of a large file against transpiling
// it alone, the peak memory of loading a very large file, a card's "Show"
// after a larger question, page switches, and the answer after a large load
// with standard output to a pipe or a terminal. Every figure that matters is a
// ratio against its peer, timed in turn in the same run. Run offscreen:
//   build/rel/bench/mainwindow/mainwindow_bench
#include <QApplication>
#include <QDir>
#include <QMainWindow>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <fmt/core.h>
#include <fstream>
#include <memory>
#include <spawn.h>
#include <stdlib.h>
#include <string_view>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "api.h"
#include "firstPaint.h"
#include "mainWindow/mainWindow.h"
#include "questionCorpus.h"
#include "standardOutput.h"
#include "windowBenchMain.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Points standard output at /dev/null, or at a pipe that a thread drains as a
// terminal or a `| less` would, while one benchmark runs; the reporter prints
// its line after the benchmark returns.
class RedirectedStdout {
  public:
    explicit RedirectedStdout(bool toPipe) {
        flushOut();
        std::fflush(stdout);
        saved = dup(STDOUT_FILENO);
        if (toPipe) {
            int ends[2];
            if (pipe(ends) == 0) {
                dup2(ends[1], STDOUT_FILENO);
                close(ends[1]);
                drain = std::thread([reader = ends[0]] {
                    char chunk[1 << 16];
                    while (read(reader, chunk, sizeof chunk) > 0) {
                    }
                    close(reader);
                });
                return;
            }
        }
        int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        close(null);
    }
    ~RedirectedStdout() {
        flushOut();
        std::fflush(stdout);
        dup2(saved, STDOUT_FILENO); // closes the pipe's last writer
        close(saved);
        if (drain.joinable()) {
            drain.join();
        }
    }

  private:
    int saved;
    std::thread drain;
};

std::string fileOf(const QTemporaryDir& dir, const std::string& name, const std::string& text) {
    std::string path = QDir(dir.path()).filePath(QString::fromStdString(name)).toStdString();
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

QTemporaryDir* files = nullptr;

// Where a probe writes its report: a descriptor the probe is told of.
constexpr int probeReportFd = 3;

// Runs `program` with `argument` (if any), its report descriptor named in its
// environment, until it has written its report and exited; returns the report
// and the seconds until the last of its bytes arrived.
std::pair<std::string, double> runProbe(const char* program, const char* argument = nullptr) {
    int ends[2];
    // Close-on-exec: the probe keeps only the end it is given, whatever
    // numbers the pipe got.
    if (pipe2(ends, O_CLOEXEC) != 0) {
        return {};
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], probeReportFd);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    char* argv[] = {const_cast<char*>(program), const_cast<char*>(argument), nullptr};
    std::vector<std::string> variables{fmt::format("{}={}", reportFdVariable, probeReportFd)};
    for (char** variable = environ; *variable != nullptr; ++variable) {
        if (!std::string_view(*variable).starts_with(std::string(reportFdVariable) + "=")) {
            variables.emplace_back(*variable);
        }
    }
    std::vector<char*> environment;
    for (std::string& variable : variables) {
        environment.push_back(variable.data());
    }
    environment.push_back(nullptr);
    Clock::time_point start = Clock::now();
    pid_t pid = -1;
    int spawned = posix_spawn(&pid, program, &actions, nullptr, argv, environment.data());
    posix_spawn_file_actions_destroy(&actions);
    close(ends[1]);
    std::string report;
    double seconds = 0;
    char chunk[256];
    for (ssize_t n; spawned == 0 && (n = read(ends[0], chunk, sizeof chunk)) > 0;) {
        report.append(chunk, size_t(n));
        seconds = secondsSince(start);
    }
    close(ends[0]);
    if (spawned == 0) {
        waitpid(pid, nullptr, 0);
    }
    return {report, seconds};
}

// Start-up to the first paint of the tree with the memorybase's entries, in a
// fresh process each time, against a bare Qt main window that shows itself.
void BM_StartUpAgainstBareWindow(benchmark::State& state) {
    double bare = 0, vantle = 0;
    for (auto _ : state) {
        double floor = runProbe(BARE_WINDOW).second;
        double own = runProbe(MAIN_WINDOW_PROBE).second;
        bare += floor;
        vantle += own;
        state.SetIterationTime(own);
    }
    state.counters["bare_ms"] = 1000 * bare / double(state.iterations());
    state.counters["ratio"] = vantle / bare;
}
BENCHMARK(BM_StartUpAgainstBareWindow)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

// Peak resident memory of loading a 41 MB file (500,000 questions) into the
// main window, above what it held before, as a multiple of the file's size.
void BM_PeakMemoryOfLoading41MB(benchmark::State& state) {
    std::string text = everydayKrel(500000);
    std::string path = fileOf(*files, "huge.krel", text);
    double before = 0, peak = 0;
    for (auto _ : state) {
        auto [report, seconds] = runProbe(MAIN_WINDOW_PROBE, path.c_str());
        std::sscanf(report.c_str(), "%lf %lf", &before, &peak);
        state.SetIterationTime(seconds);
    }
    state.counters["file_MB"] = double(text.size()) / 1e6;
    state.counters["peak_MB"] = (peak - before) / 1e6;
    state.counters["peakOverFile"] = (peak - before) / double(text.size());
    QFile::remove(QString::fromStdString(path));
}
BENCHMARK(BM_PeakMemoryOfLoading41MB)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// Time to the first painted page of a 41 MB file (500,000 questions) loaded
// right after another 41 MB file, against transpile(text, false) of the same
// text in the same run ("ratio"): the previous file's questions are freed as
// part of the load. Standard output goes to /dev/null.
void BM_Load41MBAfterAnother(benchmark::State& state) {
    std::string first = fileOf(*files, "first.krel", everydayKrel(500000));
    std::string text = everydayKrel(500000);
    std::string second = fileOf(*files, "second.krel", text);
    RedirectedStdout quiet(false);
    double quietTranspile = 0, load = 0;
    for (auto _ : state) {
        Clock::time_point start = Clock::now();
        Result<ParseInfo> alone = transpile(text, false);
        quietTranspile += secondsSince(start);
        deleteQuestions(alone.value);

        currentKrel = first;
        reloadKrel();
        QApplication::processEvents();
        currentKrel = second;
        start = Clock::now();
        reloadKrel();
        QApplication::processEvents();
        double seconds = secondsSince(start);
        load += seconds;
        state.SetIterationTime(seconds);
        deleteLoadedQuestions();
        waitForFreedQuestions();
    }
    double n = double(state.iterations());
    state.counters["load_ms"] = 1000 * load / n;
    state.counters["transpileQuiet_ms"] = 1000 * quietTranspile / n;
    state.counters["ratio"] = load / quietTranspile;
    currentKrel.clear();
    reloadKrel();
    QFile::remove(QString::fromStdString(first));
    QFile::remove(QString::fromStdString(second));
}
BENCHMARK(BM_Load41MBAfterAnother)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// Where the probe's standard output goes.
enum class Output { Null, Pipe, Terminal };

// What loadAnswerProbe measured: the load until its cards were painted, and the
// longest the window then left a timer waiting (the first one posted, or a gap
// between ticks), in ms.
struct LoadAnswer {
    double load = 0;
    double answer = 0;
};

// Runs the probe on `path` with standard output to /dev/null, to a pipe or to
// a pseudo-terminal that a thread drains as fast as it can.
LoadAnswer runLoadAnswerProbe(const std::string& path, Output output) {
    const std::string report = path + ".report";
    int reader = -1, writer = -1;
    if (output == Output::Pipe) {
        int ends[2];
        if (pipe(ends) == 0) {
            reader = ends[0];
            writer = ends[1];
        }
    } else if (output == Output::Terminal) {
        reader = posix_openpt(O_RDWR | O_NOCTTY);
        if (reader >= 0 && grantpt(reader) == 0 && unlockpt(reader) == 0) {
            writer = open(ptsname(reader), O_WRONLY | O_NOCTTY);
        }
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (writer >= 0) {
        posix_spawn_file_actions_adddup2(&actions, writer, STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, reader);
    } else {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    }
    char* argv[] = {const_cast<char*>(LOAD_ANSWER_PROBE), const_cast<char*>(path.c_str()),
                    const_cast<char*>(report.c_str()), nullptr};
    pid_t pid = -1;
    int spawned = posix_spawn(&pid, LOAD_ANSWER_PROBE, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (writer >= 0) {
        close(writer);
    }
    // A terminal's reader sees EIO once the probe, the slave's last holder, ends.
    char chunk[1 << 16];
    while (reader >= 0 && spawned == 0 && read(reader, chunk, sizeof chunk) > 0) {
    }
    if (reader >= 0) {
        close(reader);
    }
    if (spawned == 0) {
        waitpid(pid, nullptr, 0);
    }
    LoadAnswer measured;
    double first = 0, gap = 0;
    if (FILE* file = std::fopen(report.c_str(), "r")) {
        if (std::fscanf(file, "load %lf first %lf gap %lf", &measured.load, &first, &gap) == 3) {
            measured.answer = std::max(first, gap);
        }
        std::fclose(file);
    }
    std::remove(report.c_str());
    return measured;
}

// A load of a 41 MB file (500,000 questions, about 185 MB of dumps) in a
// process of its own, its standard output to a pipe (1) or a terminal (2),
// against the same load into /dev/null, in turn: the load should cost what it
// costs into /dev/null ("overNull"), and once its cards are shown the window
// should answer at once ("answer_ms", the longest wait of a 5 ms timer over the
// next two seconds), however slowly the dumps are read.
void BM_AnswerAfterLoading41MB(benchmark::State& state) {
    const std::string path = fileOf(*files, "answer.krel", everydayKrel(500000));
    const Output output = state.range(0) == 1 ? Output::Pipe : Output::Terminal;
    double load = 0, intoNull = 0, answer = 0;
    for (auto _ : state) {
        LoadAnswer floor = runLoadAnswerProbe(path, Output::Null);
        LoadAnswer own = runLoadAnswerProbe(path, output);
        intoNull += floor.load;
        load += own.load;
        answer = std::max(answer, own.answer);
        state.SetIterationTime(own.load / 1000);
    }
    state.counters["null_ms"] = intoNull / double(state.iterations());
    state.counters["overNull"] = load / intoNull;
    state.counters["answer_ms"] = answer;
    state.SetLabel(output == Output::Pipe ? "stdout to a pipe" : "stdout to a terminal");
    QFile::remove(QString::fromStdString(path));
}
BENCHMARK(BM_AnswerAfterLoading41MB)
    ->Arg(1)
    ->Arg(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

// Time to the first painted page of a 50,000-question file (4 MB), the
// transpiler's dumps going to /dev/null (0) or to a drained pipe (1), against
// transpile(text, false) of the same text, timed in turn ("ratio"). The
// dumps' own share shows beside it: transpile(text, true) alone over the
// same peer ("dumpsRatio"); what lies between the two is the main window's.
// The previous file's questions are freed before each load, untimed.
void BM_FirstPageOf50000Questions(benchmark::State& state) {
    std::string text = everydayKrel(50000);
    std::string path = fileOf(*files, "large.krel", text);
    RedirectedStdout redirected(state.range(0) == 1);
    double quiet = 0, dumps = 0, load = 0;
    for (auto _ : state) {
        Clock::time_point start = Clock::now();
        Result<ParseInfo> alone = transpile(text, false);
        quiet += secondsSince(start);
        deleteQuestions(alone.value);

        start = Clock::now();
        Result<ParseInfo> dumped = transpile(text, true);
        dumps += secondsSince(start);
        deleteQuestions(dumped.value);

        deleteLoadedQuestions();
        waitForFreedQuestions();
        currentKrel = path;
        start = Clock::now();
        reloadKrel();
        QApplication::processEvents();
        double seconds = secondsSince(start);
        load += seconds;
        state.SetIterationTime(seconds);
    }
    state.counters["transpileQuiet_ms"] = 1000 * quiet / double(state.iterations());
    state.counters["ratio"] = load / quiet;
    state.counters["dumpsRatio"] = dumps / quiet;
    state.SetLabel(state.range(0) == 1 ? "stdout to a pipe" : "stdout to /dev/null");
    currentKrel.clear();
    reloadKrel();
}
BENCHMARK(BM_FirstPageOf50000Questions)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

// Fills the first card with `question` and returns it with its back closed.
Krel* showOnFirstCard(Question* question) {
    std::vector<Question*> page{question};
    CreateKrels(page);
    return krels[0];
}

MultiElementQuestion manyChoices(const char* word) {
    MultiElementQuestion question;
    question.QuestionText = "Ten thousand choices";
    question.type = Regular;
    for (int i = 0; i < 10000; ++i) {
        question.Choices.push_back({fmt::format("{} {}", word, i), false});
    }
    return question;
}

GroupQuestion manyGroups(const char* word) {
    GroupQuestion question;
    question.QuestionText = "Two thousand groups";
    for (int g = 0; g < 2000; ++g) {
        question.Groups.push_back({fmt::format("{} {}", word, g), {"first", "second"}});
    }
    return question;
}

// "Show" on a card filled anew, as a page switch fills it, until it is laid
// out and painted: a 2,000-group question (6,000 lines) and a 10,000-choice
// one, each after a question of the other size and after one of its own size
// with other texts. A card's "Show" should cost what its own lines cost,
// whatever the card showed before (ratios: after the other over after its own
// size).
void BM_ShowAfterAnotherQuestion(benchmark::State& state) {
    MultiElementQuestion choices = manyChoices("choice"), otherChoices = manyChoices("other");
    GroupQuestion groups = manyGroups("group"), otherGroups = manyGroups("set");
    // Opens the card with `question` after it was filled with the question
    // last opened on it; returns the seconds of that opening.
    auto timedShow = [](Question* question) {
        Clock::time_point start = Clock::now();
        Krel* card = showOnFirstCard(question);
        onShowHide(card);
        QApplication::processEvents();
        double seconds = secondsSince(start);
        onShowHide(card);
        QApplication::processEvents();
        return seconds;
    };
    timedShow(&otherChoices);
    double groupsAfterChoices = 0, groupsAfterGroups = 0, choicesAfterGroups = 0,
           choicesAfterChoices = 0;
    for (auto _ : state) {
        groupsAfterChoices += timedShow(&groups);
        groupsAfterGroups += timedShow(&otherGroups);
        double seconds = timedShow(&choices);
        choicesAfterGroups += seconds;
        choicesAfterChoices += timedShow(&otherChoices);
        state.SetIterationTime(seconds);
    }
    double n = double(state.iterations());
    state.counters["groups_ms"] = 1000 * groupsAfterGroups / n;
    state.counters["choices_ms"] = 1000 * choicesAfterChoices / n;
    state.counters["groupsRatio"] = groupsAfterChoices / groupsAfterGroups;
    state.counters["choicesRatio"] = choicesAfterGroups / choicesAfterChoices;
    std::vector<Question*> none;
    CreateKrels(none);
}
BENCHMARK(BM_ShowAfterAnotherQuestion)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

void BM_SwitchPageAndPaint(benchmark::State& state) {
    std::string path = fileOf(*files, "pages.krel", everydayKrel(5000));
    {
        RedirectedStdout quiet(false);
        currentKrel = path;
        reloadKrel();
        QApplication::processEvents();
    }
    int page = 0;
    for (auto _ : state) {
        page = (page + 1) % static_cast<int>(pages.size());
        SwitchPage(page);
        QApplication::processEvents();
    }
}
BENCHMARK(BM_SwitchPageAndPaint)->Unit(benchmark::kMicrosecond);

std::unique_ptr<QMainWindow> window;

void openMainWindow(QTemporaryDir& dir) {
    files = &dir;
    // The user's settings would open another memorybase, here and in the
    // probes, which inherit the environment.
    qputenv("HOME", dir.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", dir.filePath(".config").toLocal8Bit());
    window = std::make_unique<QMainWindow>();
    makeMainWindow(*window);
    window->resize(1024, 768);
    window->show();
    RedirectedStdout quiet(false);
    openStartMemorybase();
}

void closeMainWindow() {
    destroyMainWindow();
    window.reset();
}

} // namespace

int main(int argc, char** argv) {
    return runWindowBenchmarks(argc, argv, {openMainWindow, closeMainWindow});
}
