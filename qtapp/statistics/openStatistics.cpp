#include "openStatistics.h"

#include <QPointer>

#include "statisticsWindow.h"

// Null again once the window is deleted, as the main window's end does.
static QPointer<StatisticsWindow> window;

StatisticsWindow* statisticsWindow() {
    return window;
}

void openStatistics(const QString& memorybase, const QString& folder) {
    if (window == nullptr) {
        window = new StatisticsWindow();
    }
    window->showFor(memorybase, folder);
    window->show();
    window->raise();
    window->activateWindow();
}

void statisticsAnswerRecorded() {
    if (window != nullptr) {
        window->refresh();
    }
}
