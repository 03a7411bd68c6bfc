// Saves a picture of the main window with a file of the shipped memorybase
// loaded, one card opened. Not a test; run it under Xvfb to refresh the
// picture in the README:
//   xvfb-run -a build/<dir>/tests/gui/mainWindow/mainWindow_screenshot docs/screenshot.png
#include <QApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <cstdio>
#include <fmt/core.h>

#include "mainWindow/mainWindow.h"

namespace {

// The tree fills and sorts itself from a background thread.
void settle(int milliseconds) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) {
        fmt::print(stderr, "usage: {} <output.png>\n", argv[0]);
        return 2;
    }
    QMainWindow window;
    makeMainWindow(window);
    window.resize(1040, 660);
    window.show();
    openStartMemorybase();

    std::string shown = std::string(VANTLE_MEMORYBASE) + "/cpp-basics.krel";
    krelList->setCurrentIndex(model->index(QString::fromStdString(shown)));
    currentKrel = shown;
    reloadKrel();
    onShowHide(krels[1]);
    settle(1500);

    bool saved = window.grab().save(argv[1]);
    destroyMainWindow();
    return saved ? 0 : 1;
}
