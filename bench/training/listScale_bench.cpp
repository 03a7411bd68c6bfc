// How the training window's lists scale: set-up, judging and release of one
// question with 10,000 and 30,000 elements of each list kind, and the set-up of
// a question with many groups. Each step runs through to the window's next paint
// (the event loop is turned after it), as the user waits for it.

#include <QApplication>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "training/trainInternal.h"
#include "trainingBenchMain.h"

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

static std::unique_ptr<Question> makeRegular() {
    auto question = std::make_unique<MultiElementQuestion>();
    question->QuestionText = "A plain question?";
    question->type = Regular;
    question->Choices.push_back({"its answer", true});
    return question;
}

// The first visit of a question of many groups of two elements, which builds the
// views. Views persist, so only the first such case in a process measures it (the
// ten views of the list cases aside); later ones are skipped: run each count alone
// with --benchmark_filter=FirstVisit/<n>.
static void BM_GroupsFirstVisit(benchmark::State& state) {
    if (groupViews.size() > 10) {
        state.SkipWithError("the views exist already: run this count alone");
        return;
    }
    auto question = makeGroups(int(state.range(0)), 2);
    current = question.get();
    const size_t viewsBefore = groupViews.size();
    for (auto _ : state) {
        state.SetIterationTime(secondsOf(setUp));
    }
    state.counters["newViews"] = double(groupViews.size() - viewsBefore);
    setQuestions({});
    current = nullptr;
}
BENCHMARK(BM_GroupsFirstVisit)
    ->Arg(4000)
    ->Arg(1000)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// The set-up of a question of many groups of two elements once its views exist:
// again after itself (the iteration time, `again_ms`), then a plain question after
// it (`leave_ms`, the group area goes), then the group question after that
// (`enter_ms`, the group area comes back).
static void BM_ManyGroups(benchmark::State& state) {
    auto question = makeGroups(int(state.range(0)), 2);
    auto plain = makeRegular();
    current = question.get();
    secondsOf(setUp);
    double again = 0, leave = 0, enter = 0;
    for (auto _ : state) {
        current = question.get();
        const double t = secondsOf(setUp);
        current = plain.get();
        leave += secondsOf(setUp);
        current = question.get();
        enter += secondsOf(setUp);
        state.SetIterationTime(t);
        again += t;
    }
    const double n = double(state.iterations());
    state.counters["again_ms"] = again / n * 1e3;
    state.counters["leave_ms"] = leave / n * 1e3;
    // Leaving the question for a plain one is the wait between two questions of
    // a session: at most 1 here is within the 150 ms it may take.
    state.counters["leave_of_150ms"] = leave / n * 1e3 / 150;
    state.counters["enter_ms"] = enter / n * 1e3;
    setQuestions({});
    current = nullptr;
}
BENCHMARK(BM_ManyGroups)
    ->Arg(1000)
    ->Arg(4000)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    return runTrainingBenchmarks(argc, argv);
}
