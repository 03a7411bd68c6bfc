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
// Adds the tree's context-menu entries for `index`: "Edit file" on a file.
void addEditorEntries(QMenu* menu, const QModelIndex& index);

// Opens `path` in the editor; its saves load the file again when it is the
// one on display. Returns its window, or null when the file cannot be edited.
QuestionFileEditor* editQuestionFile(const QString& path);
// Opens `path` in the editor with the cursor at the start of `row` (1-based).
void editQuestionFileAt(const QString& path, int row);
// After the editor saved `path`: loads it again if it is the file on display,
// so its cards show what was saved.
void reloadIfOnDisplay(const QString& path);
// Opens the file on display (the one last double-clicked) in the editor.
void onEditFileOnDisplay();
// Asks for a name and creates and opens that question file in the memorybase.
void onNewQuestionFile();
// Creates the empty question file `name` in `directory`, with ".krel" added
// when missing. Returns its path, or an empty text with `error` set.
QString createQuestionFile(const QString& directory, const QString& name, QString* error);
