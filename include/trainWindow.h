#pragma once

#include <QMainWindow>
#include <QString>
#include <vector>

#include "parser.h"

// The training window, created hidden by initTrainWindow; null until then.
extern QMainWindow* trainWindow;

void initTrainWindow();
// The training window, built hidden on its first use: building it costs a
// tenth of the start-up.
QMainWindow* builtTrainWindow();
// Replaces the questions being practised, building the window for a list
// that is not empty. The window never frees them; an empty list makes it let
// go of every question it held. A folder session
// practised before ends, unless the new questions are some of its own.
void setQuestions(std::vector<Question*> questions);
// Names what the window practises, a file or a folder, in its title:
// "Practice – {name}", or "Practice" alone for an empty name.
void setPracticeName(const QString& name);
// Called by the main window after it has loaded a question file again: a window
// that let go of its questions for the load says that the file is back.
void noticeQuestionFileReloaded();

// Shows the window and practises every question file below `folder`, read off
// the GUI thread; its questions are the session's own, freed when another
// session replaces it.
void practiseFolder(const QString& folder);
// Whether the window practises (or is reading) a folder session: the main
// window's loads then leave it alone.
bool practisesFolderSession();
// Waits for a reading under way and frees the folder session; at the end.
void endFolderSession();
