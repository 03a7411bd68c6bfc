/*
 * Builds questions from short literal specs, reads list models back as plain values that tests can
 * compare, and sets up the shared window and output capture. The row probes walk a model from row
 * 0 down without changing it. Window setup also puts a message filter in front of the current Qt
 * handler, while a capture redirects the process's stdout descriptor until it is stopped or
 * destroyed.
 */
#include "trainTestSupport.h"

#include <QtGlobal>
#include <cstdio>
#include <unistd.h>

std::unique_ptr<MultiElementQuestion> makeMultiQuestion(const char* text, MultiElementType type,
                                                        std::initializer_list<ChoiceSpec> choices) {
    auto question = std::make_unique<MultiElementQuestion>();
    question->QuestionText = text;
    question->type = type;
    for (const ChoiceSpec& choice : choices) {
        question->Choices.push_back({choice.answer, choice.isCorrect});
    }
    return question;
}

std::unique_ptr<GroupQuestion> makeGroupQuestion(const char* text,
                                                 std::initializer_list<GroupSpec> groups) {
    auto question = std::make_unique<GroupQuestion>();
    question->QuestionText = text;
    for (const GroupSpec& group : groups) {
        question->Groups.push_back({group.name, group.elements});
    }
    return question;
}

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
        // A row without check-state data also reads as 0 (Qt::Unchecked); anyRowCheckable tells
        // the two apart.
        states.push_back(model->item(i)->checkState());
    }
    return states;
}

bool anyRowCheckable(const QStandardItemModel* model) {
    for (int i = 0; i < model->rowCount(); ++i) {
        const QStandardItem* item = model->item(i);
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
        // Installed before the window is built so that warnings raised meanwhile are filtered too.
        // Installing twice would make the filter its own fallback and recurse endlessly.
        testLogHandler = qInstallMessageHandler(dropPlatformNoise);
        initTrainWindow();
    }
}

StdoutCapture::StdoutCapture() {
    // Text buffered earlier must reach the old destination, not the capture.
    fflush(stdout);
    file = tmpfile();
    savedFd = dup(STDOUT_FILENO);
    dup2(fileno(file), STDOUT_FILENO);
}

StdoutCapture::~StdoutCapture() {
    stop();
}

std::string StdoutCapture::stop() {
    if (file == nullptr) {
        return {};
    }
    // Flush while the descriptor still points at the file, or the buffered tail would escape to
    // the real output.
    fflush(stdout);
    dup2(savedFd, STDOUT_FILENO);
    close(savedFd);
    std::string text;
    rewind(file);
    char buffer[4096];
    size_t read = 0;
    // 5000 captured bytes arrive as 4096, then 904, then 0 ends the loop.
    while ((read = fread(buffer, 1, sizeof buffer, file)) > 0) {
        text.append(buffer, read);
    }
    fclose(file);
    // Marks the capture as finished, so a later stop, including the destructor's, returns empty
    // and closes nothing twice.
    file = nullptr;
    return text;
}
