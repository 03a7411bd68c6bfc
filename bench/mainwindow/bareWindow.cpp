// The floor for start-up: a bare Qt main window that shows itself, reports its
// first paint and quits. bench/mainwindow/mainwindow_bench.cpp times it beside
// the real start-up (startupProbe.cpp).
#include <QApplication>
#include <QMainWindow>

#include "firstPaint.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow window;
    reportFirstPaint(&window, [] { return true; });
    window.show();
    return app.exec();
}
