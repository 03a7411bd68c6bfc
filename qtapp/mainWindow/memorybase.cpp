#include <QDir>
#include <filesystem>
#include <fmt/core.h>
#include <fstream>
#include <iterator>

#include "api.h"
#include "mainWindow.h"
#include "trainWindow.h"

std::string currentPath = VANTLE_MEMORYBASE;
std::string currentKrel;
QFileSystemModel* model = nullptr;
QLabel* krelLabel = nullptr;
QTreeView* krelList = nullptr;
QLabel* deckListLabel = nullptr;
std::vector<Question*> questions;

void onOpenMemorybase(QFileDialog* dialog) {
    dialog->setDirectory(QDir::homePath());
    dialog->setFileMode(QFileDialog::Directory);
    dialog->open();
    // Reconnected on every opening, so the dialog always has exactly one
    // connection to pickDirectory however often it was opened.
    QObject::disconnect(dialog, &QFileDialog::fileSelected, nullptr, nullptr);
    QObject::connect(dialog, &QFileDialog::fileSelected, pickDirectory);
}

void pickDirectory(QString directory) {
    currentPath = directory.toStdString();
    if (directory.isEmpty()) {
        krelLabel->setText(directory);
        return;
    }
    model->setRootPath(directory);
    krelList->setRootIndex(model->index(directory));
    krelLabel->setText(
        QString::fromStdString(fmt::format(memorybaseCaption, getFilename(currentPath))));
    currentKrel.clear();
    reloadKrel();
}

// The model's path rather than its cached file info, which can carry a
// doubled leading slash ("//tmp/...").
void onTreeDoubleClicked(const QModelIndex& index) {
    currentKrel = model->filePath(index).toStdString();
    reloadKrel();
}

// The last element of a path, as a search for "(.+\/)*(.+)" captures it in
// its second group. The pattern's dots stop at line breaks, so the search
// works on the first run of bytes without one. Each repetition of the first
// group needs a byte before its slash, and the second group a byte after it:
// the element starts after the last slash with a byte on either side.
std::string getFilename(std::string path) {
    auto isLineBreak = [](char c) { return c == '\n' || c == '\r'; };
    size_t begin = 0;
    while (begin < path.size() && isLineBreak(path[begin])) {
        ++begin;
    }
    size_t end = begin;
    while (end < path.size() && !isLineBreak(path[end])) {
        ++end;
    }
    size_t elementStart = begin;
    for (size_t i = begin + 1; i + 1 < end; ++i) {
        if (path[i] == '/') {
            elementStart = i + 1;
        }
    }
    return path.substr(elementStart, end - elementStart);
}

void releaseQuestions() {
    // A folder session owns its questions: a load leaves it alone.
    if (!practisesFolderSession()) {
        setQuestions({});
    }
    ParseInfo owned{std::move(questions), 0};
    deleteQuestions(owned);
    questions.clear();
}

// A directory opens as a stream on Linux and then reads as nothing; it
// counts as a file that cannot be opened.
static std::ifstream openKrel(const std::string& path) {
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) {
        return {};
    }
    return std::ifstream(path, std::ios::binary);
}

void reloadKrel() {
    std::ifstream file = openKrel(currentKrel);
    for (Krel* card : krels) {
        card->wKrel.hide();
    }
    releaseQuestions();
    // Until a load succeeds there is nothing to page through.
    makePages();
    hidePageRow();

    std::string filename = getFilename(currentKrel);
    deckListLabel->setText(
        filename.empty() ? QString() : QString::fromStdString(fmt::format(krelCaption, filename)));
    if (!file.is_open()) {
        fmt::print(couldNotOpenMessage, currentKrel);
        return;
    }

    std::string fileContent{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    Result<ParseInfo> result = transpile(std::move(fileContent), true);
    while (!errorViews.empty()) {
        ErrorView* view = errorViews.back();
        errorViews.pop_back();
        view->box.hide();
        releaseError(&view);
    }

    if (result.error.empty()) {
        // Reported two hours on from the header's time; 0 means no header.
        time_t lastTrainedAt = result.value.lastTrainedAt;
        time_t trainedAt = lastTrainedAt == 0 ? 0 : lastTrainedAt + 7200;
        fmt::print(lastTrainedMessage, trainedAt);
        questions = std::move(result.value.questions);
        makePages();
        SwitchPage(0);
        noticeQuestionFileReloaded();
    } else {
        fmt::print(compilationErrorMessage, result.error);
        showErrorBox(
            fmt::format(transpileErrorText, filename, result.error, result.row, result.column));
    }
}
