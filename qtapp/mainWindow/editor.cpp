#include <Qsci/qscilexercpp.h>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fmt/core.h>
#include <sys/stat.h>
#include <unistd.h>

#include "api.h"
#include "desktop/closeKeys.h"
#include "fileEditorEntries.h"
#include "mainWindow.h"
#include "saveFile.h"
#include "standardOutput.h"

QsciScintilla* editor = nullptr;
QMainWindow* editorWindow = nullptr;
std::string editedFile;
int32_t editedRow = 0;
const char* const savePath = "generated.krel";

// The editor does not own its lexer.
static QsciLexerCPP* lexer = nullptr;

void makeEditorWindow() {
    editorWindow = new QMainWindow();
    editorWindow->setWindowTitle("QScintilla Simple Editor");
    editorWindow->resize(800, 600);
    auto* wEditor = new QWidget();
    auto* vlEditor = new QVBoxLayout(wEditor);

    // Nothing typed here is kept: the way to the question's file stands above it.
    auto* notSaved = new QWidget();
    auto* hNotSaved = new QHBoxLayout(notSaved);
    hNotSaved->setContentsMargins(0, 0, 0, 0);
    auto* notSavedText = new QLabel(notSavedLine);
    auto* editInFile = new QToolButton();
    editInFile->setObjectName("editInFile");
    editInFile->setText("Edit in file");
    hNotSaved->addWidget(notSavedText);
    hNotSaved->addWidget(editInFile);
    hNotSaved->addStretch(1);
    QObject::connect(editInFile, &QToolButton::clicked, onEditInFile);

    editor = new QsciScintilla();
    lexer = new QsciLexerCPP(nullptr, false);
    editor->setLexer(lexer);
    editor->setUtf8(true);
    editor->setMarginWidth(0, 15);

    // Its "Save" is not wired: text edited here is never stored.
    auto* editorButtons = new QWidget();
    auto* buttonLayout = new QHBoxLayout(editorButtons);
    auto* saveEdited = new QToolButton();
    saveEdited->setText("Save");
    buttonLayout->addWidget(saveEdited);

    vlEditor->addWidget(notSaved);
    vlEditor->addWidget(editor);
    vlEditor->addWidget(editorButtons);
    editorWindow->setCentralWidget(wEditor);
    keepSizeOf(editorWindow, editorWindowSizeKey);
    closeOnEscapeAndCtrlW(editorWindow);
}

QMainWindow* ensureEditorWindow() {
    if (editorWindow == nullptr) {
        makeEditorWindow();
    }
    return editorWindow;
}

void onEditInFile() {
    if (!editedFile.empty()) {
        editQuestionFileAt(QString::fromStdString(editedFile), editedRow);
    }
}

void destroyEditorWindow() {
    delete editorWindow;
    editorWindow = nullptr;
    editor = nullptr;
    delete lexer;
    lexer = nullptr;
}

std::string saveTempPath(const std::string& target) {
    return temporaryPathFor(target);
}

// The file a Save replaces: the end of the chain of links that starts at
// `path`, so that the link stays a link. A path that does not exist (yet) is
// its own end.
static std::string followLinks(std::string path, int& error) {
    for (int depth = 0; depth < 40; ++depth) {
        struct stat info {};
        if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
            return path;
        }
        std::string target(PATH_MAX, '\0');
        ssize_t length = readlink(path.c_str(), target.data(), target.size());
        if (length < 0) {
            error = errno;
            return path;
        }
        target.resize(size_t(length));
        size_t slash = path.rfind('/');
        if (target.front() != '/' && slash != std::string::npos) {
            target.insert(0, path, 0, slash + 1);
        }
        path = std::move(target);
    }
    error = ELOOP;
    return path;
}

// The box of the last failed Save, while it is on screen.
static ErrorView* saveError = nullptr;

// Written beside the target, synced and renamed into place, so that a failed
// or interrupted save leaves the previous file as it was.
void onSave() {
    std::string text = outputKrel(questions);
    int error = 0;
    std::string reason;
    std::string target = followLinks(savePath, error);
    if (error == 0) {
        FileFacts existing = factsAt(target);
        error = existing.error;
        if (Refusal refusal = refusalOf(existing); error == 0 && refusal != Refusal::None) {
            reason = refusalReason(refusal);
        } else if (error == 0) {
            removeStaleTemporaries(target);
            error = replaceFile(target, saveTempPath(target), text, existing).error;
        }
    }
    std::error_code pathError;
    std::filesystem::path shown = std::filesystem::absolute(savePath, pathError);
    if (pathError) {
        shown = savePath;
    }
    if (error == 0 && reason.empty()) {
        releaseShownError(&saveError);
        // The file is named by where the user finds it, its link not followed.
        showStatus(QString::fromStdString(
            questions.size() == 1 ? fmt::format(savedOneText, shown.string())
                                  : fmt::format(savedText, questions.size(), shown.string())));
        return;
    }
    // An earlier success must not stand beside the failure.
    clearStatus();
    std::string message =
        fmt::format(couldNotSaveText, fmt::format("{}: {}", shown.string(),
                                                  reason.empty() ? strerror(error) : reason));
    printOut("{}\n", message);
    showErrorBox(message, &saveError);
}
