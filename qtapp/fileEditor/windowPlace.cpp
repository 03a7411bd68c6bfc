#include "windowPlace.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <algorithm>

namespace {

// The start of a span of `length` centred on `centre`, moved into [low, high).
int placeSpan(int length, int centre, int low, int high) {
    int start = centre - length / 2;
    return std::max(low, std::min(start, high - length));
}

} // namespace

QRect placeWithin(QSize size, QPoint centre, const QRect& available, const QMargins& frame) {
    const QRect room = available.marginsRemoved(frame);
    const int width = std::max(1, std::min(size.width(), room.width()));
    const int height = std::max(1, std::min(size.height(), room.height()));
    // The frame is placed, and the inside follows it.
    const int outerWidth = width + frame.left() + frame.right();
    const int outerHeight = height + frame.top() + frame.bottom();
    const int left =
        placeSpan(outerWidth, centre.x(), available.left(), available.left() + available.width());
    const int top =
        placeSpan(outerHeight, centre.y(), available.top(), available.top() + available.height());
    return QRect(left + frame.left(), top + frame.top(), width, height);
}

void placeOnScreenOf(QWidget* window, const QWidget* near) {
    const QWidget* anchor = near != nullptr ? near->window() : nullptr;
    QScreen* screen = anchor != nullptr ? anchor->screen() : QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        return;
    }
    QMargins frame;
    QPoint centre = screen->availableGeometry().center();
    if (anchor != nullptr && anchor->isVisible()) {
        const QRect outer = anchor->frameGeometry();
        const QRect inner = anchor->geometry();
        frame = QMargins(inner.left() - outer.left(), inner.top() - outer.top(),
                         outer.right() - inner.right(), outer.bottom() - inner.bottom());
        centre = outer.center();
    }
    // Made now, so that it belongs to that screen before it is placed there.
    window->winId();
    window->windowHandle()->setScreen(screen);
    window->setGeometry(placeWithin(window->size(), centre, screen->availableGeometry(), frame));
}
