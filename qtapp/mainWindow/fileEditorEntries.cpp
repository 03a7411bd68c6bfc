#include "fileEditorEntries.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QInputDialog>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <algorithm>

#include "fileEditor/openEditor.h"
#include "fileEditor/questionFileEditor.h"
#include "fileEditor/windowPlace.h"
#include "findFiles.h"
#include "mainWindow.h"

namespace {

// The window the editor's messages and dialogs belong to.
QWidget* mainWindow = nullptr;

QString canonical(const QString& path) {
    return QFileInfo(path).canonicalFilePath();
}

} // namespace

void addFileEditorActions(QMenu* fileMenu, QMainWindow& window) {
    mainWindow = &window;
    QAction* edit = fileMenu->addAction("Edit file", onEditFileOnDisplay);
    edit->setShortcut(QKeySequence(QStringLiteral("Ctrl+E")));
    QAction* create = fileMenu->addAction("New question file…", onNewQuestionFile);
    create->setShortcut(QKeySequence(QStringLiteral("Ctrl+N")));
}

void addEditorEntries(QMenu* menu, const QModelIndex& index) {
    if (!index.isValid()) {
        return;
    }
    QString path = model->filePath(index);
    if (model->isDir(index)) {
        menu->addAction("New question file here…", [path] { askForNewQuestionFile(path); });
    } else {
        menu->addAction("Edit file", [path] { editQuestionFile(path); });
    }
}

// Also for a file that failed to load: that is when it needs mending, and the
// editor opens with the cursor at the error.
void onEditFileOnDisplay() {
    if (currentKrel.empty()) {
        QMessageBox::information(mainWindow, "Edit file",
                                 "No question file is on display: double-click one in the tree.");
        return;
    }
    editQuestionFile(QFile::decodeName(currentKrel.c_str()));
}

void onNewQuestionFile() {
    askForNewQuestionFile(QFile::decodeName(currentPath.c_str()));
}

void askForNewQuestionFile(const QString& directory) {
    bool accepted = false;
    QString name = QInputDialog::getText(mainWindow, "New question file",
                                         "Name of the new question file:", QLineEdit::Normal,
                                         QString(), &accepted);
    if (!accepted) {
        return;
    }
    QString error;
    QString path = newQuestionFilePath(directory, name, &error);
    if (path.isEmpty()) {
        QMessageBox::warning(mainWindow, "New question file", error);
        return;
    }
    // A new window for the same name, not saved yet, is raised.
    const bool opened = QuestionFileEditor::find(path) == nullptr;
    QuestionFileEditor* window = openNewQuestionFileEditor(path, mainWindow);
    if (opened) {
        connectSaves(window);
    }
}

QuestionFileEditor* editQuestionFile(const QString& path) {
    // A window already open has its connection: a second would load twice.
    const bool opened = QuestionFileEditor::find(path) == nullptr;
    QuestionFileEditor* window = openQuestionFileEditor(path, mainWindow);
    if (window != nullptr && opened) {
        connectSaves(window);
    }
    return window;
}

void editQuestionFileAt(const QString& path, int row) {
    QuestionFileEditor* window = editQuestionFile(path);
    if (window == nullptr || row < 1) {
        return;
    }
    QsciScintilla* text = window->textEdit();
    // The file may have lost lines since it was loaded.
    int line = std::min(row - 1, std::max(text->lines() - 1, 0));
    text->setCursorPosition(line, 0);
    text->ensureLineVisible(line);
    text->setFocus();
}

void connectSaves(QuestionFileEditor* window) {
    QObject::connect(window, &QuestionFileEditor::fileSaved, window, reloadIfOnDisplay);
    keepSizeOf(window, questionFileEditorSizeKey);
    // A kept size may not fit where the window was placed for its first size.
    placeOnScreenOf(window, mainWindow);
}

QString newQuestionFilePath(const QString& directory, const QString& name, QString* error) {
    if (directory.isEmpty()) {
        *error = "No memorybase is open.";
        return {};
    }
    if (name.trimmed().isEmpty()) {
        *error = "The name is empty.";
        return {};
    }
    if (name.contains('/')) {
        *error = "A name cannot contain \"/\".";
        return {};
    }
    const QString suffix =
        QString::fromUtf8(questionFileSuffix.data(), int(questionFileSuffix.size()));
    QString fileName = name.endsWith(suffix) ? name : name + suffix;
    QString path = QDir(directory).filePath(fileName);
    // A dangling symbolic link is an entry too: the save would replace it.
    if (QFileInfo(path).exists() || QFileInfo(path).isSymLink()) {
        *error = QString("The file already exists: %1").arg(path);
        return {};
    }
    return path;
}

void reloadIfOnDisplay(const QString& path) {
    if (currentKrel.empty()) {
        return;
    }
    QString shown = canonical(QFile::decodeName(currentKrel.c_str()));
    if (!shown.isEmpty() && shown == canonical(path)) {
        reloadKrel();
    }
}
