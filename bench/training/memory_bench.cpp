// What keeping answers costs the GUI thread. Recording one answer (its key,
// one append to the log, the history brought up to date) beside the floor of
// one write() of a line to a file opened O_APPEND. And the due counts of a
// memorybase of 10,000 files and 100,000 questions with 100,000 log records:
// the time until they arrive and the longest the event loop stands still
// meanwhile, beside the same counting done on the GUI thread and the idle
// loop's own longest gap (the floor).

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <fmt/core.h>
#include <fstream>
#include <memory>
#include <unistd.h>

#include "api.h"
#include "catalogue.h"
#include "dates.h"
#include "due.h"
#include "key.h"
#include "logs.h"
#include "mainWindow/checkedModel.h"
#include "replay.h"
#include "reviews/memoryKeeper.h"
#include "training/trainInternal.h"
#include "trainingBenchMain.h"

// 100 folders of 100 files with 10 questions each make 100,000 questions. logRecords matches that
// product, so the log holds one record per question. If the product grows and logRecords doesn't,
// the questions written last get no record.
static constexpr int folderCount = 100;
static constexpr int filesPerFolder = 100;
static constexpr int questionsPerFile = 10;
static constexpr int logRecords = 100000;

// Null until writeMemorybases runs. The two path strings below are filled at the same time, so the
// benchmarks that read them depend on that hook having run first.
static QTemporaryDir* scratch = nullptr;
static std::string memorybase;
static std::string smallMemorybase;

// One question with one answer, as question file text. The numbers q, i and f together make the
// wording different for every question of the large memorybase.
static std::string questionText(int q, int i, int f) {
    return fmt::format("- Question {} of part {} in deck {} >\n\t- Answer {}\n", q, i, f, q);
}

// Writes the files one by one but gathers the whole log in memory, and saves it at the end under
// the folder created for it.
static void writeMemorybases() {
    scratch = new QTemporaryDir();
    // The device id is made below the scratch folder, not in the real home.
    qputenv("HOME", scratch->path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", scratch->filePath("config").toLocal8Bit());
    memorybase = scratch->filePath("large").toStdString();
    smallMemorybase = scratch->filePath("small").toStdString();
    QDir().mkpath(QString::fromStdString(smallMemorybase));
    std::string log = logHeaderLine;
    const int64_t now = nowMs();
    int records = 0;
    for (int f = 0; f < folderCount; ++f) {
        const std::string folder = fmt::format("deck{:03}", f);
        QDir().mkpath(QString::fromStdString(memorybase + "/" + folder));
        for (int i = 0; i < filesPerFolder; ++i) {
            const std::string name = fmt::format("{}/part{}.krel", folder, i);
            std::string text;
            for (int q = 0; q < questionsPerFile; ++q) {
                text += questionText(q, i, f);
            }
            std::ofstream(memorybase + "/" + name) << text;
            // One record for every question of every file: a history for all.
            Result<ParseInfo> parsed = transpileSilently(text);
            // The keys are computed from the parsed questions and not from the raw text, so the
            // records carry what questionKey gives for these very files.
            for (const Question* question : parsed.value.questions) {
                if (records++ < logRecords) {
                    // The condition has already raised records, so the first record lies one day
                    // back, the 29th 29 days and the 30th none. 86400000 is a day in milliseconds;
                    // the 64-bit cast is needed because 29 days come to 2,505,600,000, more than a
                    // 32-bit int holds.
                    fmt::format_to(std::back_inserter(log), "{}\t{}\t3\t1000\t{}\n",
                                   logTimeText(now - int64_t(records % 30) * 86400000),
                                   keyText(questionKey(*question)), name);
                }
            }
            // Frees each file's questions before the next is parsed; the log keeps only text made
            // from them.
            deleteQuestions(parsed.value);
        }
    }
    QDir().mkpath(QString::fromStdString(memorybase + "/.vantle/reviews"));
    std::ofstream(memorybase + "/.vantle/reviews/0000000000000001.tsv") << log;
    // Two questions and no log, so recording an answer is measured on a small memorybase without
    // earlier records.
    std::ofstream(smallMemorybase + "/a.krel") << questionText(0, 0, 0) << questionText(1, 0, 0);
}

// Watches the event loop: the longest time between two ticks of a 1 ms timer.
class GapProbe {
  public:
    // The timer's callback holds this object's address, so a probe has to stay where it was built.
    // Ticks arrive only while this thread processes events, which is what makes a blocked event
    // loop show up as a gap.
    GapProbe() {
        QObject::connect(&timer, &QTimer::timeout, [this] { tick(); });
        // Qt's default coarse timers may drift by some per cent to group wake-ups; the precise
        // type aims at the millisecond.
        timer.setTimerType(Qt::PreciseTimer);
        timer.start(1);
        clock.start();
    }
    double longestGapMs() {
        // Closes the stretch since the last tick. Without it, a block lasting right up to this
        // call would go uncounted.
        tick();
        return double(longest) / 1e6;
    }

  private:
    // Ticks at 1.0 ms and 4.5 ms give a gap of 3.5 ms. The first gap counts from the start of the
    // clock, as last begins at 0.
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

static void BM_RecordOneAnswer(benchmark::State& state) {
    // The same text as a.krel, so the questions in memory match the file named to setQuestions
    // below.
    Result<ParseInfo> parsed = transpileSilently(questionText(0, 0, 0) + questionText(1, 0, 0));
    std::vector<Question*> questions = parsed.value.questions;
    {
        // The keeper lives in its own block so that it is gone before the questions are deleted.
        MemoryKeeper keeper;
        keeper.open(smallMemorybase);
        setQuestions(questions, smallMemorybase + "/a.krel");
        int64_t at = nowMs();
        size_t n = 0;
        for (auto _ : state) {
            FixedResult result;
            result.question = questions[n++ % questions.size()];
            result.outcome = Outcome::KnewIt;
            result.grade = 3;
            // Each answer gets a time one millisecond after the previous one, however fast the
            // loop runs, so no two share a timestamp.
            result.answeredAt = ++at;
            result.durationMs = 1200;
            keeper.resultFixed(practiceRun, result);
        }
        // Comes after the loop, so its cost is not part of the time per answer.
        keeper.sync();
        // Clears the list while the questions still exist; deleteQuestions would otherwise leave
        // it with dangling pointers.
        setQuestions({});
    }
    deleteQuestions(parsed.value);
}

// The floor: one line appended with one write().
static void BM_AppendOneLineFloor(benchmark::State& state) {
    const std::string path = scratch->filePath("floor.tsv").toStdString();
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    // Shaped like a log record: time, key, grade, duration and file, separated by tabs.
    const std::string line = "2024-05-01T10:00:00.000Z\t0123456789abcdef\t3\t1200\ta.krel\n";
    for (auto _ : state) {
        benchmark::DoNotOptimize(::write(fd, line.data(), line.size()));
    }
    ::close(fd);
}

static void BM_DueCountsArrive(benchmark::State& state) {
    double longestGap = 0;
    size_t counted = 0;
    CheckedModel model;
    model.setRootPath(QString::fromStdString(memorybase));
    for (auto _ : state) {
        MemoryKeeper keeper;
        // Connected before open, so that a change reported early is not missed.
        QObject::connect(&keeper, &MemoryKeeper::dueCountsChanged,
                         [&] { model.setDueCounts(keeper.dueCounts()); });
        // Started before open, so the time open itself keeps this thread busy counts towards the
        // gap.
        GapProbe probe;
        QElapsedTimer clock;
        clock.start();
        keeper.open(memorybase);
        // Waiting for events keeps the loop from spinning; the probe's 1 ms timer wakes it
        // regularly. It ends only once there are counts, so the memorybase must yield at least
        // one.
        while (keeper.dueCounts().isEmpty()) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        longestGap = std::max(longestGap, probe.longestGapMs());
        counted = keeper.dueToday();
    }
    state.counters["due"] = double(counted);
    state.counters["longestGap_ms"] = longestGap;
}

static void BM_DueCountsOnGuiThread(benchmark::State& state) {
    double longestGap = 0;
    for (auto _ : state) {
        GapProbe probe;
        QElapsedTimer clock;
        clock.start();
        // One moment serves both the replay and the count, so they agree on what is due.
        const int64_t now = nowMs();
        const Catalogue catalogue = loadCatalogue(memorybase);
        const History history = replay(readLogs(memorybase), now);
        benchmark::DoNotOptimize(countDue(catalogue, history, now));
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        // Runs after the time is taken, letting the overdue timer tick without adding to the
        // measured seconds.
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
        // 200 ms leave room for many ticks of the probe, and the largest gap of all iterations is
        // reported.
        QTimer::singleShot(200, &loop, &QEventLoop::quit);
        loop.exec();
        longestGap = std::max(longestGap, probe.longestGapMs());
    }
    state.counters["longestGap_ms"] = longestGap;
}

BENCHMARK(BM_RecordOneAnswer)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AppendOneLineFloor)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DueCountsArrive)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_DueCountsOnGuiThread)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_IdleEventLoop)->Unit(benchmark::kMillisecond)->Iterations(5);

// Deleting the QTemporaryDir also removes the folder on disk with both memorybases in it.
static void removeMemorybases() {
    delete scratch;
}

int main(int argc, char** argv) {
    // The false leaves the window built but not shown.
    return runTrainingBenchmarks(argc, argv, {false, writeMemorybases, removeMemorybases});
}
