/*
 * Holds the training window's global pointer, null until initTrainWindow creates the window.
 */
#include "trainWindow.h"

QMainWindow* trainWindow = nullptr;

void initTrainWindow() { trainWindow = new QMainWindow(); }
void setQuestions(std::vector<Question*>) {}
