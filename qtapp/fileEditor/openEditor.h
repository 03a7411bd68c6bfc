#pragma once

#include <QString>

class QWidget;
class QuestionFileEditor;

// Opens the question file at `path` in its own editor window, or raises the
// window that already shows it, and returns it. A file that cannot be edited
// opens nothing and gives null; a message box over `parent` says why.
QuestionFileEditor* openQuestionFileEditor(const QString& path, QWidget* parent = nullptr);
// Opens an empty editor window for the question file `path`, not on disk
// yet: its first Save creates the file. Both windows open wholly on the
// screen of `parent`.
QuestionFileEditor* openNewQuestionFileEditor(const QString& path, QWidget* parent = nullptr);
