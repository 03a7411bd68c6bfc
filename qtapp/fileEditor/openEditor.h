#pragma once

#include <QString>

class QWidget;

// Opens the question file at `path` in its own editor window, or raises the
// window that already shows it. A file that cannot be edited opens nothing;
// a message box over `parent` says why.
void openQuestionFileEditor(const QString& path, QWidget* parent = nullptr);
