#pragma once

class QWidget;

// Escape and Ctrl+W close `window`, as they close the training window, also
// from the widgets in it now that would take the keys for themselves. A key
// that one of its actions or shortcuts already has keeps that one (two for the
// same key would cancel each other out).
void closeOnEscapeAndCtrlW(QWidget* window);
