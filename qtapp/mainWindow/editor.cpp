#include <Qsci/qscilexercpp.h>
#include <cerrno>
#include <charconv>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fmt/core.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

#include "api.h"
#include "fileEditorEntries.h"
#include "mainWindow.h"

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

// Per process, so that two running instances never write the same one.
std::string saveTempPath(const std::string& target) {
    return fmt::format("{}.{}.tmp", target, getpid());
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

// A Save killed mid-write leaves its temporary file behind: those beside
// `target` whose writing process has gone are removed. A process that runs
// (or that this user may not signal) keeps its file.
static void removeStaleTempFiles(const std::string& target) {
    size_t slash = target.rfind('/');
    std::string directory = slash == std::string::npos ? "." : target.substr(0, slash + 1);
    std::string prefix = (slash == std::string::npos ? target : target.substr(slash + 1)) + ".";
    DIR* entries = opendir(directory.c_str());
    if (entries == nullptr) {
        return;
    }
    while (dirent* entry = readdir(entries)) {
        std::string_view name = entry->d_name;
        if (!name.starts_with(prefix) || !name.ends_with(".tmp")) {
            continue;
        }
        std::string_view digits = name.substr(prefix.size(), name.size() - prefix.size() - 4);
        pid_t pid = 0;
        auto [end, parsed] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
        if (digits.empty() || parsed != std::errc() || end != digits.data() + digits.size() ||
            pid <= 0 || pid == getpid()) {
            continue;
        }
        if (kill(pid, 0) != 0 && errno == ESRCH) {
            unlinkat(dirfd(entries), entry->d_name, 0);
        }
    }
    closedir(entries);
}

// Writes all of `text` to a new file at `path` with the permissions of the
// file it will replace (`mode`, or the default for a new file when negative),
// and flushes it to disk. Returns 0, or the errno of the step that failed with
// the file removed again.
static int writeWhole(const std::string& path, const std::string& text, int mode) {
    // Nobody else may read it before it has the permissions of the file it replaces.
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode < 0 ? 0666 : 0600);
    if (fd < 0) {
        return errno;
    }
    int error = 0;
    if (mode >= 0 && fchmod(fd, mode_t(mode)) != 0) {
        error = errno;
    }
    const char* data = text.data();
    size_t left = text.size();
    while (left > 0 && error == 0) {
        ssize_t written = write(fd, data, left);
        if (written > 0) {
            data += written;
            left -= static_cast<size_t>(written);
        } else if (written == 0) {
            // Nothing moved and nothing said why: trying again would spin.
            error = EIO;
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

// The box of the last failed Save, while it is on screen.
static ErrorView* saveError = nullptr;

// Written beside the target and renamed into place, so that a failed save
// leaves the previous file as it was.
void onSave() {
    std::string text = outputKrel(questions);
    int error = 0;
    std::string target = followLinks(savePath, error);
    if (error == 0) {
        std::string tempPath = saveTempPath(target);
        removeStaleTempFiles(target);
        struct stat existing {};
        int mode = stat(target.c_str(), &existing) == 0 ? int(existing.st_mode & 07777) : -1;
        error = writeWhole(tempPath, text, mode);
        if (error == 0 && std::rename(tempPath.c_str(), target.c_str()) != 0) {
            error = errno;
            unlink(tempPath.c_str());
        }
    }
    std::error_code pathError;
    std::filesystem::path shown = std::filesystem::absolute(savePath, pathError);
    if (pathError) {
        shown = savePath;
    }
    if (error == 0) {
        releaseShownError(&saveError);
        // The file is named by where the user finds it, its link not followed.
        showStatus(QString::fromStdString(
            questions.size() == 1 ? fmt::format(savedOneText, shown.string())
                                  : fmt::format(savedText, questions.size(), shown.string())));
        return;
    }
    // An earlier success must not stand beside the failure.
    clearStatus();
    std::string reason = fmt::format("{}: {}", shown.string(), strerror(error));
    std::string message = fmt::format(couldNotSaveText, reason);
    fmt::print("{}\n", message);
    showErrorBox(message, &saveError);
}
