#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>
#include <functional>
#include <unistd.h>

// Once `widget` has painted while `ready()` holds, writes one byte to file
// descriptor 3 (the benchmark's pipe) and quits the application.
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
                    [[maybe_unused]] ssize_t n = write(3, &done, 1);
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
