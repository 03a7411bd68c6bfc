#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

// Where a window of `size` (its inside, without the frame) goes so that it and
// its `frame` lie wholly within `available`, centred on `centre` as far as
// that allows; shrunk to fit when the room is smaller than it.
QRect placeWithin(QSize size, QPoint centre, const QRect& available, const QMargins& frame);

// Places `window`, not shown yet, wholly on the screen of `near` (its
// available part, without panels and docks), centred on it; its frame is
// taken to be as wide as `near`'s.
void placeOnScreenOf(QWidget* window, const QWidget* near);
