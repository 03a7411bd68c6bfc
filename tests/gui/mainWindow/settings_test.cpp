/*
 * Exercises what the application keeps in its settings file: the last memorybase folder, the main
 * window's layout and the sizes of the editor windows. One application, started before the first
 * slot, serves them all, so the settings file and `currentPath` carry over from slot to slot and
 * the order of the slots matters. Tests put values into the file directly, drive the program's own
 * functions or windows, and read the file again through a separate settings object. Slots that
 * need a particular start set it up themselves, while the first one relies on no settings file
 * being there yet.
 */
#include <QFileInfo>
#include <QSettings>
#include <QSplitter>
#include <QtTest>
#include <sys/stat.h>

#include "fileEditor/questionFileEditor.h"
#include "mainWindow/fileEditorEntries.h"
#include "mainWindowTestSupport.h"

namespace {

// The settings file as another run of the program reads it.
QSettings kept(const TemporaryHome& home) {
    // The callers use the returned object within one statement. It is destroyed at the end of that
    // statement, and QSettings writes pending changes when destroyed, so a value set this way is
    // in the file before the next line runs.
    return QSettings(QString::fromStdString(home.settingsFile()), QSettings::IniFormat);
}

} // namespace

class SettingsTest : public QObject {
    Q_OBJECT

    MainWindowFixture app;

  private slots:
    // Qt Test calls this once before the first slot and `cleanupTestCase` once after the last, not
    // around each slot.
    void initTestCase() { app.start(); }
    void cleanupTestCase() { app.stop(); }

    // Without a settings file the start is what it always was, and writes none.
    void aStartWithoutSettingsWritesNone() {
        // This slot has to stay the first: the ones below write the settings file, after which its
        // absence could no longer be checked.
        QCOMPARE(QString::fromStdString(currentPath), QString(VANTLE_MEMORYBASE));
        QVERIFY(!QFileInfo::exists(QString::fromStdString(app.home.settingsFile())));
        QTest::mouseClick(save, Qt::LeftButton);
        captured([] { QTest::mouseClick(load, Qt::LeftButton); });
        QVERIFY(!QFileInfo::exists(QString::fromStdString(app.home.settingsFile())));
    }

    void theStartOpensTheLastMemorybase_data() {
        QTest::addColumn<QString>("remembered"); // the folder's name, "" for none
        QTest::addColumn<bool>("exists");
        QTest::addColumn<bool>("opened"); // else the built-in memorybase
        QTest::newRow("remembered and there") << "last" << true << true;
        QTest::newRow("remembered, gone since") << "gone" << false << false;
        QTest::newRow("nothing remembered") << "" << false << false;
    }

    void theStartOpensTheLastMemorybase() {
        QFETCH(QString, remembered);
        QFETCH(bool, exists);
        QFETCH(bool, opened);
        QString folder = remembered.isEmpty() ? QString() : app.dir.filePath(remembered);
        // For "gone" the path is stored but the folder is never created, which is the state after
        // a user has deleted it.
        if (exists) {
            QVERIFY(QDir().mkpath(folder));
        }
        // With nothing remembered this stores an empty string under the key. The last comparison
        // still holds then, because QString treats a null and an empty string as equal.
        kept(app.home).setValue("memorybase", folder);
        currentPath = VANTLE_MEMORYBASE; // as a start finds it
        captured(openStartMemorybase);
        QCOMPARE(QString::fromStdString(currentPath), opened ? folder : QString(VANTLE_MEMORYBASE));
        // A remembered folder that has vanished falls back without a message, unlike a missing
        // folder given on the command line, which is reported.
        QVERIFY(visibleErrorTexts().isEmpty());
        // Opening it at start is no choice of the user's: what is kept stays.
        QCOMPARE(kept(app.home).value("memorybase").toString(), folder);
    }

    void aFolderOnTheCommandLineOpens_data() {
        QTest::addColumn<bool>("exists");
        QTest::newRow("a folder") << true;
        QTest::newRow("no such folder") << false;
    }

    // It opens whatever is kept, and is kept for the next start when it exists.
    void aFolderOnTheCommandLineOpens() {
        QFETCH(bool, exists);
        QString before = app.dir.filePath("before");
        QVERIFY(QDir().mkpath(before));
        // A different folder is kept beforehand, so the check further down can tell a replaced
        // value (`given`) from an untouched one (`before`).
        kept(app.home).setValue("memorybase", before);
        QString given = app.dir.filePath(exists ? "given" : "missing");
        if (exists) {
            QVERIFY(QDir().mkpath(given));
        }
        captured([&] { openGivenMemorybase(given); });
        // The given path becomes the current one even if the folder is missing; only the
        // remembered value and the error text differ between the two rows.
        QCOMPARE(QString::fromStdString(currentPath), given);
        QCOMPARE(kept(app.home).value("memorybase").toString(), exists ? given : before);
        QCOMPARE(visibleErrorTexts(),
                 exists ? QStringList()
                        : QStringList{"The memorybase folder does not exist: " + given});
        // Goes back to the built-in memorybase, since the following slots share this application
        // and the last row used a folder that does not exist.
        captured([] { pickDirectory(VANTLE_MEMORYBASE); });
    }

    // Element 0 is the program's name, so the folder is element 1. A relative path is taken from
    // the current directory, and `/srv/a/../b/` loses both the `..` step and the trailing slash. A
    // missing or empty argument gives an empty string.
    void theFirstArgumentNamesTheFolder_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("folder");
        QTest::newRow("none") << QStringList{"VantleApp"} << QString();
        QTest::newRow("empty") << QStringList{"VantleApp", ""} << QString();
        QTest::newRow("relative") << QStringList{"VantleApp", "notes/base"}
                                  << QDir::current().filePath("notes/base");
        QTest::newRow("absolute, cleaned") << QStringList{"VantleApp", "/srv/a/../b/"} << "/srv/b";
        QTest::newRow("the first of two") << QStringList{"VantleApp", "/one", "/two"} << "/one";
    }

    void theFirstArgumentNamesTheFolder() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, folder);
        QCOMPARE(memorybaseArgument(arguments), folder);
    }

    // A settings file too large to be one (or one that is no file) is not
    // read: the start takes the defaults, says so, and keeps nothing that run.
    void anOversizedSettingsFileIsNeitherReadNorWritten_data() {
        // The limit is inclusive: 1048576 bytes are still read, 1048577 are refused.
        QTest::addColumn<qint64>("size"); // -1: a FIFO in its place
        QTest::addColumn<bool>("refused");
        QTest::newRow("1 MiB") << (qint64(1) << 20) << false;
        QTest::newRow("1 MiB and a byte") << (qint64(1) << 20) + 1 << true;
        QTest::newRow("99 MB") << qint64(99000000) << true;
        QTest::newRow("a FIFO") << qint64(-1) << true;
    }
    void anOversizedSettingsFileIsNeitherReadNorWritten() {
        QFETCH(qint64, size);
        QFETCH(bool, refused);
        const QString path = QString::fromStdString(app.home.settingsFile());
        const QString folder = app.dir.filePath("kept");
        QVERIFY(QDir().mkpath(folder));
        // A settings file from an earlier slot would make `mkfifo` fail, as it does not replace an
        // existing path.
        QFile::remove(path);
        if (size < 0) {
            QVERIFY(QDir().mkpath(QFileInfo(path).path()));
            // Opening a FIFO for reading normally blocks until someone writes to it, so a program
            // that tried to read this one would hang here instead of failing a comparison.
            QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else {
            kept(app.home).setValue("memorybase", folder);
            // Sparse, beyond the lines written: blank lines to a reader.
            QVERIFY(QFile::resize(path, size));
        }
        const QFileInfo before(path);

        const QString message = checkSettingsFile();
        QCOMPARE(message.isEmpty(), !refused);
        if (refused) {
            QVERIFY(message.startsWith("The settings file " + path + " is "));
        }
        QCOMPARE(rememberedMemorybase(), refused ? QString() : folder);
        if (refused) {
            // All three ways of writing are tried after a refusal: the folder, the layout and a
            // direct write to the store. The store must not even hold the folder in memory
            // afterwards.
            rememberMemorybase(app.dir.filePath("other"));
            rememberMainWindowLayout(*app.window);
            settingsStore().setValue("other", 1);
            QVERIFY(!settingsStore().contains("memorybase"));
            const QFileInfo after(path);
            QCOMPARE(after.size(), before.size());
            QCOMPARE(after.lastModified(), before.lastModified());
        }
        // With the file gone the check passes again. The slots below need that, as they expect the
        // program to write its settings to this path.
        QFile::remove(path);
        QVERIFY(checkSettingsFile().isEmpty());
    }

    // Closing the main window keeps its geometry and the splitter's sizes.
    void theMainWindowsLayoutIsKept() {
        auto* splitter = qobject_cast<QSplitter*>(app.window->centralWidget());
        QVERIFY(splitter != nullptr);
        // A resize of a shown window may take effect only after events have been handled, hence
        // the retrying comparison.
        app.window->resize(700, 500);
        QTRY_COMPARE(app.window->size(), QSize(700, 500));
        splitter->setSizes({300, 400});
        // The splitter fits the requested sizes to the room it has, so the sizes it really took
        // are read back and compared later.
        QList<int> sizes = splitter->sizes();
        // Nothing may have stored a geometry before this point, or the check after closing would
        // prove nothing.
        QVERIFY(kept(app.home).value("mainWindow/geometry").isNull());
        QVERIFY(app.window->close());
        QVERIFY(!kept(app.home).value("mainWindow/geometry").isNull());
        app.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(app.window.get()));

        // Moves both the window and the splitter away from the kept values, so that only the
        // restore can bring them back.
        app.window->resize(400, 300);
        splitter->setSizes({50, 350});
        restoreMainWindowLayout(*app.window);
        QTRY_COMPARE(app.window->size(), QSize(700, 500));
        QCOMPARE(splitter->sizes(), sizes);
    }

    // The card's editor window and the question file editors each come back
    // at the size they last had.
    void theEditorWindowsKeepTheirSize() {
        // Stored before the window is asked for, so the next line shows the kept size being
        // applied.
        kept(app.home).setValue("editorWindow/size", QSize(640, 480));
        QCOMPARE(ensureEditorWindow()->size(), QSize(640, 480));
        editorWindow->show();
        editorWindow->resize(700, 450);
        editorWindow->close();
        QCOMPARE(kept(app.home).value("editorWindow/size").toSize(), QSize(700, 450));

        std::string path = app.fixture("sized.krel", numberedQuestions(1));
        const QString file = QString::fromStdString(path);
        QuestionFileEditor* window = editQuestionFile(file);
        QVERIFY(window != nullptr);
        window->resize(620, 410);
        window->close();
        // The closed editor leaves the lookup only after events have run. Without the wait the
        // next call could be handed the old window, whose size would match without anything being
        // restored.
        QTRY_VERIFY(QuestionFileEditor::find(file) == nullptr);
        QCOMPARE(kept(app.home).value("questionFileEditor/size").toSize(), QSize(620, 410));
        window = editQuestionFile(file);
        QCOMPARE(window->size(), QSize(620, 410));
        window->close();
        QTRY_VERIFY(QuestionFileEditor::find(file) == nullptr);
    }
};

QTEST_MAIN(SettingsTest)
#include "settings_test.moc"
