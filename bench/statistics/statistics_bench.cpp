// The statistics window on a memorybase of 1,000,000 review records in three
// logs (10,000 questions in 1,000 files): the figures against the replay that
// every due count needs, both read from disk in the same run; the window
// from its opening to its figures on screen, with the longest time the GUI
// thread did not run its event loop meanwhile; and one repaint of each chart
// at 1200 pixels. Run offscreen:
//   QT_QPA_PLATFORM=offscreen build/rel/bench/statistics/statistics_bench
// The replay's headers before Qt's: Qt defines `slots` as a macro, which a
// member of the replay's state map is named.
#include "catalogue.h"
#include "logs.h"
#include "replay.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <chrono>
#include <filesystem>
#include <fmt/core.h>
#include <fstream>
#include <random>

#include "api.h"
#include "dates.h"
#include "key.h"
#include "statistics.h"
#include "statistics/calendarChart.h"
#include "statistics/forecastChart.h"
#include "statistics/openStatistics.h"
#include "statistics/retentionChart.h"
#include "statistics/reviewsChart.h"
#include "statistics/statisticsWindow.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int fileCount = 1000;
constexpr int questionsPerFile = 10;
constexpr int recordCount = 1000000;
constexpr int logCount = 3;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The memorybase, made once per run in a temporary folder.
class Corpus {
  public:
    Corpus() {
        base = fs::path(folder.path().toStdString()) / "memorybase";
        std::vector<std::pair<std::string, std::string>> questions; // key, path
        for (int f = 0; f < fileCount; ++f) {
            const std::string name = fmt::format("topic{:03}/file{:04}.krel", f % 37, f);
            std::string text;
            for (int q = 0; q < questionsPerFile; ++q) {
                text += fmt::format("- Question {} of file {} >\n\t- answer {}\n", q, f, q);
            }
            fs::create_directories((base / name).parent_path());
            std::ofstream(base / name, std::ios::binary) << text;
            Result<ParseInfo> parsed = transpileSilently(text);
            for (const Question* question : parsed.value.questions) {
                questions.emplace_back(keyText(questionKey(*question)), name);
            }
            deleteQuestions(parsed.value);
        }
        // A year of answers, each log in time order as its device wrote it.
        const fs::path logs = base / reviewsFolderPath;
        fs::create_directories(logs);
        std::mt19937_64 random(17);
        const int64_t end = nowMs() - 60 * 1000;
        const int64_t start = end - int64_t(365) * 86400 * 1000;
        for (int l = 0; l < logCount; ++l) {
            std::vector<int64_t> times(recordCount / logCount);
            for (int64_t& time : times) {
                time = std::uniform_int_distribution<int64_t>(start, end)(random);
            }
            std::sort(times.begin(), times.end());
            std::string text = logHeaderLine;
            for (int64_t time : times) {
                const auto& [key, path] = questions[std::uniform_int_distribution<size_t>(
                    0, questions.size() - 1)(random)];
                const int grade = std::discrete_distribution<int>({0, 10, 5, 80, 5})(random);
                text += fmt::format("{}\t{}\t{}\t{}\t{}\n", logTimeText(time), key, grade,
                                    std::uniform_int_distribution<int>(800, 30000)(random), path);
            }
            std::ofstream(logs / fmt::format("{:016x}.tsv", 0xa11ce + l), std::ios::binary) << text;
        }
    }

    std::string path() const { return base.native(); }

  private:
    QTemporaryDir folder;
    fs::path base;
};

const Corpus& corpus() {
    static const Corpus made;
    return made;
}

// What every due count reads: the logs and their replay.
double replaySeconds() {
    const auto start = Clock::now();
    History history = replay(readLogs(corpus().path()), nowMs());
    benchmark::DoNotOptimize(history.states.size());
    return secondsSince(start);
}

void BM_Replay(benchmark::State& state) {
    for (auto _ : state) {
        state.SetIterationTime(replaySeconds());
    }
}
BENCHMARK(BM_Replay)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The parts of the figures: the replay handing out every review it applied,
// and the questions of the memorybase.
void BM_ReplayKeepingReviews(benchmark::State& state) {
    for (auto _ : state) {
        History history = replay(readLogs(corpus().path()), nowMs(), KeepApplied::Yes);
        benchmark::DoNotOptimize(history.applied.size());
    }
}
BENCHMARK(BM_ReplayKeepingReviews)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_Catalogue(benchmark::State& state) {
    for (auto _ : state) {
        Catalogue catalogue = loadCatalogue(corpus().path());
        benchmark::DoNotOptimize(catalogue.files.size());
    }
}
BENCHMARK(BM_Catalogue)->Unit(benchmark::kMillisecond)->Iterations(5);

// The figures alone, Qt-free, against the replay timed just before.
void BM_Figures(benchmark::State& state) {
    double replayed = 0;
    double figured = 0;
    for (auto _ : state) {
        replayed += replaySeconds();
        const auto start = Clock::now();
        Statistics figures = readStatistics(corpus().path(), "", nowMs());
        benchmark::DoNotOptimize(figures.reviews);
        const double seconds = secondsSince(start);
        figured += seconds;
        state.SetIterationTime(seconds);
    }
    state.counters["vsReplay"] = figured / replayed;
}
BENCHMARK(BM_Figures)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// Opening the window until its figures are on screen, against the replay
// timed just before, and the longest gap between two turns of the event loop
// from the opening on.
void BM_OpenWindow(benchmark::State& state) {
    double replayed = 0;
    double opened = 0;
    double longestGap = 0;
    int openings = 0;
    for (auto _ : state) {
        replayed += replaySeconds();
        QElapsedTimer sinceTurn;
        QTimer turns;
        turns.setInterval(1);
        QObject::connect(&turns, &QTimer::timeout, [&] {
            longestGap = std::max(longestGap, sinceTurn.nsecsElapsed() / 1e6);
            sinceTurn.restart();
        });
        const auto start = Clock::now();
        sinceTurn.start();
        turns.start();
        // A folder that is not the one shown, so that every opening reads.
        openStatistics(QString::fromStdString(corpus().path()),
                       openings++ % 2 == 0 ? QString()
                                           : QString::fromStdString(corpus().path() + "/topic001"));
        longestGap = std::max(longestGap, sinceTurn.nsecsElapsed() / 1e6);
        sinceTurn.restart();
        QSignalSpy shown(statisticsWindow(), &StatisticsWindow::statisticsShown);
        while (shown.isEmpty() && secondsSince(start) < 60) {
            QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
            longestGap = std::max(longestGap, sinceTurn.nsecsElapsed() / 1e6);
            sinceTurn.restart();
        }
        const double seconds = secondsSince(start);
        turns.stop();
        if (shown.isEmpty()) {
            state.SkipWithError("the figures did not arrive");
            break;
        }
        opened += seconds;
        state.SetIterationTime(seconds);
    }
    state.counters["vsReplay"] = opened / replayed;
    state.counters["longestGapMs"] = longestGap;
}
BENCHMARK(BM_OpenWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(4);

// One repaint of a chart 1200 pixels wide showing the corpus's figures.
template <class Chart> void BM_RepaintChart(benchmark::State& state) {
    static const Statistics figures = readStatistics(corpus().path(), "", nowMs());
    Chart chart;
    chart.setStatistics(figures);
    chart.resize(1200, chart.sizeHint().height());
    QImage image(chart.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        chart.render(&image);
        benchmark::DoNotOptimize(image.bits());
    }
}
BENCHMARK(BM_RepaintChart<CalendarChart>)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RepaintChart<ReviewsChart>)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RepaintChart<ForecastChart>)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RepaintChart<RetentionChart>)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    corpus();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
