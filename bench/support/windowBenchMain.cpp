/*
 * Runs the registered benchmarks under one QApplication, between the caller's optional hooks.
 */
#include "windowBenchMain.h"

#include <QApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

int runWindowBenchmarks(int argc, char** argv, WindowBenchRun run) {
    benchmark::Initialize(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        // Must come before the QApplication, which picks its platform plugin on construction; a
        // non-empty value already set wins.
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    QTemporaryDir scratch;
    if (!scratch.isValid()) {
        return 1;
    }
    if (run.before != nullptr) {
        run.before(scratch);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (run.after != nullptr) {
        // The scratch folder still exists here; its destructor removes it on return.
        run.after();
    }
    return 0;
}
