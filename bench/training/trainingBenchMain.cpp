/*
 * Carries a benchmark program from start to end: it prepares Qt, calls the optional before hook,
 * redirects standard output, builds the window, runs the registered benchmarks and calls the after
 * hook. Both hooks run while the QApplication exists.
 */
#include "trainingBenchMain.h"

#include <QApplication>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <ext/stdio_filebuf.h>
#include <ostream>
#include <unistd.h>

#include "standardOutput.h"
#include "training/trainInternal.h"

// The offscreen platform warns about every window operation it cannot carry out.
static void dropPlatformNoise(QtMsgType, const QMessageLogContext&, const QString& message) {
    if (!message.startsWith("This plugin does not support")) {
        fprintf(stderr, "%s\n", qPrintable(message));
    }
}

int runTrainingBenchmarks(int argc, char** argv, TrainingBenchRun run) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    qInstallMessageHandler(dropPlatformNoise);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (run.before != nullptr) {
        run.before();
    }

    flushOut();

    // Text still in the buffer would otherwise follow the redirection into /dev/null.
    fflush(stdout);
    // The duplicate has to be taken before freopen, which closes the stream's own descriptor; the
    // results are written through it.
    const int resultsFd = dup(STDOUT_FILENO);
    if (freopen("/dev/null", "w", stdout) == nullptr) {
        return 1;
    }
    __gnu_cxx::stdio_filebuf<char> resultsBuffer(resultsFd, std::ios::out);
    std::ostream results(&resultsBuffer);

    initTrainWindow();
    if (run.showWindow) {
        trainWindow->show();
        trainWindow->resize(600, 300);
        QApplication::processEvents();
    }

    benchmark::ConsoleReporter reporter(benchmark::ConsoleReporter::OO_Tabular);
    reporter.SetOutputStream(&results);
    reporter.SetErrorStream(&results);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    if (run.after != nullptr) {
        run.after();
    }
    return 0;
}
