#include <QSemaphore>
#include <QStatusBar>
#include <QThread>
#include <QtTest>
#include <atomic>
#include <cstdio>

#include "mainWindowTestSupport.h"
#include "trainWindow.h"

namespace {

QString statusMessage() {
    return krelList->window()->findChild<QStatusBar*>()->currentMessage();
}

// The texts of the cards on screen.
QStringList cardTexts() {
    QStringList texts;
    for (Krel* card : visibleCards()) {
        texts << card->wFrontText.text();
    }
    return texts;
}

QStringList numberedTexts(int n) {
    QStringList texts;
    for (int i = 1; i <= n; ++i) {
        texts << QString("Question %1").arg(i);
    }
    return texts;
}

// The card column's line for a file without questions, when it shows.
QString noQuestionsLine() {
    auto* line = krelList->window()->findChild<QLabel*>("noQuestionsLine");
    return line != nullptr && line->isVisible() ? line->text() : QString();
}

// Holds the watch's background reading at its start until opened, so that a
// test sees what happens while it is under way. Opens at the end whatever
// happened, so that no reading is left waiting.
class HeldReading {
  public:
    HeldReading() {
        backgroundReadingStarts = [this](const std::string&) {
            offGuiThread = QThread::currentThread() != qApp->thread();
            entered.release();
            gate.acquire();
        };
    }
    ~HeldReading() {
        gate.release(1000);
        endBackgroundReading();
        backgroundReadingStarts = nullptr;
    }
    HeldReading(const HeldReading&) = delete;
    HeldReading& operator=(const HeldReading&) = delete;

    bool waitUntilUnderWay() {
        // Events keep flowing: the watch's timers start the reading.
        for (int waited = 0; waited < 5000; waited += 10) {
            if (entered.tryAcquire()) {
                return true;
            }
            QTest::qWait(10);
        }
        return false;
    }
    void open() { gate.release(1000); }

    std::atomic<bool> offGuiThread = false;

  private:
    QSemaphore entered, gate;
};

} // namespace

class FileWatchTest : public QObject {
    Q_OBJECT

    MainWindowFixture app;

  private slots:
    void initTestCase() { app.start(); }
    void cleanupTestCase() { app.stop(); }

    void aFileWithoutQuestionsSaysSo_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << "";
        QTest::newRow("blank lines") << "\n\n";
        QTest::newRow("only the header") << "03.04.2024 18\\:30\n";
    }

    void aFileWithoutQuestionsSaysSo() {
        QFETCH(QString, text);
        loadKrel(app.fixture("new.krel", text.toStdString()));
        QVERIFY(visibleCards().empty());
        QCOMPARE(noQuestionsLine(), QString("new.krel has no questions yet."));
        QCOMPARE(lastInColumn()->objectName(), QString("noQuestionsLine"));
        // Questions, an error and a missing file each take the line away.
        loadKrel(app.fixture("some.krel", numberedQuestions(2)));
        QVERIFY(noQuestionsLine().isEmpty());
        loadKrel(app.fixture("new.krel", text.toStdString()));
        loadKrel(app.fixture("broken.krel", "- q >"));
        QVERIFY(noQuestionsLine().isEmpty());
        loadKrel(app.fixture("new.krel", text.toStdString()));
        loadKrel(app.pathOf("missing.krel"));
        QVERIFY(noQuestionsLine().isEmpty());
    }

    void aChangedFileLoadsAgain_data() {
        QTest::addColumn<bool>("byRename");
        QTest::newRow("written in place") << false;
        QTest::newRow("replaced by a rename") << true;
    }

    // Twice in a row: the second change must be heard as well.
    void aChangedFileLoadsAgain() {
        QFETCH(bool, byRename);
        std::string path = app.fixture("watched.krel", numberedQuestions(2));
        loadKrel(path);
        QCOMPARE(cardTexts(), numberedTexts(2));
        for (int count : {3, 1}) {
            if (byRename) {
                std::string temporary = app.fixture("watched.krel.new", numberedQuestions(count));
                QCOMPARE(std::rename(temporary.c_str(), path.c_str()), 0);
            } else {
                writeFile(path, numberedQuestions(count));
            }
            QTRY_COMPARE(cardTexts(), numberedTexts(count));
        }
    }

    // The cards stay and the status bar says why; the file's return loads it.
    void aDeletedFileKeepsItsCards() {
        std::string path = app.fixture("gone.krel", numberedQuestions(2));
        loadKrel(path);
        QVERIFY(QFile::remove(QString::fromStdString(path)));
        QTRY_COMPARE(statusMessage(),
                     QString("gone.krel was deleted on disk; its cards stay as they were"));
        QCOMPARE(cardTexts(), numberedTexts(2));
        QCOMPARE(currentKrel, path);

        writeFile(path, numberedQuestions(4));
        QTRY_COMPARE(cardTexts(), numberedTexts(4));
        QVERIFY(statusMessage().isEmpty());
    }

    // While the training window practises the file, the load waits for it
    // to close; then it runs.
    void aPracticeIsNotPulledAway() {
        std::string path = app.fixture("practised.krel", numberedQuestions(2));
        loadKrel(path);
        QTest::mouseClick(practice, Qt::LeftButton);
        QVERIFY(trainWindow->isVisible());

        writeFile(path, numberedQuestions(3));
        QTRY_COMPARE(statusMessage(),
                     QString("practised.krel changed on disk; it loads again when the practice "
                             "window is closed"));
        QCOMPARE(cardTexts(), numberedTexts(2));
        QCOMPARE(questions.size(), size_t(2));

        trainWindow->close();
        QTRY_COMPARE(cardTexts(), numberedTexts(3));
        QVERIFY(statusMessage().isEmpty());
    }

    // The reload that a change on disk starts reads off the GUI thread: the
    // window goes on (its timers fire, the old cards stay) until it is read.
    void aReloadLeavesTheWindowResponsive() {
        std::string path = app.fixture("held.krel", numberedQuestions(2));
        loadKrel(path);
        HeldReading held;
        writeFile(path, numberedQuestions(3));
        QVERIFY(held.waitUntilUnderWay());
        QVERIFY(held.offGuiThread);

        int ticks = 0;
        QTimer ticking;
        QObject::connect(&ticking, &QTimer::timeout, [&ticks] { ++ticks; });
        ticking.start(5);
        QTRY_VERIFY(ticks >= 5);
        QCOMPARE(cardTexts(), numberedTexts(2));

        held.open();
        QTRY_COMPARE(cardTexts(), numberedTexts(3));
        QVERIFY(statusMessage().isEmpty());
    }

    void aLoadDuringTheReadingWins_data() {
        QTest::addColumn<bool>("sameFile");
        QTest::newRow("another file") << false;
        QTest::newRow("the same file") << true;
    }

    // The user's Load while the watch still reads is what stays on screen:
    // the reading that began before it is dropped.
    void aLoadDuringTheReadingWins() {
        QFETCH(bool, sameFile);
        std::string path = app.fixture("watched.krel", numberedQuestions(2));
        std::string other = app.fixture("other.krel", numberedQuestions(4));
        loadKrel(path);
        HeldReading held;
        writeFile(path, numberedQuestions(3));
        QVERIFY(held.waitUntilUnderWay());

        loadKrel(sameFile ? path : other);
        const std::vector<Question*> loaded = questions;
        QCOMPARE(cardTexts(), numberedTexts(sameFile ? 3 : 4));
        held.open();
        QTest::qWait(3 * fileSettleMs);
        QCOMPARE(cardTexts(), numberedTexts(sameFile ? 3 : 4));
        // Not even the same questions read once more.
        QVERIFY(questions == loaded);
    }

    // Another file on display is not disturbed by changes to the one before.
    void onlyTheFileOnDisplayIsWatched() {
        std::string before = app.fixture("before.krel", numberedQuestions(1));
        loadKrel(before);
        loadKrel(app.fixture("after.krel", numberedQuestions(2)));
        writeFile(before, numberedQuestions(5));
        QTest::qWait(3 * fileSettleMs);
        QCOMPARE(cardTexts(), numberedTexts(2));
    }
};

QTEST_MAIN(FileWatchTest)
#include "fileWatch_test.moc"
