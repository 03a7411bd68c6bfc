#pragma once

#include <QString>
#include <QStringList>

class QMenuBar;
class QWidget;

// The question language in brief, as the README gives it: the example and
// the rules under it, `code` in backticks.
extern const char questionLanguageExample[];
QStringList questionLanguageRules();

// Adds "Help" to `bar`: "Question language" (F1), "Keyboard shortcuts" and
// "About Vantle". A window not open yet is made for `owner`; one open already
// is raised, whoever opened it.
void addHelpMenu(QMenuBar* bar, QWidget* owner);
// Adds "Help" with "Question language" (F1) alone, for a window where questions are written.
void addLanguageHelp(QMenuBar* bar, QWidget* owner);

// Each opens its window, or raises the one already open, and returns it.
QWidget* showQuestionLanguage(QWidget* owner);
QWidget* showKeyboardShortcuts(QWidget* owner);
QWidget* showAbout(QWidget* owner);

// What "About Vantle" says.
QString aboutText();
