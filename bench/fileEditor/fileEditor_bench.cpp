// The question file editor and the memorybase tree under load: checking and
// typing in a 1 MB file, and a tree of 10,000 question files. Each figure has
// a peer in the same run to be read against. Run offscreen:
//   QT_QPA_PLATFORM=offscreen build/rel/bench/fileEditor/fileEditor_bench
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileSystemModel>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <Qsci/qsciscintilla.h>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <fmt/core.h>
#include <fstream>
#include <memory>

#include "api.h"
#include "fileCheck.h"
#include "fileEditor/questionFileEditor.h"
#include "mainWindow/checkedModel.h"
#include "questionCorpus.h"
#include "windowBenchMain.h"

namespace {

const std::string megabyte = everydayKrel(0, 1 << 20);
// The same with a mistake in its last question, where locating it costs most.
const std::string brokenMegabyte = megabyte + "\t- ]\n";

QTemporaryDir* scratch = nullptr;

// The floor: transpiling alone, as every load does.
void BM_Transpile1MB(benchmark::State& state) {
    for (auto _ : state) {
        Result<ParseInfo> result = transpileSilently(megabyte);
        deleteQuestions(result.value);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(megabyte.size()));
}
BENCHMARK(BM_Transpile1MB)->Unit(benchmark::kMillisecond);

// The live check's work on its worker thread: transpile, count, and for an
// error find its bytes.
void BM_LiveCheck1MB(benchmark::State& state) {
    const std::string& text = state.range(0) != 0 ? brokenMegabyte : megabyte;
    for (auto _ : state) {
        TextCheck check = checkText(text);
        locateError(text, check);
        benchmark::DoNotOptimize(check.errorBegin);
    }
    state.SetLabel(state.range(0) != 0 ? "error at the end" : "good");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_LiveCheck1MB)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// What one keystroke costs the GUI thread in a 1 MB file: the insertion and
// the styling of a screenful from it. Arg 0 is a plain QsciScintilla with no
// lexer, the floor; arg 1 the question file editor.
void BM_Keystroke1MB(benchmark::State& state) {
    QString path = scratch->filePath("typing.krel");
    std::ofstream(path.toStdString(), std::ios::binary | std::ios::trunc) << megabyte;
    std::unique_ptr<QsciScintilla> plain;
    QuestionFileEditor* window = nullptr;
    QsciScintilla* text = nullptr;
    if (state.range(0) == 0) {
        plain = std::make_unique<QsciScintilla>();
        plain->setUtf8(true);
        plain->setText(QString::fromStdString(megabyte));
        text = plain.get();
    } else {
        QString error;
        window = QuestionFileEditor::open(path, &error);
        text = window->textEdit();
    }
    const long middle = long(megabyte.size() / 2);
    for (auto _ : state) {
        text->SendScintilla(QsciScintilla::SCI_INSERTTEXT, middle, "x");
        text->SendScintilla(QsciScintilla::SCI_COLOURISE, middle, middle + 4000);
        state.PauseTiming();
        text->SendScintilla(QsciScintilla::SCI_DELETERANGE, middle, 1);
        QApplication::processEvents();
        state.ResumeTiming();
    }
    state.SetLabel(state.range(0) == 0 ? "no lexer" : "question editor");
    if (window != nullptr) {
        text->setModified(false);
        window->close();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
BENCHMARK(BM_Keystroke1MB)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

QString treeFolder;

// 10,000 question files of about 2 KB, every tenth broken.
void makeTree() {
    treeFolder = scratch->filePath("tree");
    QDir().mkpath(treeFolder);
    const std::string text = everydayKrel(0, 2000);
    for (int i = 0; i < 10000; ++i) {
        std::ofstream(fmt::format("{}/file{:05}.krel", treeFolder.toStdString(), i),
                      std::ios::binary)
            << text << (i % 10 == 0 ? "\t- ]\n" : "");
    }
}

// Shows the folder in a tree and turns the event loop until the model is done
// (every file checked, or for the plain model every row listed), measuring the
// longest gap between two ticks of a 1 ms timer. Arg 0 is QFileSystemModel
// alone, the peer; arg 1 the tree's checking model.
void BM_TreeScan10k(benchmark::State& state) {
    double longestGap = 0;
    for (auto _ : state) {
        std::unique_ptr<QFileSystemModel> model;
        auto* checked = state.range(0) != 0 ? new CheckedModel() : nullptr;
        model.reset(checked != nullptr ? checked : new QFileSystemModel());
        QTreeView view;
        view.setUniformRowHeights(true); // as the main window's tree
        view.setModel(model.get());
        view.show();

        QElapsedTimer clock;
        qint64 lastTick = 0;
        qint64 gap = 0;
        QTimer ticks;
        ticks.setInterval(1);
        QObject::connect(&ticks, &QTimer::timeout, [&] {
            qint64 now = clock.nsecsElapsed();
            gap = std::max(gap, now - lastTick);
            lastTick = now;
        });
        bool listed = false;
        QObject::connect(model.get(), &QFileSystemModel::directoryLoaded,
                         [&](const QString& path) { listed = listed || path == treeFolder; });
        clock.start();
        ticks.start();
        model->setRootPath(treeFolder);
        view.setRootIndex(model->index(treeFolder));
        auto done = [&] {
            return listed && model->rowCount(view.rootIndex()) == 10000 &&
                   (checked == nullptr ||
                    (checked->checksPending() == 0 &&
                     !model->data(model->index(treeFolder + "/file09999.krel"), Qt::ToolTipRole)
                          .isNull()));
        };
        while (!done()) {
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        }
        // And a while on: the model sorts and the view lays its rows out later.
        QElapsedTimer after;
        after.start();
        while (after.elapsed() < 500) {
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        }
        ticks.stop();
        qint64 now = clock.nsecsElapsed();
        gap = std::max(gap, now - lastTick);
        longestGap = std::max(longestGap, double(gap) / 1e6);
    }
    state.counters["longest_gap_ms"] = longestGap;
    state.SetLabel(state.range(0) == 0 ? "QFileSystemModel" : "checked model");
}
BENCHMARK(BM_TreeScan10k)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

void makeFiles(QTemporaryDir& dir) {
    scratch = &dir;
    makeTree();
}

} // namespace

int main(int argc, char** argv) {
    return runWindowBenchmarks(argc, argv, {makeFiles});
}
