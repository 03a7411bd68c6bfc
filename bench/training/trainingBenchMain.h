#pragma once

// The main of the training window's benchmarks: an offscreen application with
// the training window built, the item pool's lines on standard output sent to
// /dev/null and the benchmark results to the original standard output.

struct TrainingBenchRun {
    bool showWindow = true;     // shown at 600 x 300 before the benchmarks run
    void (*before)() = nullptr; // runs before the window is built
    void (*after)() = nullptr;  // runs once the benchmarks are done
};

int runTrainingBenchmarks(int argc, char** argv, TrainingBenchRun run = {});
