#include <QFileInfo>
#include <QStatusBar>
#include <QtTest>
#include <cerrno>
#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <fmt/core.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "api.h"
#include "mainWindowTestSupport.h"

namespace {

// While positive, this many writes to Save's temporary file return 0, as a
// file system may; every other write goes through.
int zeroWritesLeft = 0;

bool isSaveTemporary(int fd) {
    char link[4096];
    ssize_t n = readlink(fmt::format("/proc/self/fd/{}", fd).c_str(), link, sizeof link - 1);
    if (n <= 0) {
        return false;
    }
    std::string path(link, size_t(n));
    return path.find(savePath) != std::string::npos && path.ends_with(".tmp");
}

mode_t permissionsOf(const std::string& path) {
    struct stat info {};
    stat(path.c_str(), &info);
    return info.st_mode & 07777;
}

// A process id that no process holds any more.
pid_t deadPid() {
    pid_t child = fork();
    if (child == 0) {
        _exit(0);
    }
    waitpid(child, nullptr, 0);
    return child;
}

} // namespace

// The paths of the files synced while recording, in order.
bool recordingSyncs = false;
std::vector<std::string> synced;

extern "C" int fsync(int fd) {
    using Sync = int (*)(int);
    static Sync next = reinterpret_cast<Sync>(dlsym(RTLD_NEXT, "fsync"));
    if (recordingSyncs) {
        char link[4096];
        ssize_t n = readlink(fmt::format("/proc/self/fd/{}", fd).c_str(), link, sizeof link - 1);
        synced.emplace_back(link, size_t(std::max<ssize_t>(n, 0)));
    }
    return next(fd);
}

extern "C" ssize_t write(int fd, const void* data, size_t size) {
    using Write = ssize_t (*)(int, const void*, size_t);
    static Write next = reinterpret_cast<Write>(dlsym(RTLD_NEXT, "write"));
    if (zeroWritesLeft > 0 && isSaveTemporary(fd)) {
        --zeroWritesLeft;
        return 0;
    }
    return next(fd, data, size);
}

class SaveTest : public QObject {
    Q_OBJECT

    MainWindowFixture app;

    std::string clickSave() {
        return captured([] { QTest::mouseClick(save, Qt::LeftButton); });
    }

    void clearSavePath() {
        QFile::remove(savePath);
        QDir(app.dir.path()).rmdir(savePath);
    }

  private slots:
    void initTestCase() {
        app.start();
        loadKrel(app.fixture("questions.krel", numberedQuestions(3)));
        QCOMPARE(visibleCards().size(), size_t(3));
    }
    void cleanupTestCase() { app.stop(); }
    void cleanup() { clearSavePath(); }

    void keepsTheLinkAndThePermissions_data() {
        QTest::addColumn<bool>("throughLink");
        QTest::addColumn<int>("mode");
        QTest::newRow("plain file 0600") << false << 0600;
        QTest::newRow("plain file 0640") << false << 0640;
        QTest::newRow("link to a 0600 file") << true << 0600;
    }

    // Save replaces the file a link points to, not the link, and the file keeps
    // the permissions it had.
    void keepsTheLinkAndThePermissions() {
        QFETCH(bool, throughLink);
        QFETCH(int, mode);
        QVERIFY(QDir(app.dir.path()).mkpath("elsewhere"));
        std::string target = throughLink ? app.pathOf("elsewhere/kept.krel") : app.pathOf(savePath);
        writeFile(target, "previous\n");
        QCOMPARE(chmod(target.c_str(), mode_t(mode)), 0);
        if (throughLink) {
            QVERIFY(QFile::link("elsewhere/kept.krel", savePath));
        }

        QVERIFY(clickSave().empty());
        QCOMPARE(readFile(target), outputKrel(questions));
        QCOMPARE(int(permissionsOf(target)), mode);
        QCOMPARE(QFileInfo(savePath).isSymLink(), throughLink);
        QVERIFY(visibleErrorTexts().isEmpty());
        QFile::remove(QString::fromStdString(target));
    }

    void saysWhereItSaved_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("pattern");
        QTest::newRow("none") << 0 << "Saved 0 questions to %1";
        QTest::newRow("one") << 1 << "Saved 1 question to %1";
        QTest::newRow("three") << 3 << "Saved 3 questions to %1";
    }

    // After the write the status bar names the whole path; a failure then
    // takes the message away.
    void saysWhereItSaved() {
        QFETCH(int, count);
        QFETCH(QString, pattern);
        loadKrel(app.fixture("counted.krel", numberedQuestions(count)));
        QVERIFY(clickSave().empty());
        auto* bar = app.window->statusBar();
        QCOMPARE(bar->currentMessage(),
                 pattern.arg(QDir(app.dir.path()).absoluteFilePath(savePath)));

        clearSavePath();
        QVERIFY(QDir(app.dir.path()).mkdir(savePath));
        clickSave();
        QVERIFY(bar->currentMessage().isEmpty());
        QCOMPARE(visibleErrorTexts().size(), 1);
        QVERIFY(QDir(app.dir.path()).rmdir(savePath));
        loadKrel(app.fixture("questions.krel", numberedQuestions(3)));
    }

    // Three failed clicks leave one box; the next successful Save removes it.
    void failuresShowOneBoxThatASuccessRemoves() {
        QVERIFY(QDir(app.dir.path()).mkdir(savePath));
        for (int click = 0; click < 3; ++click) {
            clickSave();
        }
        QStringList shown = visibleErrorTexts();
        QCOMPARE(shown.size(), 1);
        QVERIFY2(shown[0].startsWith("Could not save the file: "), qPrintable(shown[0]));
        QCOMPARE(visibleCards().size(), size_t(3));

        QVERIFY(QDir(app.dir.path()).rmdir(savePath));
        std::string out = clickSave();
        QVERIFY(visibleErrorTexts().isEmpty());
        QCOMPARE(countLines(out, "Released, current pool size: 50"), 1);
        QCOMPARE(readFile(savePath), outputKrel(questions));
    }

    // The Save box is its own: a load that fails after it takes the freed box
    // for its error, and a later successful Save leaves that one on screen.
    void aSuccessLeavesOtherBoxesAlone() {
        QVERIFY(QDir(app.dir.path()).mkdir(savePath));
        clickSave();
        QVERIFY(QDir(app.dir.path()).rmdir(savePath));
        std::string good = app.fixture("questions.krel", numberedQuestions(3));
        loadKrel(app.fixture("broken.krel", "- q >"));
        QStringList broken = visibleErrorTexts();
        QCOMPARE(broken.size(), 1);
        QVERIFY(broken[0].startsWith("Error while transpiling broken.krel"));
        clickSave();
        QCOMPARE(visibleErrorTexts(), broken);
        clearSavePath();
        QVERIFY(QDir(app.dir.path()).mkdir(savePath));
        clickSave();
        QCOMPARE(visibleErrorTexts().size(), 2);
        QVERIFY(QDir(app.dir.path()).rmdir(savePath));
        loadKrel(good);
        QVERIFY(visibleErrorTexts().isEmpty());
        QCOMPARE(visibleCards().size(), size_t(3));
    }

    // The new file is synced before it takes the name, and the folder after,
    // so that a power cut leaves the old file or the new one.
    void syncsTheFileAndTheFolder() {
        writeFile(savePath, "previous\n");
        synced.clear();
        recordingSyncs = true;
        std::string out = clickSave();
        recordingSyncs = false;
        QVERIFY(out.empty());
        std::string folder = std::filesystem::canonical(".").string();
        std::vector<std::string> expected{folder + "/" + saveTempPath(), folder};
        QCOMPARE(synced, expected);
        QCOMPARE(readFile(savePath), outputKrel(questions));
    }

    // A FIFO or a read-only file where the file goes is refused: the node is
    // not replaced by a file, nor the file by one the user did not allow.
    void refusesWhatItMayNotReplace_data() {
        QTest::addColumn<bool>("fifo");
        QTest::addColumn<QString>("reason");
        QTest::newRow("FIFO") << true << "not a regular file";
        QTest::newRow("read-only file") << false << "read-only";
    }
    void refusesWhatItMayNotReplace() {
        QFETCH(bool, fifo);
        QFETCH(QString, reason);
        if (fifo) {
            QCOMPARE(mkfifo(savePath, 0600), 0);
        } else {
            writeFile(savePath, "previous\n");
            QCOMPARE(chmod(savePath, 0444), 0);
        }
        std::string out = clickSave();
        std::string message =
            fmt::format("Could not save the file: {}/{}: {}", QDir::currentPath().toStdString(),
                        savePath, reason.toStdString());
        QCOMPARE(countLines(out, message), 1);
        QCOMPARE(visibleErrorTexts(), QStringList{QString::fromStdString(message)});
        struct stat info {};
        QCOMPARE(lstat(savePath, &info), 0);
        QCOMPARE(S_ISFIFO(info.st_mode), fifo);
        if (!fifo) {
            QCOMPARE(readFile(savePath), std::string("previous\n"));
            QCOMPARE(int(permissionsOf(savePath)), 0444);
        }
        QFile::remove(savePath);
        clickSave();
        QVERIFY(visibleErrorTexts().isEmpty());
    }

    // A write that returns 0 moves nothing forward: Save fails instead of
    // trying for ever, and the previous file stays.
    void aWriteOfNothingFails() {
        writeFile(savePath, "previous\n");
        zeroWritesLeft = 1000;
        std::string out = clickSave();
        bool spun = zeroWritesLeft == 0;
        zeroWritesLeft = 0;
        QVERIFY(!spun);
        std::string message =
            fmt::format("Could not save the file: {}/{}: {}", QDir::currentPath().toStdString(),
                        savePath, std::strerror(EIO));
        QCOMPARE(countLines(out, message), 1);
        QCOMPARE(visibleErrorTexts(), QStringList{QString::fromStdString(message)});
        QCOMPARE(readFile(savePath), std::string("previous\n"));
        QVERIFY(!QFile::exists(QString::fromStdString(saveTempPath())));
        clickSave();
        QVERIFY(visibleErrorTexts().isEmpty());
    }

    // A Save killed mid-write leaves its temporary file; the next Save removes
    // those of processes that are gone, and nothing else.
    void removesTheTemporaryFilesOfDeadProcesses() {
        std::string dead = fmt::format("{}.{}.tmp", savePath, deadPid());
        std::string living = fmt::format("{}.1.tmp", savePath);
        std::vector<std::string> kept{living, fmt::format("{}.12ab.tmp", savePath),
                                      fmt::format("other.krel.{}.tmp", deadPid()),
                                      fmt::format("{}.{}.tmp.bak", savePath, deadPid())};
        app.fixture(dead, "half a file");
        for (const std::string& name : kept) {
            app.fixture(name, "someone else's");
        }
        clickSave();
        QVERIFY(!QFile::exists(QString::fromStdString(dead)));
        for (const std::string& name : kept) {
            QVERIFY2(QFile::exists(QString::fromStdString(name)), name.c_str());
            QFile::remove(QString::fromStdString(name));
        }
        QCOMPARE(readFile(savePath), outputKrel(questions));
    }
};

QTEST_MAIN(SaveTest)
#include "save_test.moc"
