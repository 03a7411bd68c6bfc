#include <QApplication>
#include <QMainWindow>

#include "mainWindow/mainWindow.h"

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
    return code;
}
