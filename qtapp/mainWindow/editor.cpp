#include <Qsci/qscilexercpp.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fmt/core.h>
#include <unistd.h>

#include "api.h"
#include "mainWindow.h"

QsciScintilla* editor = nullptr;
QMainWindow* editorWindow = nullptr;
const char* const savePath = "generated.krel";

// The editor does not own its lexer.
static QsciLexerCPP* lexer = nullptr;

void makeEditorWindow() {
    editorWindow = new QMainWindow();
    editorWindow->setWindowTitle("QScintilla Simple Editor");
    editorWindow->resize(800, 600);
    auto* wEditor = new QWidget();
    auto* vlEditor = new QVBoxLayout(wEditor);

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

    vlEditor->addWidget(editor);
    vlEditor->addWidget(editorButtons);
    editorWindow->setCentralWidget(wEditor);
}

void destroyEditorWindow() {
    delete editorWindow;
    editorWindow = nullptr;
    editor = nullptr;
    delete lexer;
    lexer = nullptr;
}

// Per process, so that two running instances never write the same one.
std::string saveTempPath() {
    return fmt::format("{}.{}.tmp", savePath, getpid());
}

// Writes all of `text` to a new file at `path` and flushes it to disk.
// Returns 0, or the errno of the step that failed with the file removed again.
static int writeWhole(const std::string& path, const std::string& text) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        return errno;
    }
    int error = 0;
    const char* data = text.data();
    size_t left = text.size();
    while (left > 0 && error == 0) {
        ssize_t written = write(fd, data, left);
        if (written >= 0) {
            data += written;
            left -= static_cast<size_t>(written);
        } else if (errno != EINTR) {
            error = errno;
        }
    }
    // Some file systems cannot sync (EINVAL); the data is written all the same.
    if (error == 0 && fsync(fd) != 0 && errno != EINVAL) {
        error = errno;
    }
    if (close(fd) != 0 && error == 0) {
        error = errno;
    }
    if (error != 0) {
        unlink(path.c_str());
    }
    return error;
}

// Written beside the target and renamed into place, so that a failed save
// leaves the previous file as it was.
void onSave() {
    std::string text = outputKrel(questions);
    std::string tempPath = saveTempPath();
    int error = writeWhole(tempPath, text);
    if (error == 0 && std::rename(tempPath.c_str(), savePath) != 0) {
        error = errno;
        unlink(tempPath.c_str());
    }
    if (error == 0) {
        return;
    }

    std::error_code pathError;
    std::filesystem::path target = std::filesystem::absolute(savePath, pathError);
    if (pathError) {
        target = savePath;
    }
    std::string reason = fmt::format("{}: {}", target.string(), strerror(error));
    std::string message = fmt::format(couldNotSaveText, reason);
    fmt::print("{}\n", message);
    showErrorBox(message);
}
