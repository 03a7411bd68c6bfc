#include <QApplication>
#include <QMainWindow>

#include "mainWindow/mainWindow.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow window;
    makeMainWindow(window);
    window.show();
    openStartMemorybase();
    int code = app.exec();
    destroyMainWindow();
    return code;
}
