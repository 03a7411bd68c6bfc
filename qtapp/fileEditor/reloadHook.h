#pragma once

#include <QString>

// Implemented by the main window: after the editor saved `path`, loads it
// again if it is the file on display, so its cards show what was saved.
void reloadIfOnDisplay(const QString& path);
