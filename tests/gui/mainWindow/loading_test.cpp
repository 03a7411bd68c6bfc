#include <QAction>
#include <QElapsedTimer>
#include <QMenu>
#include <QMenuBar>
#include <QSemaphore>
#include <QStatusBar>
#include <QThread>
#include <QtTest>
#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <fmt/core.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "mainWindowTestSupport.h"
#include "menuText.h"

namespace {

// The rows the tree shows at its top level.
int shownTreeRows() {
    int shown = 0;
    QModelIndex root = krelList->rootIndex();
    for (int row = 0; row < model->rowCount(root); ++row) {
        shown += !krelList->isRowHidden(row, root);
    }
    return shown;
}

QString statusText() {
    auto* bar = krelList->window()->findChild<QStatusBar*>();
    if (bar == nullptr) {
        return "(no status bar)";
    }
    QStringList texts;
    // The due count is a permanent part of its own, not one of the load's.
    for (QLabel* label : bar->findChildren<QLabel*>()) {
        if (label->isVisible() && label->objectName() != "dueToday") {
            texts << label->text();
        }
    }
    return texts.join("|");
}

// A question that counts where it is freed. The first one freed off the GUI
// thread waits until the test lets it go, or five seconds.
struct WatchedQuestion : MultiElementQuestion {
    static inline std::atomic<int> freed{0};
    static inline std::atomic<int> freedOnGuiThread{0};
    static inline QSemaphore release{0};

    ~WatchedQuestion() override {
        if (QThread::currentThread() == QCoreApplication::instance()->thread()) {
            ++freedOnGuiThread;
        } else if (freed == 0) {
            release.tryAcquire(1, 5000);
        }
        ++freed;
    }
};

} // namespace

class LoadingTest : public QObject {
    Q_OBJECT

    MainWindowFixture app;

  private slots:
    void initTestCase() { app.start(); }
    void cleanupTestCase() { app.stop(); }

    void refusesWhatIsNotARegularFile_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("named pipe") << "fifo"
                                    << "is not a regular file";
        QTest::newRow("link to a device") << "device"
                                          << "is not a regular file";
        QTest::newRow("64 MiB and one byte") << "large"
                                             << "is larger than 64 MiB";
    }

    // Opened without blocking and refused before reading, through the
    // could-not-open path, with a box that says why.
    void refusesWhatIsNotARegularFile() {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        loadKrel(app.fixture("good.krel", numberedQuestions(2)));
        std::string path = app.pathOf(kind.toStdString() + ".krel");
        std::thread writer;
        if (kind == "fifo") {
            QCOMPARE(mkfifo(path.c_str(), 0600), 0);
            // Should the load wait for a writer, this one comes after two
            // seconds and lets it go on.
            writer = std::thread([path] {
                for (int i = 0; i < 200; ++i) {
                    int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK);
                    if (fd >= 0) {
                        close(fd);
                        return;
                    }
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                }
            });
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        } else if (kind == "device") {
            QVERIFY(QFile::link("/dev/null", QString::fromStdString(path)));
        } else {
            writeFile(path, "");
            QCOMPARE(truncate(path.c_str(), (off_t(64) << 20) + 1), 0);
        }

        QElapsedTimer timer;
        timer.start();
        std::string out = loadKrel(path);
        qint64 elapsed = timer.elapsed();
        if (writer.joinable()) {
            writer.join();
        }
        QCOMPARE(countLines(out, "Could not open the file: " + path), 1);
        QCOMPARE(countLines(out, "Last trained at: 0"), 0);
        QVERIFY2(elapsed < 1000, qPrintable(QString::number(elapsed)));
        QCOMPARE(visibleErrorTexts(), QStringList{QString::fromStdString(path) + " " + reason});
        QVERIFY(visibleCards().empty());
        QVERIFY(questions.empty());
        QCOMPARE(deckListLabel->text(), "krel: " + kind + ".krel");
        QFile::remove(QString::fromStdString(path));

        // A link to a question file loads the file.
        QVERIFY(QFile::link("good.krel", QString::fromStdString(path)));
        loadKrel(path);
        QCOMPARE(visibleCards().size(), size_t(2));
        QVERIFY(visibleErrorTexts().isEmpty());
        QFile::remove(QString::fromStdString(path));
    }

    void missingMemorybaseFolder_data() {
        QTest::addColumn<bool>("atStart");
        QTest::newRow("the built-in folder at start") << true;
        QTest::newRow("a picked folder that has gone") << false;
    }

    // An empty tree and a box that names the folder, in place of the whole
    // file system; a folder that exists afterwards shows again and the box goes.
    void missingMemorybaseFolder() {
        QFETCH(bool, atStart);
        QString missing = QString::fromStdString(app.pathOf("gone/memorybase"));
        if (atStart) {
            std::string builtIn = currentPath;
            currentPath = missing.toStdString();
            captured(openStartMemorybase);
            currentPath = builtIn;
        } else {
            QAction* open = app.window->menuBar()->actions()[0]->menu()->actions()[0];
            open->trigger();
            captured([&] { emit fileDialog->fileSelected(missing); });
            fileDialog->reject();
        }
        QCOMPARE(visibleErrorTexts(),
                 QStringList{"The memorybase folder does not exist: " + missing});
        QApplication::processEvents();
        QCOMPARE(shownTreeRows(), 0);
        QVERIFY(!krelList->indexAt(QPoint(2, 2)).isValid());

        captured([] { pickDirectory(VANTLE_MEMORYBASE); });
        QVERIFY(visibleErrorTexts().isEmpty());
        QTRY_VERIFY(shownTreeRows() > 0);
        QTRY_VERIFY(krelList->indexAt(QPoint(2, 2)).isValid());
    }

    // The File menu: "Open memorybase" first with Ctrl+O, "Quit" last with Ctrl+Q.
    void fileMenuShortcuts() {
        QList<QAction*> actions = app.window->menuBar()->actions()[0]->menu()->actions();
        QCOMPARE(shownText(actions.first()), QString("Open memorybase"));
        QCOMPARE(actions.first()->shortcut(), QKeySequence("Ctrl+O"));
        QCOMPARE(shownText(actions.last()), QString("Quit"));
        QCOMPARE(actions.last()->shortcut(), QKeySequence("Ctrl+Q"));

        app.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(app.window.get()));
        QTest::keyClick(app.window.get(), Qt::Key_O, Qt::ControlModifier);
        QVERIFY(fileDialog != nullptr && fileDialog->isVisible());
        fileDialog->reject();
    }

    // Enter on a file does what a double click does, and either loads it once.
    void enterOrDoubleClickLoadsOnce() {
        std::string path = app.fixture("tree.krel", numberedQuestions(2));
        captured([this] { pickDirectory(app.dir.path()); });
        QModelIndex entry = model->index(QString::fromStdString(path));
        QTRY_VERIFY(!krelList->visualRect(entry).isEmpty());
        app.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(app.window.get()));
        krelList->setFocus();
        krelList->setCurrentIndex(entry);
        for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
            currentKrel.clear();
            std::string out = captured([key] { QTest::keyClick(krelList, key); });
            QCOMPARE(QString::fromStdString(currentKrel), QString::fromStdString(path));
            QCOMPARE(countLines(out, "Last trained at: 0"), 1);
            QCOMPARE(visibleCards().size(), size_t(2));
        }
        QPoint centre = krelList->visualRect(entry).center();
        std::string out = captured([&] {
            QTest::mouseClick(krelList->viewport(), Qt::LeftButton, {}, centre);
            QTest::mouseDClick(krelList->viewport(), Qt::LeftButton, {}, centre);
        });
        QCOMPARE(countLines(out, "Last trained at: 0"), 1);
        captured([] { pickDirectory(VANTLE_MEMORYBASE); });
    }

    // "Load" names the file it reads again; the status bar shows the header's
    // time, and nothing without one.
    void previousQuestionsAreFreedAside_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("offThread");
        QTest::newRow("a few, at once") << 10 << false;
        QTest::newRow("many, off the GUI thread") << 5000 << true;
    }

    // The next load does not wait while a large file's questions are freed.
    void previousQuestionsAreFreedAside() {
        QFETCH(int, count);
        QFETCH(bool, offThread);
        loadKrel(app.fixture("before.krel", numberedQuestions(1)));
        deleteLoadedQuestions();
        WatchedQuestion::freed = 0;
        WatchedQuestion::freedOnGuiThread = 0;
        for (int i = 0; i < count; ++i) {
            questions.push_back(new WatchedQuestion());
        }
        loadKrel(app.fixture("next.krel", numberedQuestions(2)));
        QCOMPARE(visibleCards().size(), size_t(2));
        if (offThread) {
            QVERIFY(WatchedQuestion::freed < count);
            WatchedQuestion::release.release();
        }
        waitForFreedQuestions();
        QCOMPARE(WatchedQuestion::freed.load(), count);
        QCOMPARE(WatchedQuestion::freedOnGuiThread.load(), offThread ? 0 : count);
        loadKrel("");
    }

    void loadTooltipAndLastTrained() {
        QVERIFY(load->toolTip().isEmpty());
        std::string dated = app.fixture("dated.krel", "03.04.2024 18\\:30\n- q >\n\t- a\n");
        loadKrel(dated);
        QVERIFY2(load->toolTip().contains(QString::fromStdString(dated)),
                 qPrintable(load->toolTip()));
        QCOMPARE(statusText(), QString("Last trained: 03.04.2024 18:30"));

        std::string plain = app.fixture("plain.krel", numberedQuestions(1));
        loadKrel(plain);
        QVERIFY(load->toolTip().contains(QString::fromStdString(plain)));
        QCOMPARE(statusText(), QString());

        loadKrel(dated);
        loadKrel(app.fixture("broken.krel", "- q >"));
        QCOMPARE(statusText(), QString());
        loadKrel(dated);
        captured([] { pickDirectory(VANTLE_MEMORYBASE); });
        QCOMPARE(statusText(), QString());
        QVERIFY(load->toolTip().isEmpty());
    }

    // A first line that is no time is still read as one, but not shown as one;
    // standard output still reports what was read.
    void noLastTrainedForAFirstLineThatIsNoTime() {
        std::string dated = app.fixture("dated.krel", "03.04.2024 18\\:30\n- q >\n\t- a\n");
        std::string words = app.fixture("words.krel", "hello world\n- q >\n\t- a\n");
        std::string noDay = app.fixture("noday.krel", "31.02.2024\n- q >\n\t- a\n");
        loadKrel(dated);
        QCOMPARE(statusText(), QString("Last trained: 03.04.2024 18:30"));
        // Day 0 of 1900, before the epoch.
        QVERIFY(loadKrel(words).find("Last trained at: -") != std::string::npos);
        QCOMPARE(visibleCards().size(), size_t(1));
        QCOMPARE(statusText(), QString());
        loadKrel(dated);
        loadKrel(noDay);
        QCOMPARE(statusText(), QString());
    }

    // The box says what the reader said; its tooltip says it in plain words,
    // and a box used again for a refusal carries no old hint.
    void errorBoxTooltipIsTheHint() {
        loadKrel(app.fixture("colon.krel", "- Leaves at? >\n\t- 06:40\n"));
        std::vector<ErrorView*> boxes = visibleErrorBoxes();
        QCOMPARE(boxes.size(), size_t(1));
        QVERIFY(boxes[0]->label.text().contains(
            "Invalid token sequence: Match group end cannot precede Text fragment"));
        QCOMPARE(boxes[0]->box.toolTip(),
                 QString("a ':' ends a group heading; to write a colon in text, put a backslash "
                         "before it: '\\:'"));
        QCOMPARE(boxes[0]->label.toolTip(), boxes[0]->box.toolTip());

        std::string large = app.fixture("large.krel", "");
        QCOMPARE(truncate(large.c_str(), (off_t(64) << 20) + 1), 0);
        loadKrel(large);
        boxes = visibleErrorBoxes();
        QCOMPARE(boxes.size(), size_t(1));
        QVERIFY(boxes[0]->box.toolTip().isEmpty());
    }
};

QTEST_MAIN(LoadingTest)
#include "loading_test.moc"
