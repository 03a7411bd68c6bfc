// Saves a picture of the statistics window for a memorybase.
// scripts/sample-history.sh runs it under Xvfb on a memorybase with a sample
// history to refresh the picture in the README:
//   statistics-screenshot MEMORYBASE OUTPUT.png
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <fmt/core.h>

#include "statistics/calendarChart.h"
#include "statistics/openStatistics.h"
#include "statistics/statisticsWindow.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 3) {
        fmt::print(stderr, "usage: {} MEMORYBASE OUTPUT.png\n", argv[0]);
        return 2;
    }
    openStatistics(QString::fromLocal8Bit(argv[1]));
    StatisticsWindow* window = statisticsWindow();
    window->resize(1000, 820);
    QEventLoop waiting;
    bool shown = false;
    QObject::connect(window, &StatisticsWindow::statisticsShown, &waiting, [&] {
        shown = true;
        waiting.quit();
    });
    QTimer::singleShot(30000, &waiting, &QEventLoop::quit);
    waiting.exec();
    if (!shown) {
        fmt::print(stderr, "{}: the figures did not arrive\n", argv[0]);
        return 1;
    }
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 500) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return window->grab().save(QString::fromLocal8Bit(argv[2])) ? 0 : 1;
}
