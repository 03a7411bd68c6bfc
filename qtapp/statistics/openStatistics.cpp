#include "openStatistics.h"

#include "statisticsWindow.h"

static StatisticsWindow* window = nullptr;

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
