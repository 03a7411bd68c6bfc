// The application's start-up as main.cpp runs it, in a process of its own, for
// what a benchmark cannot see from inside one process:
//   mainWindowProbe            reports (one byte) the first paint of the tree
//                              with the built-in memorybase's entries
//   mainWindowProbe FILE       loads FILE into the main window and reports the
//                              resident memory before and at its peak, in bytes
// Reports go to the descriptor named in VANTLE_REPORT_FD (firstPaint.h).
#include <QApplication>
#include <QMainWindow>
#include <cstdio>
#include <fmt/core.h>
#include <unistd.h>

#include "firstPaint.h"
#include "mainWindow/mainWindow.h"
#include "standardOutput.h"

namespace {

// VmRSS or VmHWM of this process, in bytes.
size_t residentBytes(const char* field) {
    FILE* file = std::fopen("/proc/self/status", "r");
    size_t kb = 0;
    char line[256];
    std::string pattern = fmt::format("{}: %zu kB", field);
    while (file != nullptr && std::fgets(line, sizeof line, file) != nullptr) {
        if (std::sscanf(line, pattern.c_str(), &kb) == 1) {
            break;
        }
    }
    if (file != nullptr) {
        std::fclose(file);
    }
    return kb * 1024;
}

void resetPeak() {
    if (FILE* file = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", file);
        std::fclose(file);
    }
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow window;
    makeMainWindow(window);
    if (argc < 2) {
        // The model fills from a background thread: the first paint with
        // rows is the first that shows the memorybase.
        reportFirstPaint(krelList->viewport(),
                         [] { return model->rowCount(krelList->rootIndex()) > 0; });
    }
    window.show();
    openStartMemorybase();
    int code = 0;
    if (argc < 2) {
        code = app.exec();
    } else {
        QApplication::processEvents();
        resetPeak();
        size_t before = residentBytes("VmRSS");
        currentKrel = argv[1];
        reloadKrel();
        QApplication::processEvents();
        flushOut();
        std::fflush(stdout);
        std::string figures = fmt::format("{} {}\n", before, residentBytes("VmHWM"));
        code = writeReport(figures.data(), figures.size()) ? 0 : 1;
    }
    destroyMainWindow();
    return code;
}
