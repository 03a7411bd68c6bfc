// How the training window's lists scale: set-up, judging and release of one
// question with 10,000 and 30,000 elements of each list kind, and the set-up of
// a question with many groups. Each step runs through to the window's next paint
// (the event loop is turned after it), as the user waits for it.

#include <QApplication>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <ext/stdio_filebuf.h>
#include <memory>
#include <ostream>
#include <string>
#include <unistd.h>

#include "training/trainInternal.h"

static std::string elementText(int i) {
    return "element number " + std::to_string(i);
}

static std::unique_ptr<Question> makeMulti(MultiElementType type, int count) {
    auto question = std::make_unique<MultiElementQuestion>();
    question->QuestionText = "A question with many elements?";
    question->type = type;
    for (int i = 0; i < count; ++i) {
        question->Choices.push_back({elementText(i), i % 3 == 0});
    }
    return question;
}

static std::unique_ptr<Question> makeGroups(int groups, int perGroup) {
    auto question = std::make_unique<GroupQuestion>();
    question->QuestionText = "Sort the elements";
    for (int g = 0; g < groups; ++g) {
        Group group{"group " + std::to_string(g), {}};
        for (int i = 0; i < perGroup; ++i) {
            group.elements.push_back(elementText(g * perGroup + i));
        }
        question->Groups.push_back(std::move(group));
    }
    return question;
}

static std::unique_ptr<Question> makeQuestion(int kind, int count) {
    switch (kind) {
    case 0:
        return makeMulti(MultiChoice, count);
    case 1:
        return makeMulti(Order, count);
    default:
        return makeGroups(10, count / 10);
    }
}

static const char* const kindNames[] = {"multiChoice", "order", "groups"};

static double secondsOf(void (*step)()) {
    const auto start = std::chrono::steady_clock::now();
    step();
    QApplication::processEvents();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

static Question* current = nullptr;
static void setUp() {
    setupQuestion(current);
}
static void judge() {
    btnTriggerAnswer->click();
}
static void release() {
    releaseAllItems();
}

// One iteration is a whole visit: set-up, judging, release, each timed on its own.
static void BM_ListScale(benchmark::State& state) {
    const int kind = int(state.range(0));
    const int count = int(state.range(1));
    auto question = makeQuestion(kind, count);
    current = question.get();
    setQuestions({current}); // fills the pool and makes the group views
    releaseAllItems();
    QApplication::processEvents();
    double setUpTime = 0, judgeTime = 0, releaseTime = 0;
    for (auto _ : state) {
        const double a = secondsOf(setUp);
        const double b = secondsOf(judge);
        const double c = secondsOf(release);
        state.SetIterationTime(a + b + c);
        setUpTime += a;
        judgeTime += b;
        releaseTime += c;
    }
    const double n = double(state.iterations());
    state.counters["setUp_ms"] = setUpTime / n * 1e3;
    state.counters["judge_ms"] = judgeTime / n * 1e3;
    state.counters["release_ms"] = releaseTime / n * 1e3;
    state.SetLabel(kindNames[kind]);
    setQuestions({});
    current = nullptr;
}
BENCHMARK(BM_ListScale)
    ->ArgsProduct({{0, 1, 2}, {10000, 30000}})
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

// The set-up of a question of many groups of two elements, from its second
// visit on (the views exist) and, in `firstVisit_ms`, the first visit that
// builds the views. Run larger counts after smaller ones, as the views persist.
static void BM_ManyGroups(benchmark::State& state) {
    const int groups = int(state.range(0));
    auto question = makeGroups(groups, 2);
    current = question.get();
    const double first = secondsOf(setUp);
    double total = 0;
    for (auto _ : state) {
        const double t = secondsOf(setUp);
        state.SetIterationTime(t);
        total += t;
    }
    state.counters["firstVisit_ms"] = first * 1e3;
    state.counters["setUp_ms"] = total / double(state.iterations()) * 1e3;
    setQuestions({});
    current = nullptr;
}
BENCHMARK(BM_ManyGroups)
    ->Arg(1000)
    ->Arg(4000)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

// The offscreen platform warns about every size hint it cannot pass on.
static void dropPlatformNoise(QtMsgType, const QMessageLogContext&, const QString& message) {
    if (message != "This plugin does not support propagateSizeHints()") {
        fprintf(stderr, "%s\n", qPrintable(message));
    }
}

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    qInstallMessageHandler(dropPlatformNoise);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);

    // Every set-up reports the pool on standard output; the results go to the
    // original standard output instead.
    fflush(stdout);
    const int resultsFd = dup(STDOUT_FILENO);
    if (freopen("/dev/null", "w", stdout) == nullptr) {
        return 1;
    }
    __gnu_cxx::stdio_filebuf<char> resultsBuffer(resultsFd, std::ios::out);
    std::ostream results(&resultsBuffer);

    initTrainWindow();
    trainWindow->show();
    trainWindow->resize(600, 300);
    QApplication::processEvents();

    benchmark::ConsoleReporter reporter(benchmark::ConsoleReporter::OO_Tabular);
    reporter.SetOutputStream(&results);
    reporter.SetErrorStream(&results);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
