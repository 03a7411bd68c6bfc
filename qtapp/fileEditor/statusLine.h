#pragma once

#include <QLabel>
#include <QStatusBar>

// Lays out the texts of an editor's status bar so that each reads whole at
// any width: the check's `status` and `hint` wrap side by side, and a message
// of the bar stands, wrapped, in their place while it lasts, in the label
// "questionFileMessage". Never two texts over each other.
void placeStatusTexts(QStatusBar* bar, QLabel* status, QLabel* hint);
