#include <QEvent>
#include <QFileSystemWatcher>
#include <QObject>
#include <QString>
#include <QTimer>
#include <fmt/core.h>
#include <string>
#include <sys/stat.h>

#include "mainWindow.h"
#include "trainWindow.h"

// The file on display, watched for changes made by other programs. A change
// loads it again as Load does, though read off the GUI thread, unless the training window practises
// it: then the load waits until that window closes, so that a practice is never pulled away. A
// deleted file leaves its cards on screen; its folder is watched for it to come back.

namespace {

// What tells one version of a file from another without reading it.
struct Signature {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};

    bool operator==(const Signature& other) const {
        return exists == other.exists && device == other.device && inode == other.inode &&
               size == other.size && modified.tv_sec == other.modified.tv_sec &&
               modified.tv_nsec == other.modified.tv_nsec &&
               changed.tv_sec == other.changed.tv_sec && changed.tv_nsec == other.changed.tv_nsec;
    }
};

Signature signatureOf(const std::string& path) {
    struct stat info {};
    if (path.empty() || stat(path.c_str(), &info) != 0) {
        return {};
    }
    return {true, info.st_dev, info.st_ino, info.st_size, info.st_mtim, info.st_ctim};
}

QFileSystemWatcher* watcher = nullptr;
QTimer* settle = nullptr;
std::string watched;  // the path the watcher follows, as currentKrel held it
Signature loadedFrom; // the file as it was when last loaded
bool practised = false;
bool reloadWaits = false;
QString notice; // the status message of this file, while it may be on screen

void say(const std::string& text) {
    notice = QString::fromStdString(text);
    showStatus(notice, 0);
}

void takeBackNotice() {
    if (!notice.isEmpty() && currentStatus() == notice) {
        clearStatus();
    }
    notice.clear();
}

// The folder stays watched while the file is gone, for its return.
QString folderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return QString::fromStdString(slash == std::string::npos ? "." : path.substr(0, slash + 1));
}

void follow(const std::string& path) {
    const QStringList files = watcher->files(), folders = watcher->directories();
    if (!files.isEmpty()) {
        watcher->removePaths(files);
    }
    if (!folders.isEmpty()) {
        watcher->removePaths(folders);
    }
    watched = path;
    if (path.empty()) {
        return;
    }
    // A file replaced by a rename is a new file: watched anew on every load.
    watcher->addPath(QString::fromStdString(path));
    watcher->addPath(folderOf(path));
}

bool practisesTheFileOnDisplay() {
    return practised && trainWindow != nullptr && trainWindow->isVisible() &&
           !practisesFolderSession();
}

// Closing the training window runs a load that waited for it.
class PracticeClosed : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Hide && reloadWaits) {
            reloadWaits = false;
            QTimer::singleShot(0, [] { reloadKrelInBackground(); });
        }
        return false;
    }
};

void onSettled() {
    if (watched.empty() || watched != currentKrel) {
        return;
    }
    Signature now = signatureOf(watched);
    if (now == loadedFrom) {
        return;
    }
    if (!now.exists) {
        // Cards stay; the folder's watch brings the file back.
        loadedFrom = now;
        say(fmt::format(deletedOnDiskText, getFilename(watched)));
        return;
    }
    if (!holdReloadForPractice()) {
        reloadKrelInBackground();
    }
}

} // namespace

bool holdReloadForPractice() {
    if (!practisesTheFileOnDisplay()) {
        return false;
    }
    static PracticeClosed* closed = nullptr;
    if (closed == nullptr) {
        closed = new PracticeClosed(trainWindow);
        trainWindow->installEventFilter(closed);
    }
    reloadWaits = true;
    say(fmt::format(reloadWaitsText, getFilename(watched)));
    return true;
}

void makeFileWatch(QObject* owner) {
    watcher = new QFileSystemWatcher(owner);
    settle = new QTimer(owner);
    settle->setSingleShot(true);
    // A program that writes in several steps is heard once it is done.
    settle->setInterval(fileSettleMs);
    QObject::connect(settle, &QTimer::timeout, onSettled);
    QObject::connect(watcher, &QFileSystemWatcher::fileChanged, [] { settle->start(); });
    QObject::connect(watcher, &QFileSystemWatcher::directoryChanged, [] { settle->start(); });
}

void watchFileOnDisplay() {
    // Taken before the file is read: a change during the read is heard later.
    loadedFrom = signatureOf(currentKrel);
    practised = false;
    reloadWaits = false;
    takeBackNotice();
    if (watcher != nullptr) {
        settle->stop();
        follow(currentKrel);
    }
}

void notePracticeOfFileOnDisplay() {
    practised = !questions.empty();
}
