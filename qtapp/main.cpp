#include <QApplication>
#include <QMainWindow>

#include "mainWindow/mainWindow.h"
#include "standardOutput.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow window;
    makeMainWindow(window);
    window.show();
    if (QString given = memorybaseArgument(QCoreApplication::arguments()); !given.isEmpty()) {
        openGivenMemorybase(given);
    } else {
        openStartMemorybase();
    }
    int code = app.exec();
    destroyMainWindow();
    // The windows are gone; what they printed is still written out before the end.
    flushOut();
    return code;
}
