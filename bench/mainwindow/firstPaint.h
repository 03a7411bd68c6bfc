#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string_view>
#include <unistd.h>

// The variable in which the caller names the descriptor a probe reports on.
inline constexpr char reportFdVariable[] = "VANTLE_REPORT_FD";

// The descriptor the caller named in VANTLE_REPORT_FD, or -1 when it named
// none. A probe never writes to a descriptor it was not given: under xcb an
// unclaimed low number is likely the X connection.
inline int reportDescriptor() {
    const char* named = std::getenv(reportFdVariable);
    if (named == nullptr) {
        return -1;
    }
    std::string_view digits = named;
    int fd = -1;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), fd);
    if (error != std::errc() || end != digits.data() + digits.size() || fd < 0) {
        return -1;
    }
    return fd;
}

// Writes `bytes` whole to the named descriptor; false when none was named or
// the write failed.
inline bool writeReport(const char* bytes, size_t size) {
    int fd = reportDescriptor();
    while (fd >= 0 && size > 0) {
        ssize_t n = write(fd, bytes, size);
        if (n < 0) {
            return false;
        }
        bytes += n;
        size -= size_t(n);
    }
    return fd >= 0;
}

// Once `widget` has painted while `ready()` holds, writes one byte to the
// descriptor the caller named (the benchmark's pipe) and quits the application.
inline void reportFirstPaint(QObject* widget, std::function<bool()> ready) {
    struct Watcher : QObject {
        std::function<bool()> ready;
        bool reported = false;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint && !reported && ready()) {
                reported = true;
                // Queued, so that it runs once this paint has finished.
                QTimer::singleShot(0, [] {
                    char done = 1;
                    writeReport(&done, 1);
                    QCoreApplication::quit();
                });
            }
            return false;
        }
    };
    auto* watcher = new Watcher();
    watcher->ready = std::move(ready);
    watcher->setParent(widget);
    widget->installEventFilter(watcher);
}
