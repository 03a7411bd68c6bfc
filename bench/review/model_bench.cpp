// The memory model at scale, on the reviews of a simulated learner:
//  - the statistics window's figures (log loss, RMSE(bins), calibration) of
//    1,000,000 records against the replay of the same records (the goal: at
//    most 1.5 times);
//  - a fit of 100,000 scored reviews (vantle-optimize --dry-run times the same
//    on a memorybase; the comparison with fsrs-rs runs beside it);
//  - the peak memory of reading 1,000,000 records from a log, compiling them
//    and one evaluation of the fit's gradient, in a child process (the goal:
//    at most 200 MB).
// Ratios use the fastest run of each, measured in the same process.

#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "figures.h"
#include "fit.h"
#include "replay.h"
#include "scratchFolder.h"
#include "simulatedLearner.h"

namespace {

Logs logsOf(int questions, int reviews) {
    SimulatedLearner learner;
    learner.questions = questions;
    learner.reviewsPerQuestion = reviews;
    Logs logs;
    logs.files.push_back({"1111111111111111.tsv", {}, 0, simulateReviews(learner)});
    return logs;
}

const Logs& millionRecords() {
    static const Logs logs = logsOf(100000, 10);
    return logs;
}

std::map<std::string, double>& fastest() {
    static std::map<std::string, double> times;
    return times;
}

template <typename Work> double timeOnce(Work&& work) {
    const auto begin = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
}

const int64_t now = lastLogTimeMs;

void BM_ReplayMillion(benchmark::State& state) {
    const Logs& logs = millionRecords();
    double best = 1e300;
    for (auto _ : state) {
        best = std::min(best, timeOnce([&] {
                            History history = replay(logs, now, KeepApplied::Yes);
                            benchmark::DoNotOptimize(history);
                        }));
    }
    fastest()["replay"] = best;
}

void BM_FiguresMillion(benchmark::State& state) {
    const Logs& logs = millionRecords();
    double best = 1e300;
    for (auto _ : state) {
        best = std::min(best, timeOnce([&] {
                            Figures figures = computeFigures(logs, fsrs::Parameters(), now);
                            benchmark::DoNotOptimize(figures);
                        }));
    }
    if (const auto replayed = fastest().find("replay"); replayed != fastest().end()) {
        state.counters["ofReplay"] = best / replayed->second;
    }
}

void BM_FitHundredThousand(benchmark::State& state) {
    static const Logs logs = logsOf(10000, 10);
    const ModelSteps steps = compileSteps(logs, now);
    int evaluations = 0;
    for (auto _ : state) {
        FitResult fit = fitParameters(steps, fsrs::Parameters());
        evaluations = fit.evaluations;
        benchmark::DoNotOptimize(fit);
    }
    state.counters["scored"] = double(steps.scored);
    state.counters["evaluations"] = evaluations;
}

void BM_PeakMemoryMillion(benchmark::State& state) {
    // Run first, its records made and freed before the child is forked: the
    // child starts with little of this process's memory.
    ScratchFolder scratch;
    {
        SimulatedLearner learner;
        learner.questions = 100000;
        learner.reviewsPerQuestion = 10;
        scratch.write("mb/.vantle/reviews/1111111111111111.tsv", logText(simulateReviews(learner)));
    }
    const std::string memorybase = (scratch / "mb").string();
    long peakKib = 0;
    for (auto _ : state) {
        const pid_t child = fork();
        if (child == 0) {
            Logs logs = readLogs(memorybase);
            const ModelSteps steps = compileSteps(logs, now);
            logs = Logs();
            double gradient[fsrs::parameterCount];
            benchmark::DoNotOptimize(logLossGradient(steps, fsrs::Parameters(), gradient));
            _exit(steps.scored > 0 ? 0 : 1);
        }
        int status = 0;
        rusage usage{};
        wait4(child, &status, 0, &usage);
        peakKib = std::max(peakKib, usage.ru_maxrss);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("the child did not finish");
        }
    }
    state.counters["peakMiB"] = double(peakKib) / 1024;
    state.counters["ofBudget"] = double(peakKib) / 1024 / 200;
}

} // namespace

BENCHMARK(BM_PeakMemoryMillion)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ReplayMillion)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_FiguresMillion)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_FitHundredThousand)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();
