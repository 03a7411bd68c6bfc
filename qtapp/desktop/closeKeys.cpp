/*
 * Gives a window shortcuts that close it, unless an action or shortcut below it already has the
 * key, and puts one event filter on its focusable widgets so that the keys get through to the
 * shortcuts. The widgets are walked once, so one added later is not covered.
 */
#include "closeKeys.h"

#include <QAction>
#include <QEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QShortcut>
#include <QWidget>

namespace {

const QKeySequence escapeKey(Qt::Key_Escape);
const QKeySequence closeKey(int(Qt::CTRL) | int(Qt::Key_W));

bool taken(QWidget* window, const QKeySequence& key) {
    for (QAction* action : window->findChildren<QAction*>()) {
        if (action->shortcuts().contains(key)) {
            return true;
        }
    }
    for (QShortcut* shortcut : window->findChildren<QShortcut*>()) {
        if (shortcut->key() == key) {
            return true;
        }
    }
    return false;
}

// A text or a list would take Escape for itself (a text editor to cancel
// what it never shows here) and the window's shortcut would never hear it.
class KeysForTheWindow : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        // Qt sends ShortcutOverride to the focused widget first; returning true without accepting
        // the event keeps the widget from claiming the key.
        if (event->type() != QEvent::ShortcutOverride) {
            return false;
        }
        auto* key = static_cast<QKeyEvent*>(event);
        const QKeySequence pressed(int(key->modifiers()) | key->key());
        return pressed == escapeKey || pressed == closeKey;
    }
};

} // namespace

void closeOnEscapeAndCtrlW(QWidget* window) {
    for (const QKeySequence& key : {escapeKey, closeKey}) {
        if (taken(window, key)) {
            continue;
        }
        auto* shortcut = new QShortcut(key, window);
        QObject::connect(shortcut, &QShortcut::activated, window, &QWidget::close);
    }
    // Installed even when a key was taken, so that the existing shortcut gets its key as well. The
    // window owns the filter.
    auto* keys = new KeysForTheWindow(window);
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        if (widget->focusPolicy() != Qt::NoFocus) {
            widget->installEventFilter(keys);
        }
    }
}
