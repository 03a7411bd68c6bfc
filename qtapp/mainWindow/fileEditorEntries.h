#pragma once

#include <QModelIndex>
#include <QString>

class QMenu;
class QMainWindow;
class QuestionFileEditor;

// The main window's ways into the question file editor, which it knows only
// through "open this file" (fileEditor/openEditor.h) and its "saved this file"
// signal.

// File → "Edit file" (Ctrl+E) and "New question file…" (Ctrl+N).
void addFileEditorActions(QMenu* fileMenu, QMainWindow& window);
// Adds the tree's context-menu entries for `index`: "Edit file" on a file,
// "New question file here…" on a folder.
void addEditorEntries(QMenu* menu, const QModelIndex& index);

// Opens `path` in the editor; its saves load the file again when it is the
// one on display. Returns its window, or null when the file cannot be edited.
QuestionFileEditor* editQuestionFile(const QString& path);
// Opens `path` in the editor with the cursor at the start of `row` (1-based).
void editQuestionFileAt(const QString& path, int row);
// Has the saves of `window` load the file again when it is the one on display,
// and keeps the window's size for the next start.
void connectSaves(QuestionFileEditor* window);
// After the editor saved `path`: loads it again if it is the file on display,
// so its cards show what was saved.
void reloadIfOnDisplay(const QString& path);
// Opens the file on display (the one last double-clicked) in the editor.
void onEditFileOnDisplay();
// Asks for a name and opens a new question file of that name in the
// memorybase's folder.
void onNewQuestionFile();
// Asks for a name and opens a new question file of that name in `directory`,
// in an empty editor window whose first Save creates it.
void askForNewQuestionFile(const QString& directory);
// The path of a new question file `name` in `directory`, with ".krel" added
// when missing; nothing is created. An empty text with `error` set when the
// name is refused or already taken.
QString newQuestionFilePath(const QString& directory, const QString& name, QString* error);
