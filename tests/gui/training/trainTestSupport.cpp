/*
 * Reads list models back as plain values, builds large group questions and creates the training
 * window once per process. The row probes walk a model from its first row to its last and return
 * one entry per row, so a test can compare a whole list at once. The window's creation also puts a
 * message filter in front of the log handler then installed, which keeps every other message
 * flowing to it.
 */
#include "trainTestSupport.h"

#include <QtGlobal>

QStringList rowTexts(const QStandardItemModel* model) {
    QStringList texts;
    for (int i = 0; i < model->rowCount(); ++i) {
        texts << model->item(i)->text();
    }
    return texts;
}

std::vector<int> rowMarks(const QStandardItemModel* model) {
    std::vector<int> marks;
    for (int i = 0; i < model->rowCount(); ++i) {
        marks.push_back(model->item(i)->data(resultMarkRole).toInt());
    }
    return marks;
}

std::vector<int> rowCheckStates(const QStandardItemModel* model) {
    std::vector<int> states;
    for (int i = 0; i < model->rowCount(); ++i) {
        states.push_back(model->item(i)->checkState());
    }
    return states;
}

bool anyRowCheckable(const QStandardItemModel* model) {
    for (int i = 0; i < model->rowCount(); ++i) {
        const QStandardItem* item = model->item(i);
        // An unset check state reads as Unchecked through checkState(), so only the raw role data
        // shows that the row carries none.
        if (item->isCheckable() || item->data(Qt::CheckStateRole).isValid()) {
            return true;
        }
    }
    return false;
}

static QtMessageHandler testLogHandler = nullptr;

// The offscreen platform warns about every size hint it cannot pass on; the
// warning says nothing about the window and would land in captured output.
static void dropPlatformNoise(QtMsgType type, const QMessageLogContext& context,
                              const QString& message) {
    if (message == "This plugin does not support propagateSizeHints()") {
        return;
    }
    testLogHandler(type, context, message);
}

void ensureTrainWindow() {
    if (trainWindow == nullptr) {
        // Installed before the window is built, so that messages from building it are filtered
        // too.
        testLogHandler = qInstallMessageHandler(dropPlatformNoise);
        initTrainWindow();
    }
}

std::unique_ptr<GroupQuestion> makeManyGroups(int groups) {
    auto question = std::make_unique<GroupQuestion>();
    question->QuestionText = "Sort the elements";
    for (int g = 0; g < groups; ++g) {
        question->Groups.push_back(
            {"group " + std::to_string(g),
             {"element " + std::to_string(2 * g), "element " + std::to_string(2 * g + 1)}});
    }
    return question;
}
