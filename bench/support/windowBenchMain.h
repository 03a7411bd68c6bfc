#pragma once

// The main of the windows' benchmarks (the main window, the question file
// editor): an offscreen application and a scratch folder that holds the
// benchmarks' files for as long as they run.

class QTemporaryDir;

struct WindowBenchRun {
    void (*before)(QTemporaryDir& scratch) = nullptr; // builds what the benchmarks use
    void (*after)() = nullptr;                        // runs once they are done
};

int runWindowBenchmarks(int argc, char** argv, WindowBenchRun run);
