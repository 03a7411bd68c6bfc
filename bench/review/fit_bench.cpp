// Fitting 100,000 scored reviews of a simulated learner: our fit beside
// fsrs-rs's computeParameters (through its Node binding) on the same reviews,
// in the same run. Both are timed in their own process from the reviews at
// hand to the parameters: ours from the compiled steps, the package's from its
// items, Node's start and the reading of its input not counted.
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string>

#include "dates.h"
#include "fit.h"
#include "fsrsReference.h"
#include "logs.h"
#include "scratchFolder.h"
#include "simulatedPractice.h"

namespace {

struct FitHistory {
    ScratchFolder folder;
    size_t scored = 0;
    std::string items;

    FitHistory() {
        // About 100,000 scored reviews over three years.
        const learner::SimulatedHistory history =
            learner::simulate({.seed = 3, .questions = 15600, .days = 1095});
        folder.write(".vantle/reviews/0123456789abcdef.tsv", learner::logText(history));
        const learner::ReferenceSet set = learner::referenceSet(history);
        scored = set.items.size();
        folder.write("all.json", learner::referenceJson(set, learner::simulatedWeights));
        items = (folder / "all.json").string();
    }
};

void BM_FitBesideFsrsRs(benchmark::State& state) {
    if (!reference::unavailableReason().empty()) {
        state.SkipWithError(reference::unavailableReason().c_str());
        return;
    }
    static const FitHistory history;
    const ModelSteps steps = compileSteps(readLogs(history.folder.path().string()), lastLogTimeMs);
    double ours = 0;
    double theirs = 0;
    int evaluations = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const FitResult fit = fitParameters(steps, {});
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (fit.outcome != FitOutcome::Fitted) {
            state.SkipWithError(("our fit failed: " + fit.refusal).c_str());
            return;
        }
        state.SetIterationTime(seconds);
        ours += seconds;
        evaluations = fit.evaluations;
        const reference::Outcome outcome = reference::fit(history.items);
        if (!outcome.error.empty()) {
            state.SkipWithError(outcome.error.c_str());
            return;
        }
        theirs += outcome.seconds;
    }
    state.counters["scoredReviews"] = double(steps.scored);
    // The evaluations of the loss and its gradient the minimiser asked for.
    state.counters["evaluations"] = evaluations;
    state.counters["fsrsRsSeconds"] = theirs / double(state.iterations());
    state.counters["oursOverFsrsRs"] = ours / theirs;
}

} // namespace

BENCHMARK(BM_FitBesideFsrsRs)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) {
    // Days begin at 04:00 UTC, as the reviews were made.
    setenv("TZ", "UTC0", 1);
    tzset();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
