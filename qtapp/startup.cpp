/*
 * Building the main window only initialises the training window; the other steps do nothing.
 */
#include "mainWindow.h"
#include "trainWindow.h"

void buildMainWindow(QMainWindow&) { initTrainWindow(); }
void openStartMemorybase() {}
void releaseMainWindow() {}
