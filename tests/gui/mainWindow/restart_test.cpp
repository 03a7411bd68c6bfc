// What a restart keeps: a second main window on the same settings opens the
// file that was on display, the folders open in the tree, the statistics
// window where it was and the memorybases opened before.

#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QtTest>
#include <fstream>

#include "mainWindowTestSupport.h"
#include "menuText.h"
#include "statistics/openStatistics.h"
#include "statistics/statisticsWindow.h"

// Plays a restart within one process: the main window is replaced while the settings stay. Each
// test opens its own memorybase first, so none depends on what another left on display.
class RestartTest : public QObject {
    Q_OBJECT

    MainWindowFixture app;

    // The old window is closed and the application stopped before the new window is built, and the
    // start memorybase is opened once that is shown. Whatever belonged to the old window, such as
    // a menu or an action, must be fetched again afterwards.
    void restart() {
        QVERIFY(app.window->close());
        app.stop();
        app.window = std::make_unique<QMainWindow>();
        makeMainWindow(*app.window);
        app.window->show();
        captured(openStartMemorybase);
    }

    // cleanPath drops a trailing slash, so folder("") gives the path ending in "base" that
    // currentPath is compared with.
    QString folder(const QString& relative) {
        return QDir::cleanPath(app.dir.filePath("base/" + relative));
    }

    // Looked up afresh on each call, as a QModelIndex is not meant to be kept while the model
    // changes.
    QModelIndex indexOf(const QString& path) { return model->index(path); }

    // mkpath also succeeds when the folder exists, so several tests and rows can call this in
    // turn.
    void openBase() {
        QVERIFY(QDir().mkpath(folder("a/b")));
        QVERIFY(QDir().mkpath(folder("c")));
        captured([this] { openGivenMemorybase(app.dir.filePath("base")); });
    }

  private slots:
    void initTestCase() { app.start(); }
    void cleanupTestCase() { app.stop(); }

    void theFileOnDisplayComesBack_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("loaded"); // else only chosen in the tree
        // A size of 0 leaves the text as it is. The other two rows sit on either side of the
        // limit: 1048576 bytes are still loaded at the start, 1048577 are not.
        QTest::newRow("a small file") << "a/b/x.krel" << qint64(0) << true;
        QTest::newRow("a file of 1 MiB") << "edge.krel" << (qint64(1) << 20) << true;
        QTest::newRow("a larger file") << "big.krel" << (qint64(1) << 20) + 1 << false;
    }
    void theFileOnDisplayComesBack() {
        QFETCH(QString, file);
        QFETCH(qint64, size);
        QFETCH(bool, loaded);
        openBase();
        const QString path = folder(file);
        std::string text = numberedQuestions(3);
        if (size > 0) {
            // Padded with blank lines to the size wanted.
            text += std::string(size_t(size) - text.size(), '\n');
        }
        writeFile(path.toStdString(), text);
        // Makes sure the file really has the size the row is about, since one byte decides the
        // result.
        QCOMPARE(QFileInfo(path).size(), size > 0 ? size : qint64(text.size()));
        krelList->expand(indexOf(folder("a")));
        krelList->expand(indexOf(folder("a/b")));
        QTRY_VERIFY(indexOf(path).isValid());
        captured([&] { onTreeDoubleClicked(indexOf(path)); });
        // A double click loads the larger file too; the limit applies to what a restart opens by
        // itself.
        QCOMPARE(visibleCards().size(), size_t(3));

        restart();
        QCOMPARE(QString::fromStdString(currentPath), folder(""));
        QCOMPARE(QString::fromStdString(currentKrel), loaded ? path : QString());
        QCOMPARE(visibleCards().size(), size_t(loaded ? 3 : 0));
        QCOMPARE(model->filePath(krelList->currentIndex()), path);
        QVERIFY(krelList->isExpanded(indexOf(folder("a"))));
        QVERIFY(krelList->isExpanded(indexOf(folder("a/b"))));
        // The folder "c" was never expanded, so this rules out a restart that simply opens every
        // folder.
        QVERIFY(!krelList->isExpanded(indexOf(folder("c"))));

        // Deleted since, and its folders closed: nothing is chosen or opened.
        QVERIFY(QFile::remove(path));
        krelList->collapse(indexOf(folder("a")));
        restart();
        QVERIFY(currentKrel.empty());
        QVERIFY(visibleCards().empty());
        QVERIFY(!krelList->currentIndex().isValid());
        QVERIFY(!krelList->isExpanded(indexOf(folder("a"))));
    }

    void theStatisticsWindowComesBackWhereItWas() {
        openBase();
        showStatistics();
        StatisticsWindow* window = statisticsWindow();
        QVERIFY(window != nullptr);
        // Narrower than it opens, as tall as it may be.
        window->resize(window->width() - 120, window->minimumSizeHint().height());
        // Lets pending resize events be handled, so that the size read next is the one the window
        // really got.
        QTest::qWait(50);
        const QSize kept = window->size();
        QVERIFY(kept != QSize(980, 820));
        window->close();
        restart();
        // The window does not open by itself after a restart. The pointer taken before it must not
        // be used any more, so the function is asked again.
        QVERIFY(statisticsWindow() == nullptr);
        showStatistics();
        QTRY_COMPARE(statisticsWindow()->size(), kept);
        statisticsWindow()->close();
    }

    // The last eight that still exist, the one open first; the menu opens them.
    void recentMemorybasesAreKept() {
        QStringList opened;
        for (int i = 1; i <= 10; ++i) {
            const QString base = app.dir.filePath(QString("recent/m%1").arg(i));
            QVERIFY(QDir().mkpath(base));
            captured([&] { openGivenMemorybase(base); });
            // The newest goes to the front, so opened[0] is m10 and opened[9] is m1.
            opened.prepend(base);
        }
        QVERIFY(QDir(opened[2]).removeRecursively());
        captured([&] { openGivenMemorybase(opened[4]); });
        restart();
        // With m8 deleted and m6 opened again, the order is m6, m10, m9, m7, m5, m4, m3, m2. That
        // m2 takes the free place shows that more than eight are remembered: a list cut to eight
        // at each opening would have lost it when m10 came.
        const QStringList expected{opened[4], opened[0], opened[1], opened[3],
                                   opened[5], opened[6], opened[7], opened[8]};
        QCOMPARE(recentMemorybases(), expected);

        QMenu* file = app.window->menuBar()->actions()[0]->menu();
        QAction* entry = findMenuAction(file, "Recent memorybases");
        QVERIFY(entry != nullptr && entry->menu() != nullptr);
        // The submenu is filled as it opens, so the signal is sent by hand before its entries are
        // read.
        emit entry->menu()->aboutToShow();
        QStringList shown;
        for (QAction* action : entry->menu()->actions()) {
            shown << shownText(action);
        }
        QCOMPARE(shown.size(), 8);
        QCOMPARE(shown[0], "1 " + opened[4]);
        QCOMPARE(shown[1], "2 " + opened[0]);
        captured([&] { entry->menu()->actions()[1]->trigger(); });
        QCOMPARE(QString::fromStdString(currentPath), opened[0]);
        restart();
        QCOMPARE(QString::fromStdString(currentPath), opened[0]);
        // Opening m10 from the menu moved it to the front and m6 to second place. value() gives an
        // empty string for a missing entry, so a short list fails the comparison instead of
        // crashing.
        QCOMPARE(recentMemorybases().value(1), opened[4]);
    }
};

QTEST_MAIN(RestartTest)
#include "restart_test.moc"
