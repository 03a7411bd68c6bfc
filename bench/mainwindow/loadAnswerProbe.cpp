// How long the main window stays unanswered by a load of a large file, with
// standard output wherever the caller points it (a terminal, a pipe, /dev/null):
//   loadAnswerProbe FILE REPORT
// loads FILE (written first, 41 MB of everyday questions, if it is missing),
// and writes to REPORT, in milliseconds: the load until its cards are painted,
// the wait of a timer posted once they are, the longest gap between ticks of a
// 5 ms timer over the next two seconds, and how long the output then took to
// be written out.
#include <QApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fmt/core.h>
#include <fstream>

#include "mainWindow/mainWindow.h"
#include "questionCorpus.h"
#include "standardOutput.h"

namespace {

using Clock = std::chrono::steady_clock;

// The offscreen platform warns on the GUI thread about every window operation
// it cannot carry out; under a terminal those lines share the device with the
// dumps and would time the terminal, not the window (a real platform is quiet).
void dropPlatformNoise(QtMsgType, const QMessageLogContext&, const QString& message) {
    if (!message.startsWith("This plugin does not support")) {
        std::fprintf(stderr, "%s\n", qPrintable(message));
    }
}

double msBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: loadAnswerProbe FILE REPORT\n");
        return 2;
    }
    if (!std::filesystem::exists(argv[1])) {
        std::ofstream(argv[1], std::ios::binary) << everydayKrel(500000);
    }
    qInstallMessageHandler(dropPlatformNoise);
    QApplication app(argc, argv);
    QMainWindow window;
    makeMainWindow(window);
    window.resize(1024, 768);
    window.show();
    openStartMemorybase();
    QApplication::processEvents();
    flushOut();

    const Clock::time_point start = Clock::now();
    currentKrel = argv[1];
    reloadKrel();
    QApplication::processEvents();
    const Clock::time_point shown = Clock::now();

    double firstAnswer = -1, longestGap = 0;
    QTimer::singleShot(0, [&] { firstAnswer = msBetween(shown, Clock::now()); });
    Clock::time_point lastTick = shown;
    QTimer ticks;
    ticks.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        Clock::time_point now = Clock::now();
        longestGap = std::max(longestGap, msBetween(lastTick, now));
        lastTick = now;
        if (msBetween(shown, now) > 2000) {
            QCoreApplication::quit();
        }
    });
    ticks.start(5);
    app.exec();

    const Clock::time_point written = Clock::now();
    flushOut();
    const double drain = msBetween(written, Clock::now());
    std::ofstream(argv[2]) << fmt::format(
        "load {:.0f} first {:.1f} gap {:.1f} drain {:.0f} cards {}\n", msBetween(start, shown),
        firstAnswer, longestGap, drain, krels.size());
    destroyMainWindow();
    return 0;
}
