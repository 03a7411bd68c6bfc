// Loading a large question file into the main window, next to transpiling it
// alone, and one page switch. Run offscreen:
//   QT_QPA_PLATFORM=offscreen build/.../bench/mainwindow/mainwindow_bench
#include <QApplication>
#include <QDir>
#include <QMainWindow>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <fcntl.h>
#include <fmt/core.h>
#include <fstream>
#include <unistd.h>

#include "api.h"
#include "mainWindow/mainWindow.h"

namespace {

constexpr int questionCount = 5000;

// Questions of every kind in turn, with texts of everyday length.
std::string largeKrel() {
    std::string text = "03.04.2024 18\\:30\n";
    for (int i = 0; i < questionCount; ++i) {
        switch (i % 4) {
        case 0:
            text += fmt::format("- What is the capital of country number {}? >\n"
                                "\t- The city of {}\n",
                                i, i);
            break;
        case 1:
            text += fmt::format("- [2.5] Which of these numbers are prime, question {}? >\n"
                                "\t+ 2\n\t+ 3\n\t- 4\n\t+ 5\n\t- 6\n",
                                i);
            break;
        case 2:
            text += fmt::format("- Put the planets in order, question {} >\n"
                                "\t-^ Mercury\n\t-^ Venus\n\t-^ Earth\n\t-^ Mars\n",
                                i);
            break;
        default:
            text += fmt::format("- Sort the animals, question {} >\n"
                                "\t- Mammals:\n\t\t- dog\n\t\t- cat\n\t- Birds:\n\t\t- crow\n",
                                i);
            break;
        }
    }
    return text;
}

// Sends standard output to /dev/null while one benchmark runs; the reporter
// prints its line after the benchmark returns.
class Silenced {
  public:
    Silenced() {
        std::fflush(stdout);
        saved = dup(STDOUT_FILENO);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        close(null);
    }
    ~Silenced() {
        std::fflush(stdout);
        dup2(saved, STDOUT_FILENO);
        close(saved);
    }

  private:
    int saved;
};

std::string krelText;
std::string krelPath;

void BM_Transpile(benchmark::State& state) {
    Silenced quiet;
    for (auto _ : state) {
        Result<ParseInfo> result = transpile(krelText, true);
        state.PauseTiming();
        deleteQuestions(result.value);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Transpile)->Unit(benchmark::kMillisecond);

// Without an event loop the events that showing widgets posts would pile up
// and slow every later iteration; a user's clicks come with the loop between.
void settle(benchmark::State& state) {
    state.PauseTiming();
    QApplication::processEvents();
    state.ResumeTiming();
}

// Reading, transpiling, freeing the previous file's questions and filling the
// first page of cards.
void BM_ReloadKrel(benchmark::State& state) {
    Silenced quiet;
    currentKrel = krelPath;
    for (auto _ : state) {
        reloadKrel();
        settle(state);
    }
    state.counters["questions"] = static_cast<double>(questions.size());
}
BENCHMARK(BM_ReloadKrel)->Unit(benchmark::kMillisecond);

// The same, until the toolkit has laid out and painted the page.
void BM_ReloadKrelAndPaint(benchmark::State& state) {
    Silenced quiet;
    currentKrel = krelPath;
    for (auto _ : state) {
        reloadKrel();
        QApplication::processEvents();
    }
}
BENCHMARK(BM_ReloadKrelAndPaint)->Unit(benchmark::kMillisecond);

void loadLargeKrel() {
    Silenced quiet;
    currentKrel = krelPath;
    reloadKrel();
    QApplication::processEvents();
}

void BM_SwitchPage(benchmark::State& state) {
    loadLargeKrel();
    int page = 0;
    for (auto _ : state) {
        page = (page + 1) % static_cast<int>(pages.size());
        SwitchPage(page);
        settle(state);
    }
}
BENCHMARK(BM_SwitchPage)->Unit(benchmark::kMicrosecond);

void BM_SwitchPageAndPaint(benchmark::State& state) {
    loadLargeKrel();
    int page = 0;
    for (auto _ : state) {
        page = (page + 1) % static_cast<int>(pages.size());
        SwitchPage(page);
        QApplication::processEvents();
    }
}
BENCHMARK(BM_SwitchPageAndPaint)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    QTemporaryDir dir;
    krelText = largeKrel();
    krelPath = QDir(dir.path()).filePath("large.krel").toStdString();
    std::ofstream(krelPath, std::ios::binary) << krelText;

    QMainWindow window;
    buildMainWindow(window);
    window.show();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    releaseMainWindow();
    return 0;
}
