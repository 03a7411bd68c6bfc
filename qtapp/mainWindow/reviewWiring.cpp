/*
 * Connects the memory keeper, which holds the review history, with the rest of the main window.
 * Its signals refresh the due counts in the tree and the status bar, the time of the last practice
 * and an open statistics window, while a changed question file or a recorded answer makes it
 * refresh itself. makeMemory has to run after the tree's model and the last-practised label are
 * made, because it uses both at once. The remaining functions open and sync the history, start
 * practice of due questions and pass editor saves on.
 */
#include <QAction>
#include <QDateTime>
#include <QFile>
#include <QKeySequence>
#include <QStatusBar>
#include <fmt/core.h>

#include "checkedModel.h"
#include "fileEditor/questionFileEditor.h"
#include "mainWindow.h"
#include "recorder.h"
#include "reviews/memoryKeeper.h"
#include "statistics/openStatistics.h"
#include "trainWindow.h"

QLabel* dueTodayLabel = nullptr;

// Hidden while empty, so that the bar shows no gap for it.
void showLastPractised() {
    // Looks at the loaded questions only; 0 stands for none of them reviewed yet.
    const int64_t newest = memoryKeeper->newestReviewMs(questions);
    lastPractisedLabel->setText(newest == 0
                                    ? QString()
                                    : QString::fromLatin1(lastPractisedText)
                                          .arg(QDateTime::fromMSecsSinceEpoch(newest).toString(
                                              QStringLiteral("dd.MM.yyyy hh:mm"))));
    lastPractisedLabel->setVisible(newest != 0);
}

static void showDueCounts() {
    // The cast holds because the left pane makes `model` as a CheckedModel.
    static_cast<CheckedModel*>(model)->setDueCounts(memoryKeeper->dueCounts());
    dueTodayLabel->setText(
        QString::fromStdString(fmt::format("{} due today", memoryKeeper->dueToday())));
}

void makeMemory(QMainWindow& window) {
    memoryKeeper = new MemoryKeeper(&window);
    // The keeper is looked up at each call, so this must not be called once the window, its
    // parent, has deleted it.
    nextReviewDays = [](const Question& question, int grade, int64_t atMs) {
        return memoryKeeper->nextReviewDays(question, grade, atMs);
    };
    dueTodayLabel = new QLabel();
    dueTodayLabel->setObjectName("dueToday");
    dueTodayLabel->setTextFormat(Qt::PlainText);
    window.statusBar()->addPermanentWidget(dueTodayLabel);
    QObject::connect(memoryKeeper, &MemoryKeeper::dueCountsChanged, showDueCounts);
    // The history arrives with the counts, and grows by each answer.
    QObject::connect(memoryKeeper, &MemoryKeeper::dueCountsChanged, showLastPractised);
    // The label is updated straight from the answer, without waiting for new counts.
    QObject::connect(memoryKeeper, &MemoryKeeper::answerRecorded, &window,
                     [] { showLastPractised(); });
    QObject::connect(memoryKeeper, &MemoryKeeper::answerRecorded, memoryKeeper,
                     &MemoryKeeper::refresh);
    // An open statistics window shows the answer at once, not only once its
    // watch of the logs hears of the append.
    QObject::connect(memoryKeeper, &MemoryKeeper::answerRecorded, &window,
                     [] { statisticsAnswerRecorded(); });
    QObject::connect(static_cast<CheckedModel*>(model), &CheckedModel::questionFileChanged,
                     memoryKeeper, &MemoryKeeper::refresh);
    // Fills the label and the tree before the first signal arrives.
    showDueCounts();
}

void openMemory(bool exists) {
    // A memorybase folder that does not exist is passed as an empty path, not by its name.
    memoryKeeper->open(exists ? currentPath : std::string());
}

void endMemory() {
    // Closing down may come here without makeMemory having run.
    if (memoryKeeper != nullptr) {
        memoryKeeper->sync();
    }
}

void addPractiseDueAction(QMenu* fileMenu) {
    QAction* action = fileMenu->addAction("Practise due questions");
    action->setShortcut(QKeySequence(QStringLiteral("Ctrl+D")));
    QObject::connect(action, &QAction::triggered, [] { practiseDueIn(QString()); });
}

void practiseDueIn(const QString& folder) {
    if (currentPath.empty()) {
        return;
    }
    std::string relative;
    // An empty `folder` means the whole memorybase, and `relative` stays empty for it. Otherwise
    // practice gets the folder's place relative to the memorybase, and a folder without such a
    // place starts nothing.
    if (!folder.isEmpty()) {
        std::optional<std::string> place =
            pathInMemorybase(currentPath, QFile::encodeName(folder).toStdString());
        if (!place.has_value()) {
            return;
        }
        relative = std::move(*place);
    }
    practiseDue(QFile::decodeName(currentPath.c_str()), QFile::decodeName(relative.c_str()));
}

void keepCarries(QuestionFileEditor* editor) {
    // To be called once for each editor, as a second connection would report each save twice. With
    // the keeper as context, the connection ends when either of the two is deleted.
    QObject::connect(editor, &QuestionFileEditor::textSaved, memoryKeeper,
                     [](const QString& path, const QByteArray& before, const QByteArray& saved) {
                         memoryKeeper->carryOnSave(QFile::encodeName(path).toStdString(),
                                                   before.toStdString(), saved.toStdString());
                     });
}
