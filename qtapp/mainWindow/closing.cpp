#include <QApplication>
#include <QCloseEvent>
#include <QEvent>
#include <QObject>

#include "mainWindow.h"

namespace {

// Every open top-level window but `main` is asked first and all are hidden
// only once none refused, so that a Cancel leaves the desktop as it was.
bool closeOtherWindows(QWidget* main) {
    QWidgetList others;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window != main && window->isVisible()) {
            others << window;
        }
    }
    for (QWidget* window : others) {
        QCloseEvent event;
        QCoreApplication::sendEvent(window, &event);
        if (!event.isAccepted()) {
            return false;
        }
    }
    for (QWidget* window : others) {
        window->hide();
    }
    return true;
}

// The main window's closing, watched from outside: the main window stays a
// plain QMainWindow.
class MainWindowCloser : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Close || watched != parent()) {
            return false;
        }
        if (!closeOtherWindows(static_cast<QWidget*>(watched))) {
            event->ignore();
            return true;
        }
        rememberMainWindowLayout(*static_cast<QMainWindow*>(watched));
        rememberSession();
        // Some window may not count for quitting on the last one closed.
        QCoreApplication::quit();
        return false;
    }
};

} // namespace

void closeWithMainWindow(QMainWindow& window) {
    window.installEventFilter(new MainWindowCloser(&window));
}
