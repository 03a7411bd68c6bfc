#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QFutureWatcher>
#include <QThreadPool>
#include <QtConcurrent>
#include <atomic>
#include <ctime>
#include <fmt/core.h>
#include <functional>
#include <memory>
#include <sys/stat.h>

#include "api.h"
#include "lint.h"
#include "loadFile.h"
#include "mainWindow.h"
#include "readFile.h"
#include "standardOutput.h"
#include "trainWindow.h"

std::string currentPath = VANTLE_MEMORYBASE;
std::string currentKrel;
QFileSystemModel* model = nullptr;
QLabel* krelLabel = nullptr;
QTreeView* krelList = nullptr;
QLabel* deckListLabel = nullptr;
std::vector<Question*> questions;

QFileDialog* memorybaseDialog() {
    if (fileDialog == nullptr) {
        fileDialog = new QFileDialog(nullptr, "Open memorybase", QString(), QString());
    }
    return fileDialog;
}

// A memorybase chosen in the dialog is the one the next start opens.
static void openChosenMemorybase(const QString& directory) {
    pickDirectory(directory);
    if (QFileInfo(directory).isDir()) {
        rememberMemorybase(directory);
    }
}

void onOpenMemorybase(QFileDialog* dialog) {
    // Beside the memorybase: another one is most likely its sibling.
    dialog->setDirectory(dialogStartFolder());
    dialog->setFileMode(QFileDialog::Directory);
    dialog->open();
    // Reconnected on every opening, so the dialog always has exactly one
    // connection to pickDirectory however often it was opened.
    QObject::disconnect(dialog, &QFileDialog::fileSelected, nullptr, nullptr);
    QObject::connect(dialog, &QFileDialog::fileSelected, openChosenMemorybase);
}

// The box that says the memorybase folder is missing, while it is on screen.
static ErrorView* missingFolderError = nullptr;

// Without a folder the tree's root index is invalid, and the model shows the
// file system's root there: that one row is hidden while no folder is open.
static void showFileSystemRoot(bool shown) {
    QModelIndex root = model->index(QDir::rootPath());
    krelList->setRowHidden(root.row(), root.parent(), !shown);
}

void pickDirectory(QString directory) {
    currentPath = QFile::encodeName(directory).toStdString();
    if (directory.isEmpty()) {
        krelLabel->setText(directory);
        return;
    }
    bool exists = QFileInfo(directory).isDir();
    if (exists) {
        model->setRootPath(directory);
        krelList->setRootIndex(model->index(directory));
    } else {
        krelList->setRootIndex(QModelIndex());
    }
    showFileSystemRoot(exists);
    openMemory(exists);
    krelLabel->setText(
        QString::fromStdString(fmt::format(memorybaseCaption, getFilename(currentPath))));
    currentKrel.clear();
    reloadKrel();
    if (exists) {
        releaseShownError(&missingFolderError);
    } else {
        releaseErrorViews();
        showErrorBox(fmt::format(missingMemorybaseText, currentPath), &missingFolderError);
    }
}

// The model's path rather than its cached file info, which can carry a
// doubled leading slash ("//tmp/..."); as the file system's bytes, since a
// name need not be UTF-8.
void onTreeDoubleClicked(const QModelIndex& index) {
    currentKrel = QFile::encodeName(model->filePath(index)).toStdString();
    reloadKrel();
}

void onTreeEnter() {
    QModelIndex current = krelList->currentIndex();
    if (current.isValid()) {
        onTreeDoubleClicked(current);
    }
}

// The last element of a path, as a search for "(.+\/)*(.+)" captures it in
// its second group. The pattern's dots stop at line breaks, so the search
// works on the first run of bytes without one. Each repetition of the first
// group needs a byte before its slash, and the second group a byte after it:
// the element starts after the last slash with a byte on either side.
std::string getFilename(std::string path) {
    auto isLineBreak = [](char c) { return c == '\n' || c == '\r'; };
    size_t begin = 0;
    while (begin < path.size() && isLineBreak(path[begin])) {
        ++begin;
    }
    size_t end = begin;
    while (end < path.size() && !isLineBreak(path[end])) {
        ++end;
    }
    size_t elementStart = begin;
    for (size_t i = begin + 1; i + 1 < end; ++i) {
        if (path[i] == '/') {
            elementStart = i + 1;
        }
    }
    return path.substr(elementStart, end - elementStart);
}

// Questions being freed off the GUI thread, until they are.
static std::vector<QFuture<void>> freeing;

// Freeing a large file's questions costs most of its transpile, which the
// next load would wait for; a small file's cost less than a thread's.
static void freeAside(ParseInfo owned) {
    if (owned.questions.size() < offThreadFreeCount) {
        deleteQuestions(owned);
        return;
    }
    std::erase_if(freeing, [](const QFuture<void>& future) { return future.isFinished(); });
    freeing.push_back(
        QtConcurrent::run([owned = std::move(owned)]() mutable { deleteQuestions(owned); }));
}

// The loaded questions, which the training window has let go of unless it
// practises a folder session.
static ParseInfo takeLoadedQuestions() {
    // A folder session owns its questions: a load leaves it alone.
    if (!practisesFolderSession()) {
        setQuestions({});
    }
    ParseInfo owned{std::move(questions), 0};
    questions.clear();
    return owned;
}

void deleteLoadedQuestions() {
    freeAside(takeLoadedQuestions());
}

namespace {
// Holds the previous file's questions through a load and frees them once it is
// done, whichever way it ends: freed alongside, they would contend with the
// load's allocations for the allocator's lock and save it nothing.
struct FreedAfterLoad {
    ParseInfo previous = takeLoadedQuestions();
    FreedAfterLoad() = default;
    FreedAfterLoad(const FreedAfterLoad&) = delete;
    FreedAfterLoad& operator=(const FreedAfterLoad&) = delete;
    ~FreedAfterLoad() { freeAside(std::move(previous)); }
};
} // namespace

void waitForFreedQuestions() {
    for (QFuture<void>& future : freeing) {
        future.waitForFinished();
    }
    freeing.clear();
}

// Why a file the load could not read is refused, for its error box; empty
// where the load only reports that it could not open the file, as for a
// missing file or a directory (a double click on a folder hands its path over).
static std::string refusalOf(const std::string& path, const std::string& reason) {
    if (reason == notRegularReason && !QFileInfo(QFile::decodeName(path.c_str())).isDir()) {
        return fmt::format(notRegularText, path);
    }
    if (reason == tooLargeReason) {
        return fmt::format(tooLargeText, path);
    }
    return {};
}

// The header's own time, as the user wrote it, in local time.
static QString lastTrainedCaption(time_t lastTrainedAt) {
    std::tm local{};
    char shown[32];
    if (lastTrainedAt == 0 || localtime_r(&lastTrainedAt, &local) == nullptr ||
        std::strftime(shown, sizeof shown, "%d.%m.%Y %H:%M", &local) == 0) {
        return QString();
    }
    return QString::fromStdString(fmt::format(lastTrainedText, shown));
}

// Shows what a load read of the file on display.
static void showLoaded(LoadedFile& loaded) {
    for (Krel* card : krels) {
        card->wKrel.hide();
    }
    FreedAfterLoad previous;
    // Until a load succeeds there is nothing to page through.
    makePages();
    hidePageRow();
    lastTrainedLabel->clear();
    lastPractisedLabel->clear();
    lastPractisedLabel->hide();
    hideNoQuestionsLine();

    std::string filename = getFilename(currentKrel);
    deckListLabel->setText(
        filename.empty() ? QString() : QString::fromStdString(fmt::format(krelCaption, filename)));
    load->setToolTip(currentKrel.empty()
                         ? QString()
                         : QString::fromStdString(fmt::format(loadToolTip, currentKrel)));
    if (loaded.isUnreadable()) {
        printOut(couldNotOpenMessage, currentKrel);
        if (std::string refusal = refusalOf(currentKrel, loaded.unreadable); !refusal.empty()) {
            releaseErrorViews();
            showErrorBox(refusal);
        }
        return;
    }
    releaseErrorViews();

    if (loaded.isGood()) {
        // Reported two hours on from the header's time; 0 means no header.
        time_t lastTrainedAt = loaded.lastTrainedAt;
        time_t trainedAt = lastTrainedAt == 0 ? 0 : lastTrainedAt + 7200;
        printOut(lastTrainedMessage, trainedAt);
        // A first line that is no time would read as one of 1899 or so.
        lastTrainedLabel->setText(loaded.headerIsNoTime ? QString()
                                                        : lastTrainedCaption(lastTrainedAt));
        // The one border where the loaded questions become the program's raw ones.
        questions = releaseQuestions(loaded);
        makePages();
        SwitchPage(0);
        if (questions.empty()) {
            showNoQuestionsLine(filename);
        }
        showLastPractised();
        noticeQuestionFileReloaded();
    } else {
        printOut(compilationErrorMessage, loaded.error);
        showErrorBox(
            fmt::format(transpileErrorText, filename, loaded.error, loaded.row, loaded.column),
            nullptr, std::string(errorHint(loaded.error)));
    }
}

// Every load that began, the user's and the watch's: a reading off the GUI
// thread shows what it read only while none began after it.
static std::atomic<uint64_t> loadsBegun = 0;

void reloadKrel() {
    ++loadsBegun;
    watchFileOnDisplay();
    LoadedFile loaded = loadQuestionFile(currentKrel, LoadOutput::Dumps);
    showLoaded(loaded);
}

std::function<void(const std::string&)> backgroundReadingStarts;

namespace {

struct BackgroundReading {
    LoadedFile loaded;
    bool changedMeanwhile = false;
};

bool sameVersion(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
           a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// A pool of its own: a reading never waits behind the frees and folder
// readings of the global pool, nor they behind it.
QThreadPool& readers() {
    static QThreadPool pool;
    pool.setMaxThreadCount(1);
    return pool;
}

QFutureWatcher<std::shared_ptr<BackgroundReading>>* readingWatcher = nullptr;

} // namespace

void reloadKrelInBackground() {
    const uint64_t load = ++loadsBegun;
    const std::string path = currentKrel;
    watchFileOnDisplay();
    // A newer reading supersedes the one under way: it is left to end unseen.
    delete readingWatcher;
    readingWatcher = new QFutureWatcher<std::shared_ptr<BackgroundReading>>();
    auto* watcher = readingWatcher;
    QObject::connect(watcher, &QFutureWatcherBase::finished, [watcher, load, path] {
        std::shared_ptr<BackgroundReading> reading = watcher->result();
        if (readingWatcher == watcher) {
            readingWatcher = nullptr;
        }
        watcher->deleteLater();
        // A file changed during the reading is heard by the watch, which
        // reads it again.
        if (load != loadsBegun || path != currentKrel || reading->changedMeanwhile) {
            return;
        }
        if (holdReloadForPractice()) {
            return;
        }
        showLoaded(reading->loaded);
    });
    // Silent: the transpiler's dumps belong to the user's loads.
    watcher->setFuture(QtConcurrent::run(&readers(), [load, path] {
        auto reading = std::make_shared<BackgroundReading>();
        // Superseded while it waited for the thread: nobody would see it.
        if (load != loadsBegun.load()) {
            return reading;
        }
        if (backgroundReadingStarts) {
            backgroundReadingStarts(path);
        }
        struct stat before {};
        struct stat after {};
        const bool statted = stat(path.c_str(), &before) == 0;
        reading->loaded = loadQuestionFile(path, LoadOutput::Silent);
        reading->changedMeanwhile =
            statted && (stat(path.c_str(), &after) != 0 || !sameVersion(before, after));
        // What will not be shown is freed here, not on the GUI thread.
        if (reading->changedMeanwhile || load != loadsBegun.load()) {
            reading->loaded.questions.clear();
        }
        return reading;
    }));
}

void endBackgroundReading() {
    ++loadsBegun;
    delete readingWatcher;
    readingWatcher = nullptr;
    readers().waitForDone();
}
