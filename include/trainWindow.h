#pragma once

#include <QMainWindow>
#include <vector>

#include "parser.h"

// The training window, created hidden by initTrainWindow.
extern QMainWindow* trainWindow;

void initTrainWindow();
// Replaces the questions being practised. The window never frees them; an
// empty list makes it let go of every question it held.
void setQuestions(std::vector<Question*> questions);
// Called by the main window after it has loaded a question file again: a window
// that let go of its questions for the load says that the file is back.
void noticeQuestionFileReloaded();
