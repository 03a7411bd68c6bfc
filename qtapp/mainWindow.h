#pragma once

#include <QMainWindow>

// Builds the main window's widget tree, the editor window and the training
// window into `window`, and wires every control.
void buildMainWindow(QMainWindow& window);
// Opens the built-in memorybase in the tree.
void openStartMemorybase();
// Releases every widget the main window's pools hold, exactly once; called
// before `window` is destroyed.
void releaseMainWindow();
