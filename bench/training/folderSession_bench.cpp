// A folder session of 10,000 files of 10 questions each: how long until the
// first question shows, and the longest the event loop stands still meanwhile,
// as a timer ticking every millisecond sees it. Peers in the same run: the same
// reading done on the GUI thread (what a load on the GUI thread would cost the
// loop), and the loop's own longest gap while idle (the floor).

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <fmt/core.h>
#include <fstream>
#include <memory>

#include "training/folderSession.h"
#include "training/trainInternal.h"
#include "trainingBenchMain.h"

static constexpr int folderCount = 100;
static constexpr int filesPerFolder = 100;
static constexpr int questionsPerFile = 10;

static QTemporaryDir* memorybase = nullptr;

static void writeMemorybase() {
    memorybase = new QTemporaryDir();
    for (int f = 0; f < folderCount; ++f) {
        const QString folder = memorybase->filePath(QString("deck%1").arg(f, 3, 10, QChar('0')));
        QDir().mkpath(folder);
        for (int i = 0; i < filesPerFolder; ++i) {
            std::ofstream file(QDir(folder).filePath(QString("part%1.krel").arg(i)).toStdString());
            for (int q = 0; q < questionsPerFile; ++q) {
                file << fmt::format("- Question {} of part {} in deck {} >\n\t- Answer {}\n", q, i,
                                    f, q);
            }
        }
    }
}

// Watches the event loop: the longest time between two ticks of a 1 ms timer.
class GapProbe {
  public:
    GapProbe() {
        QObject::connect(&timer, &QTimer::timeout, [this] { tick(); });
        timer.setTimerType(Qt::PreciseTimer);
        timer.start(1);
        clock.start();
    }
    double longestGapMs() {
        tick();
        return double(longest) / 1e6;
    }

  private:
    void tick() {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - last);
        last = now;
    }
    QTimer timer;
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
};

static void BM_FolderSession(benchmark::State& state) {
    double longestGap = 0;
    size_t questionCount = 0;
    for (auto _ : state) {
        GapProbe probe;
        QElapsedTimer clock;
        clock.start();
        practiseFolder(memorybase->path());
        while (!lQuestionText->isVisible()) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        longestGap = std::max(longestGap, probe.longestGapMs());
        questionCount = trainQuestions.size();
    }
    state.counters["questions"] = double(questionCount);
    state.counters["longestGap_ms"] = longestGap;
}

static void BM_FolderReadOnGuiThread(benchmark::State& state) {
    double longestGap = 0;
    for (auto _ : state) {
        GapProbe probe;
        QElapsedTimer clock;
        clock.start();
        FolderSession session(memorybase->path().toStdString());
        session.read();
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        QCoreApplication::processEvents();
        longestGap = std::max(longestGap, probe.longestGapMs());
    }
    state.counters["longestGap_ms"] = longestGap;
}

static void BM_IdleEventLoop(benchmark::State& state) {
    double longestGap = 0;
    for (auto _ : state) {
        GapProbe probe;
        QEventLoop loop;
        QTimer::singleShot(200, &loop, &QEventLoop::quit);
        loop.exec();
        longestGap = std::max(longestGap, probe.longestGapMs());
    }
    state.counters["longestGap_ms"] = longestGap;
}

BENCHMARK(BM_FolderSession)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_FolderReadOnGuiThread)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_IdleEventLoop)->Unit(benchmark::kMillisecond)->Iterations(5);

static void removeMemorybase() {
    endFolderSession();
    delete memorybase;
}

int main(int argc, char** argv) {
    return runTrainingBenchmarks(argc, argv, {false, writeMemorybase, removeMemorybase});
}
