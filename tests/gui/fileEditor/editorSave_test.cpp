#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QToolBar>
#include <QtTest>
#include <sys/stat.h>
#include <unistd.h>

#include "editorTestSupport.h"
#include "fileEditor/questionFileEditor.h"

// Save writes only to the file that was opened, and only when nothing else
// took its place or changed it; it keeps the file's mode and owner, refuses
// what it may not replace, and says why a save failed. Every file these tests
// write through is in their own temporary folder; the FIFO stands in for a
// device.

namespace {

const std::string good = "- Capital of France? >\n\t- Paris\n";
const std::string mine = good + "- mine >\n\t- m\n";
const std::string theirs = "- theirs >\n\t- t\n";

QToolBar* changedBarOf(QuestionFileEditor* window) {
    return window->findChild<QToolBar*>("questionFileChangedBar");
}

mode_t modeOf(const QString& path) {
    struct stat info {};
    lstat(QFile::encodeName(path).constData(), &info);
    return info.st_mode;
}

// The names in `folder`, hidden ones included: a save leaves no temporary file.
QStringList namesIn(const QString& folder) {
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
}

// Replaced as another program does it: a new file renamed over the name.
void replaceAtomically(const QString& path, const std::string& bytes) {
    QString fresh = path + ".new";
    writeFile(fresh, bytes);
    QCOMPARE(std::rename(qPrintable(fresh), qPrintable(path)), 0);
}

// Runs this test program again, `test` alone, through `wrapper` (a command
// that changes how it runs, ending with the program); true when it passed.
// Empty `why` when it ran at all.
// The leak checker's suppressions may lie where another user cannot read them
// (a checkout in root's home), and a checker that cannot read them fails the
// run: the child is pointed at a copy that anyone may read.
void shareSuppressions(QProcessEnvironment& environment, QTemporaryFile& copy) {
    const QString key = "suppressions=";
    QString options = environment.value("LSAN_OPTIONS");
    const int at = options.indexOf(key);
    if (at < 0) {
        return;
    }
    const int from = at + key.size();
    int to = options.indexOf(':', from);
    if (to < 0) {
        to = options.size();
    }
    QFile original(options.mid(from, to - from));
    if (!original.open(QIODevice::ReadOnly) || !copy.open()) {
        return;
    }
    copy.write(original.readAll());
    copy.flush();
    copy.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    options.replace(from, to - from, copy.fileName());
    environment.insert("LSAN_OPTIONS", options);
}

bool rerun(const QStringList& wrapper, const QString& test, QString& why) {
    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    QTemporaryFile suppressions(QDir::tempPath() + "/vantle-lsan-XXXXXX.supp");
    shareSuppressions(environment, suppressions);
    child.setProcessEnvironment(environment);
    QStringList arguments = wrapper.mid(1);
    arguments << QCoreApplication::applicationFilePath() << test;
    child.start(wrapper[0], arguments);
    if (!child.waitForFinished(60000)) {
        why = "did not finish: " + child.errorString();
        return false;
    }
    QString output = QString::fromLocal8Bit(child.readAll());
    if (!output.contains("Start testing")) {
        why = output.trimmed();
        return false;
    }
    if (child.exitCode() != 0) {
        qWarning("%s", qPrintable(output));
    }
    return child.exitCode() == 0 && output.contains("PASS   : EditorSaveTest::" + test + "(") &&
           output.contains(" 0 failed, 0 skipped");
}

} // namespace

class EditorSaveTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    QString outside; // a folder beside the file, that no save may change

    QString fixture(const QString& name, const std::string& bytes) {
        QString path = dir.filePath(name);
        writeFile(path, bytes);
        return path;
    }

    // Opened, with `mine` typed into the buffer.
    QuestionFileEditor* openEdited(const QString& path) {
        QuestionFileEditor* window = openOrWarn(path);
        if (window == nullptr) {
            return nullptr;
        }
        window->textEdit()->insertAt(QString::fromStdString(mine.substr(good.size())), 2, 0);
        return window;
    }

  private slots:
    void initTestCase() {
        QVERIFY(dir.isValid());
        outside = dir.filePath("elsewhere");
        QVERIFY(QDir().mkpath(outside));
        writeFile(outside + "/other.txt", "not a question file\n");
        QVERIFY(mkfifo(qPrintable(outside + "/pipe"), 0600) == 0);
    }

    void cleanup() {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* window = qobject_cast<QuestionFileEditor*>(widget)) {
                window->textEdit()->setModified(false);
                window->close();
            }
        }
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Nothing that a save saw elsewhere was written to or replaced.
        QCOMPARE(readFile(outside + "/other.txt"), std::string("not a question file\n"));
        QVERIFY(S_ISFIFO(modeOf(outside + "/pipe")));
        QCOMPARE(namesIn(outside), QStringList({"other.txt", "pipe"}));
    }

    // After the file was opened, a link took its name: the save would write
    // somewhere else than the file that was opened.
    void anotherFileAtTheName_data() {
        QTest::addColumn<QString>("taken");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("saved");
        QTest::newRow("a link to a file elsewhere, cancelled")
            << "link to file" << int(QMessageBox::Cancel) << false;
        QTest::newRow("a link to a file elsewhere, saved here")
            << "link to file" << int(QMessageBox::Save) << true;
        QTest::newRow("a dangling link, saved here")
            << "dangling link" << int(QMessageBox::Save) << true;
    }
    void anotherFileAtTheName() {
        QFETCH(QString, taken);
        QFETCH(int, answer);
        QFETCH(bool, saved);
        QString path = fixture("x.krel", good);
        QuestionFileEditor* window = openEdited(path);
        QVERIFY(QFile::remove(path));
        if (taken == "link to file") {
            QVERIFY(QFile::link(outside + "/other.txt", path));
        } else {
            QVERIFY(QFile::link(outside + "/nothing.txt", path));
        }
        QFileInfo before(path);
        {
            DialogAnswer asked{QMessageBox::StandardButton(answer)};
            QCOMPARE(window->save(), saved);
            QVERIFY(asked.answered);
            QCOMPARE(asked.text,
                     QString("x.krel is no longer the file that was opened. Save here anyway?"));
            QCOMPARE(asked.buttons, QStringList({"Save", "Cancel"}));
        }
        QCOMPARE(window->isWindowModified(), !saved);
        if (saved) {
            // The link itself is replaced, never what it leads to.
            QVERIFY(S_ISREG(modeOf(path)));
            QCOMPARE(readFile(path), mine);
        } else {
            QCOMPARE(QFileInfo(path).isSymLink(), before.isSymLink());
            QCOMPARE(QFileInfo(path).symLinkTarget(), before.symLinkTarget());
        }
        QVERIFY(!QFile::exists(outside + "/nothing.txt"));
        QCOMPARE(namesIn(dir.path()), QStringList({"elsewhere", "x.krel"}));
        QFile::remove(path);
    }

    // What a save may never replace, nor write to, is refused with the reason.
    void refusedAtTheName_data() {
        QTest::addColumn<QString>("taken");
        QTest::addColumn<QString>("reason");
        QTest::newRow("a FIFO") << "fifo"
                                << "not a regular file";
        QTest::newRow("a link to a FIFO") << "link to fifo"
                                          << "not a regular file";
        QTest::newRow("a folder") << "folder"
                                  << "Is a directory";
    }
    void refusedAtTheName() {
        QFETCH(QString, taken);
        QFETCH(QString, reason);
        QString path = fixture("y.krel", good);
        QuestionFileEditor* window = openEdited(path);
        QVERIFY(QFile::remove(path));
        if (taken == "fifo") {
            QCOMPARE(mkfifo(qPrintable(path), 0600), 0);
        } else if (taken == "link to fifo") {
            QVERIFY(QFile::link(outside + "/pipe", path));
        } else {
            QVERIFY(QDir().mkpath(path));
        }
        mode_t before = modeOf(path);
        {
            DialogAnswer told(QMessageBox::Ok);
            QVERIFY(!window->save());
            QVERIFY(told.answered);
            QCOMPARE(told.text, "Could not save the file: " + path + ": " + reason);
        }
        QCOMPARE(window->statusBar()->currentMessage(),
                 "Could not save the file: " + path + ": " + reason);
        QVERIFY(window->isWindowModified());
        QCOMPARE(modeOf(path), before);
        QCOMPARE(namesIn(dir.path()), QStringList({"elsewhere", "y.krel"}));
        QFile::remove(path);
        QDir().rmdir(path);
    }

    // Deleted, then made again: the editor notices the new file as a change.
    void aDeletedFileThatComesBack_data() {
        QTest::addColumn<bool>("edited");
        QTest::newRow("clean buffer: reloaded") << false;
        QTest::newRow("edited buffer: the bar") << true;
    }
    void aDeletedFileThatComesBack() {
        QFETCH(bool, edited);
        QString path = fixture("back.krel", good);
        QString error;
        QuestionFileEditor* window =
            edited ? openEdited(path) : QuestionFileEditor::open(path, &error);
        QVERIFY(QFile::remove(path));
        QTest::qWait(300);
        writeFile(path, theirs);
        if (edited) {
            QTRY_VERIFY(changedBarOf(window)->isVisible());
            QCOMPARE(window->bytes().toStdString(), mine);
            // Made anew by another program, with other bytes: its change.
            DialogAnswer asked(QMessageBox::Cancel);
            QVERIFY(!window->save());
            QCOMPARE(asked.text,
                     QString("back.krel was changed by another program. Overwrite it?"));
            QCOMPARE(readFile(path), theirs);
        } else {
            QTRY_COMPARE(window->bytes().toStdString(), theirs);
            QVERIFY(!window->isWindowModified());
            QVERIFY(changedBarOf(window)->isHidden());
            // Followed from then on, as before the deletion.
            writeFile(path, good);
            QTRY_COMPARE(window->bytes().toStdString(), good);
        }
        QFile::remove(path);
    }

    // A new file is made by its first Save, and only then: what another
    // program put at its name meanwhile is replaced only when the user says
    // so, or when it holds nothing to lose.
    void firstSaveOfANewFile_data() {
        QTest::addColumn<QString>("taken");
        QTest::addColumn<int>("answer"); // NoButton: saved without a question
        QTest::addColumn<bool>("saved");
        QTest::newRow("nothing at the name") << "" << int(QMessageBox::NoButton) << true;
        QTest::newRow("an empty file") << "empty" << int(QMessageBox::NoButton) << true;
        QTest::newRow("another file, cancelled") << "file" << int(QMessageBox::Cancel) << false;
        QTest::newRow("another file, replaced") << "file" << int(QMessageBox::Save) << true;
        QTest::newRow("a FIFO") << "fifo" << int(QMessageBox::Ok) << false;
        QTest::newRow("the folder gone") << "no folder" << int(QMessageBox::Ok) << false;
    }
    void firstSaveOfANewFile() {
        QFETCH(QString, taken);
        QFETCH(int, answer);
        QFETCH(bool, saved);
        QString folder = dir.filePath("new");
        QVERIFY(QDir().mkpath(folder));
        QString path = folder + "/n.krel";
        QuestionFileEditor* window = QuestionFileEditor::openNew(path);
        QVERIFY(window->isNew());
        QCOMPARE(window->windowTitle(), QString("n.krel (new)[*]"));
        QCOMPARE(window->bytes(), QByteArray());
        QVERIFY(!QFileInfo::exists(path));
        window->textEdit()->insert(QString::fromStdString(mine));
        if (taken == "empty") {
            writeFile(path, "");
        } else if (taken == "file") {
            writeFile(path, theirs);
        } else if (taken == "fifo") {
            QCOMPARE(mkfifo(qPrintable(path), 0600), 0);
        } else if (taken == "no folder") {
            QVERIFY(QDir(folder).removeRecursively());
        }
        {
            DialogAnswer asked{QMessageBox::StandardButton(answer)};
            QCOMPARE(window->save(), saved);
            QCOMPARE(asked.answered, answer != QMessageBox::NoButton);
            if (taken == "file") {
                QCOMPARE(asked.text, QString("n.krel already exists. Replace it?"));
                QCOMPARE(asked.buttons, QStringList({"Replace", "Cancel"}));
            } else if (taken == "fifo") {
                QCOMPARE(asked.text, "Could not save the file: " + path + ": not a regular file");
            } else if (taken == "no folder") {
                QCOMPARE(asked.text,
                         "Could not save the file: " + path + ": No such file or directory");
            }
        }
        QCOMPARE(window->isNew(), !saved);
        QCOMPARE(window->isWindowModified(), !saved);
        QCOMPARE(window->windowTitle(), QString(saved ? "n.krel[*]" : "n.krel (new)[*]"));
        QCOMPARE(window->bytes().toStdString(), mine);
        if (saved) {
            QCOMPARE(readFile(path), mine);
            // A new file's mode is the one the user's umask gives.
            mode_t mask = umask(0);
            umask(mask);
            QCOMPARE(modeOf(path) & 07777, mode_t(0666 & ~mask));
            QCOMPARE(namesIn(folder), QStringList({"n.krel"}));
        } else if (taken == "file") {
            QCOMPARE(readFile(path), theirs);
        } else if (taken == "fifo") {
            QVERIFY(S_ISFIFO(modeOf(path)));
        } else {
            QVERIFY(!QFileInfo::exists(folder));
        }
        QVERIFY(QDir(folder).removeRecursively() || taken == "no folder");
    }

    // Deleted and not made again: Save puts the file back, with its mode.
    void aDeletedFileIsSavedAgain() {
        QString path = fixture("gone.krel", good);
        QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        QuestionFileEditor* window = openEdited(path);
        QVERIFY(QFile::remove(path));
        QVERIFY(window->save());
        QCOMPARE(readFile(path), mine);
        QCOMPARE(modeOf(path) & 07777, mode_t(0600));
        QFile::remove(path);
    }

    void changedByAnotherProgram_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("rewritten in place") << "in place";
        QTest::newRow("replaced by rename") << "rename";
        QTest::newRow("deleted and made again") << "anew";
    }
    // However the other program wrote its bytes, Save asks to overwrite them,
    // and the carries start from its text, the one the save replaces.
    void changedByAnotherProgram() {
        QFETCH(QString, how);
        QString path = fixture("shared.krel", good);
        QuestionFileEditor* window = openEdited(path);
        if (how == "rename") {
            replaceAtomically(path, theirs);
        } else {
            if (how == "anew") {
                QVERIFY(QFile::remove(path));
            }
            writeFile(path, theirs);
        }
        QTRY_VERIFY(changedBarOf(window)->isVisible());
        for (QAction* action : changedBarOf(window)->actions()) {
            if (action->text() == "Keep my text") {
                action->trigger();
            }
        }
        QVERIFY(changedBarOf(window)->isHidden());
        const QString question = "shared.krel was changed by another program. Overwrite it?";
        QSignalSpy saves(window, &QuestionFileEditor::textSaved);
        {
            DialogAnswer asked(QMessageBox::Cancel);
            QVERIFY(!window->save());
            QCOMPARE(asked.text, question);
            QCOMPARE(asked.buttons, QStringList({"Overwrite", "Cancel"}));
        }
        QCOMPARE(readFile(path), theirs);
        QVERIFY(window->isWindowModified());
        {
            DialogAnswer asked(QMessageBox::Save);
            QVERIFY(window->save());
            QCOMPARE(asked.text, question);
        }
        QCOMPARE(readFile(path), mine);
        QCOMPARE(saves.size(), 1);
        QCOMPARE(saves[0][1].toByteArray().toStdString(), theirs);
        QCOMPARE(saves[0][2].toByteArray().toStdString(), mine);
        // Saved, it is the file the buffer came from again: no more questions.
        window->textEdit()->append("- more >\n\t- m\n");
        DialogAnswer none(QMessageBox::Cancel);
        QVERIFY(window->save());
        QVERIFY(!none.answered);
        QCOMPARE(saves.size(), 2);
        QCOMPARE(saves[1][1].toByteArray().toStdString(), mine);
        QFile::remove(path);
    }

    // The same bytes written again (a touch, a checkout of the same text, a
    // sync tool) are no change: no bar, no reload, no question.
    void theSameBytesAreNoChange_data() {
        QTest::addColumn<bool>("edited");
        QTest::addColumn<bool>("atomically");
        QTest::newRow("edited, rewritten in place") << true << false;
        QTest::newRow("edited, replaced") << true << true;
        QTest::newRow("clean, rewritten in place") << false << false;
        QTest::newRow("clean, replaced") << false << true;
    }
    void theSameBytesAreNoChange() {
        QFETCH(bool, edited);
        QFETCH(bool, atomically);
        QString path = fixture("same.krel", good);
        QuestionFileEditor* window = openEdited(path);
        if (!edited) {
            // Clean, with an undo history that a reload would empty.
            QVERIFY(window->save());
        }
        std::string onDisk = readFile(path);
        window->textEdit()->setCursorPosition(1, 3);
        for (int rewrite = 0; rewrite < 2; ++rewrite) {
            if (atomically) {
                replaceAtomically(path, onDisk);
            } else {
                writeFile(path, onDisk);
            }
            QTest::qWait(300);
        }
        QVERIFY(changedBarOf(window)->isHidden());
        QCOMPARE(window->isWindowModified(), edited);
        QVERIFY(window->textEdit()->isUndoAvailable());
        int line = -1;
        int index = -1;
        window->textEdit()->getCursorPosition(&line, &index);
        QCOMPARE(line, 1);
        QCOMPARE(index, 3);
        window->textEdit()->append("- last >\n\t- l\n");
        DialogAnswer none(QMessageBox::Cancel);
        QVERIFY(window->save());
        QVERIFY(!none.answered);
        QFile::remove(path);
    }

    // Every bit of the mode stays, setuid, setgid and sticky included.
    void theModeIsKept_data() {
        QTest::addColumn<int>("mode");
        for (int mode : {0644, 0600, 0664, 0200, 04755, 02750, 01644, 06770, 07777}) {
            QTest::newRow(qPrintable(QString::number(mode, 8))) << mode;
        }
    }
    void theModeIsKept() {
        QFETCH(int, mode);
        QString path = fixture("mode.krel", good);
        QCOMPARE(chmod(qPrintable(path), mode_t(mode)), 0);
        QuestionFileEditor* window = openEdited(path);
        if (mode == 0200) {
            // Written by its owner, read by nobody: opening it needs root.
            QVERIFY(window != nullptr || geteuid() != 0);
            if (window == nullptr) {
                QSKIP("only root opens a file that nobody may read");
            }
        }
        QVERIFY(window->save());
        QCOMPARE(readFile(path), mine);
        QCOMPARE(int(modeOf(path) & 07777), mode);
        QFile::remove(path);
    }

    void theOwnerIsKept() {
        if (geteuid() != 0) {
            QSKIP("only root may give a file to another user");
        }
        QString path = fixture("owned.krel", good);
        QCOMPARE(chown(qPrintable(path), 65534, 65534), 0);
        QCOMPARE(chmod(qPrintable(path), 0640), 0);
        QuestionFileEditor* window = openEdited(path);
        QVERIFY(window->save());
        QFileInfo saved(path);
        QCOMPARE(saved.ownerId(), 65534u);
        QCOMPARE(saved.groupId(), 65534u);
        QCOMPARE(int(modeOf(path) & 07777), 0640);
        QCOMPARE(readFile(path), mine);
        QFile::remove(path);
    }

    // Refused for root too, which the system would let write it.
    void aReadOnlyFileIsRefused_data() {
        QTest::addColumn<int>("mode");
        QTest::newRow("0444") << 0444;
        QTest::newRow("0464") << 0464;
        QTest::newRow("04555") << 04555;
    }
    void aReadOnlyFileIsRefused() {
        QFETCH(int, mode);
        QString path = fixture("locked.krel", good);
        QCOMPARE(chmod(qPrintable(path), mode_t(mode)), 0);
        QuestionFileEditor* window = openEdited(path);
        {
            DialogAnswer told(QMessageBox::Ok);
            QVERIFY(!window->save());
            QCOMPARE(told.text, QString("locked.krel is read-only."));
        }
        QCOMPARE(readFile(path), good);
        QCOMPARE(int(modeOf(path) & 07777), mode);
        QVERIFY(window->isWindowModified());
        QCOMPARE(namesIn(dir.path()).join(' '), QString("elsewhere locked.krel"));
        QFile::remove(path);
    }

    // The same refusal for a user whom the folder lets replace the file.
    void aReadOnlyFileIsRefusedForAnotherUser() {
        if (geteuid() != 0) {
            QSKIP("runs as an unprivileged user already: aReadOnlyFileIsRefused is that case");
        }
        QString setpriv = QStandardPaths::findExecutable("setpriv");
        if (setpriv.isEmpty()) {
            QSKIP("setpriv is not installed");
        }
        QString why;
        bool passed = rerun({setpriv, "--reuid=65534", "--regid=65534", "--clear-groups"},
                            "aReadOnlyFileIsRefused", why);
        if (!why.isEmpty()) {
            QSKIP(qPrintable("user 65534 cannot run this program here: " + why));
        }
        QVERIFY(passed);
    }

    // The errno of the write that fell short, on a disk too small for the text.
    void aFullDiskSaysSo() {
        QByteArray small = qgetenv("VANTLE_SMALL_DISK");
        if (small.isEmpty()) {
            QString unshare = QStandardPaths::findExecutable("unshare");
            if (unshare.isEmpty()) {
                QSKIP("unshare is not installed");
            }
            QString mountPoint = dir.filePath("small");
            QVERIFY(QDir().mkpath(mountPoint));
            // In a mount namespace of its own: the small disk is seen by the
            // child alone and goes with it.
            QString script = QString("mount --make-rprivate / && "
                                     "mount -t tmpfs -o size=64k vantle-small '%1' && "
                                     "VANTLE_SMALL_DISK='%1' exec \"$0\" \"$@\"")
                                 .arg(mountPoint);
            QString why;
            bool passed = rerun({unshare, "-m", "sh", "-c", script}, "aFullDiskSaysSo", why);
            if (!why.isEmpty()) {
                QSKIP(qPrintable("no private mount namespace with a small disk here: " + why));
            }
            QVERIFY(passed);
            QCOMPARE(namesIn(mountPoint), QStringList());
            return;
        }
        QString path = QString::fromLocal8Bit(small) + "/full.krel";
        writeFile(path, good);
        QString error;
        QuestionFileEditor* window = QuestionFileEditor::open(path, &error);
        QVERIFY(window != nullptr);
        window->textEdit()->append(
            QString("- filler >\n\t- %1\n").arg(QString(1000, 'x')).repeated(100));
        {
            DialogAnswer told(QMessageBox::Ok);
            QVERIFY(!window->save());
            QCOMPARE(told.text, "Could not save the file: " + path + ": No space left on device");
        }
        QCOMPARE(readFile(path), good);
        QCOMPARE(namesIn(QString::fromLocal8Bit(small)), QStringList({"full.krel"}));
    }
};

QTEST_MAIN(EditorSaveTest)
#include "editorSave_test.moc"
