// Fitting 100,000 scored reviews of a simulated learner: vantle-optimize as a
// user runs it, beside fsrs-rs's computeParameters (through its Node binding)
// on the same reviews, in the same run. The ratio is ours over the package's
// own time for its fit, Node's start and the items' making not counted.
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string>

#include "fsrsReference.h"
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

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_FitBesideFsrsRs(benchmark::State& state) {
    if (!reference::unavailableReason().empty()) {
        state.SkipWithError(reference::unavailableReason().c_str());
        return;
    }
    static const FitHistory history;
    const std::string memorybase = history.folder.path().string();
    double ours = 0;
    double theirs = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const reference::Run run =
            reference::runProgram({VANTLE_OPTIMIZE, "--dry-run", memorybase});
        const double seconds = secondsSince(start);
        if (run.status != 0) {
            state.SkipWithError(("vantle-optimize failed: " + run.out).c_str());
            return;
        }
        state.SetIterationTime(seconds);
        ours += seconds;
        const reference::Outcome outcome = reference::fit(history.items);
        if (!outcome.error.empty()) {
            state.SkipWithError(outcome.error.c_str());
            return;
        }
        theirs += outcome.seconds;
    }
    state.counters["scoredReviews"] = double(history.scored);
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
