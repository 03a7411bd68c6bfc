#include <QApplication>
#include <QMainWindow>

#include "mainWindow/mainWindow.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow window;
    buildMainWindow(window);
    window.show();
    openStartMemorybase();
    int code = app.exec();
    releaseMainWindow();
    return code;
}
