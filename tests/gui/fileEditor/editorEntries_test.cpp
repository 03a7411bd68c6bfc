/*
 * Drives the main window's file tree, its menus and the question file editors against real files
 * in a temporary folder, and compares what they show with what is on disk. The set-up slot writes
 * the fixtures, builds one main window and opens the folder in it; the tests then share that
 * window, the folder and globals such as `model`, `krelList` and `currentKrel`. Checks of files
 * finish later than the writes that cause them, so results are polled with the QTRY macros rather
 * than read once. Qt Test runs the slots in the order they are declared, and some leave files
 * behind or remove them, so a new fixture name must not collide with an earlier one.
 */
#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>
#include <fstream>
#include <memory>
#include <sys/stat.h>

#include "editorTestSupport.h"
#include "fileCheck.h"
#include "fileEditor/questionFileEditor.h"
#include "mainWindow/checkedModel.h"
#include "mainWindow/fileEditorEntries.h"
#include "mainWindow/mainWindow.h"
#include "menuText.h"
#include "stdoutCapture.h"
#include "temporaryHome.h"

namespace {

// Two questions, which is where the tooltip "2 questions" and the two visible cards in the tests
// below come from.
const std::string good = "- Capital of France? >\n\t- Paris\n- Colours >\n\t+ red\n\t- five\n";
const std::string broken = "- q >\n\t- a\n\t- ä]\n";

// The cast is unchecked, so this may be called only while `model` points to a CheckedModel, that
// is between the set-up and the clean-up of the main window.
CheckedModel* checkedModel() {
    return static_cast<CheckedModel*>(model);
}

// Gives null when the menu bar has no "File" menu, so callers verify the result before they
// trigger it.
QAction* fileMenuAction(QMainWindow& window, const QString& text) {
    for (QAction* menu : window.menuBar()->actions()) {
        if (shownText(menu) == "File") {
            return findMenuAction(menu->menu(), text);
        }
    }
    return nullptr;
}

// Finds the label by its object name, so renaming that object in the editor makes this return
// null.
QLabel* statusOf(QuestionFileEditor* window) {
    return window->findChild<QLabel*>("questionFileStatus");
}

// The names in `folder`, hidden ones included.
QStringList namesIn(const QString& folder) {
    // On Unix the System flag adds FIFOs and links whose target is gone, which a plain listing
    // leaves out. Sorting by name lets two listings be compared as lists, so a stray temporary
    // file shows up as a difference.
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
}

int visibleCards() {
    int shown = 0;
    // isVisible() is true only while the card's parents are shown too, so the count needs the main
    // window to be on screen. Each true adds 1.
    for (Krel* card : krels) {
        shown += card->wKrel.isVisible();
    }
    return shown;
}

} // namespace

class EditorEntriesTest : public QObject {
    Q_OBJECT

    TemporaryHome home; // the settings stay in here

    QTemporaryDir dir;
    QTemporaryDir elsewhere;
    std::unique_ptr<QMainWindow> window;

    // A name may lead into a subfolder, but the set-up makes that folder with mkpath first. The
    // path returned is the full one, as the model and the editors are asked for it.
    QString fixture(const QString& name, const std::string& bytes) {
        QString path = dir.filePath(name);
        writeFile(path, bytes);
        return path;
    }

    // Looked up afresh at each call, because a plain QModelIndex does not survive rows being
    // inserted or sorted, which happens whenever a test adds a file.
    QModelIndex entry(const QString& path) { return model->index(path); }

    QVariant role(const QString& path, int role) { return model->data(entry(path), role); }

    // No pending checks is also true before the tree has listed anything, so the tooltip of
    // good.krel is awaited as well: it proves that a round of checks has come through. A timeout
    // here normally returns from this helper only, and the calling test goes on with its failure
    // recorded.
    void waitForChecks() {
        QTRY_VERIFY(checkedModel()->checksPending() == 0 &&
                    !role(dir.filePath("good.krel"), Qt::ToolTipRole).isNull());
    }

  private slots:
    // Runs once before the tests. The fixtures are written before the folder is opened, so that
    // the first listing already holds them, and the window is shown first because cards in a
    // hidden window would not count as visible.
    void initTestCase() {
        QVERIFY(home.isValid());
        QVERIFY(dir.isValid());
        QVERIFY(QDir::setCurrent(dir.path()));
        fixture("good.krel", good);
        fixture("broken.krel", broken);
        fixture("one.krel", "- single >\n\t- s\n");
        fixture("empty.krel", "");
        fixture("warned.krel", "- [2,5] q >\n\t- a\n- r >\n\t- b\n");
        fixture("twice.krel", "hello\n- [2,5] q >\n\t- a\n");
        // The stray ']' would be an error in a question file; that this one gets no tooltip shows
        // that it was passed over and not found good.
        fixture("notes.txt", "- not checked ]");
        QVERIFY(QDir(dir.path()).mkpath("folder"));
        fixture("folder/inner.krel", "- [] x >\n");
        QVERIFY(QDir(dir.path()).mkpath("bytes"));
        // The bytes e9 and ff are not valid UTF-8 here, so the name is put together as bytes and
        // opened by the standard library instead of going through a QString in fixture().
        std::ofstream(QFile::encodeName(dir.filePath("bytes")).toStdString() + "/caf\xe9 \xff.krel",
                      std::ios::binary)
            << "- single >\n\t- s\n";
        QVERIFY(mkfifo(qPrintable(dir.filePath("pipe.krel")), 0600) == 0);
        QVERIFY(QDir(dir.path()).mkpath("x.krel"));
        // The tree lists a link while it leads to a file; its target lies
        // outside the tree, whose folder then does not change when it goes.
        QVERIFY(elsewhere.isValid());
        writeFile(elsewhere.filePath("target.krel"), good);
        QVERIFY(QFile::link(elsewhere.filePath("target.krel"), dir.filePath("dangling.krel")));
        // Sparse: no disk space, and the size alone decides.
        QFile huge(dir.filePath("huge.krel"));
        // 64 << 20 is 67108864, so the file is 67108865 bytes long, one byte over the limit of 64
        // MiB.
        QVERIFY(huge.open(QIODevice::WriteOnly) && huge.resize((qint64(64) << 20) + 1));
        huge.close();
        window = std::make_unique<QMainWindow>();
        makeMainWindow(*window);
        window->show();
        captured([this] { pickDirectory(dir.path()); });
    }

    // The editors go before the main window does. Clearing the modified flag keeps close() from
    // asking about unsaved text, which nobody would answer here.
    void cleanupTestCase() {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* editor = qobject_cast<QuestionFileEditor*>(widget)) {
                editor->textEdit()->setModified(false);
                editor->close();
            }
        }
        // A closed editor is deleted by a posted event, and no event loop is running at this point
        // to deliver it; sending it by hand destroys the editors while the main window still
        // exists.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        destroyMainWindow();
        window.reset();
    }

    void treeMarksBrokenFiles() {
        waitForChecks();
        const QColor red = role(dir.filePath("broken.krel"), Qt::ForegroundRole).value<QColor>();
        QVERIFY(red.isValid());
        // A range rather than one exact shade, so the red may be tuned: (200, 60, 60) passes,
        // while grey or orange with green at 130 or more does not.
        QVERIFY(red.red() > 150 && red.green() < 130 && red.blue() < 130);
        QVERIFY(!role(dir.filePath("broken.krel"), Qt::DecorationRole).value<QIcon>().isNull());
        // The parser's words, then the note in plain words, as the checker gives them.
        QCOMPARE(role(dir.filePath("broken.krel"), Qt::ToolTipRole).toString(),
                 QString("3:6: Lexical analysis error: Cannot end identifier if it is not started\n"
                         "a ']' closes a cooldown, but no '[' is open before it; remove the ']', "
                         "or write '\\]' if it belongs to the text"));
        QCOMPARE(role(dir.filePath("good.krel"), Qt::ToolTipRole).toString(),
                 QString("2 questions"));
        QCOMPARE(role(dir.filePath("one.krel"), Qt::ToolTipRole).toString(), QString("1 question"));
        QCOMPARE(role(dir.filePath("empty.krel"), Qt::ToolTipRole).toString(),
                 QString("No questions"));
        QVERIFY(role(dir.filePath("good.krel"), Qt::ForegroundRole).value<QColor>() != red);
        // The tree lists no FIFO; and the check never reads one (it would block).
        QCOMPARE(checkQuestionFile(dir.filePath("pipe.krel").toStdString()).error,
                 std::string("not a regular file"));
        QVERIFY(role(dir.filePath("notes.txt"), Qt::ToolTipRole).isNull());
        // The path has to come back from the model unchanged, since the menus and the editor find
        // a file through it.
        QCOMPARE(model->filePath(entry(dir.filePath("good.krel"))), dir.filePath("good.krel"));

        // A folder's files are checked once it is shown.
        QString inner = dir.filePath("folder/inner.krel");
        krelList->expand(entry(dir.filePath("folder")));
        // The column counts from one: '-' is 1, the space 2 and the '[' 3, hence "1:3".
        QTRY_COMPARE(role(inner, Qt::ToolTipRole).toString(),
                     QString("1:3: Parsing error: Invalid token sequence: Start of cooldown "
                             "cannot precede End of cooldown\nthe brackets '[]' hold no cooldown; "
                             "write a number between them such as [2], or remove them"));

        // And again when it changes, in place or replaced.
        writeFile(inner, "- mended >\n\t- m\n");
        QTRY_COMPARE(role(inner, Qt::ToolTipRole).toString(), QString("1 question"));
        QString replacement = dir.filePath("replacement");
        writeFile(replacement, broken);
        // The rename puts another file under the same name in one step, as many editors save. A
        // watch on the old file alone would miss it, and the write that follows shows that the new
        // file is watched in its turn.
        QCOMPARE(std::rename(qPrintable(replacement), qPrintable(inner)), 0);
        QTRY_VERIFY(role(inner, Qt::ToolTipRole).toString().startsWith("3:6: "));
        writeFile(inner, good);
        QTRY_COMPARE(role(inner, Qt::ToolTipRole).toString(), QString("2 questions"));
    }

    // A good file with warnings gets a mark of its own, neither red nor the
    // broken file's icon, and says how many in its tooltip; mended, it loses it.
    void treeMarksFilesWithWarnings() {
        waitForChecks();
        QString warned = dir.filePath("warned.krel");
        // The comma in "[2,5]" is what draws the warning; the same line with "[2.5]" further down
        // has none. The second file adds a stray "hello" line for its second warning, which also
        // tests the plural.
        QTRY_COMPARE(role(warned, Qt::ToolTipRole).toString(), QString("2 questions, 1 warning"));
        QCOMPARE(role(dir.filePath("twice.krel"), Qt::ToolTipRole).toString(),
                 QString("1 question, 2 warnings"));
        QIcon mark = role(warned, Qt::DecorationRole).value<QIcon>();
        QVERIFY(!mark.isNull());
        QIcon brokenMark = role(dir.filePath("broken.krel"), Qt::DecorationRole).value<QIcon>();
        // QIcon has no comparison of its own, so the marks are compared as the 16 pixel images
        // they draw.
        QVERIFY(mark.pixmap(16).toImage() != brokenMark.pixmap(16).toImage());
        QIcon goodMark = role(dir.filePath("good.krel"), Qt::DecorationRole).value<QIcon>();
        // A good file may have no icon at all, depending on the platform; a mark then differs from
        // it by being there.
        QVERIFY(goodMark.isNull() || mark.pixmap(16).toImage() != goodMark.pixmap(16).toImage());
        QCOMPARE(role(warned, Qt::ForegroundRole),
                 role(dir.filePath("good.krel"), Qt::ForegroundRole));

        writeFile(warned, "- [2.5] q >\n\t- a\n- r >\n\t- b\n");
        QTRY_COMPARE(role(warned, Qt::ToolTipRole).toString(), QString("2 questions"));
        QVERIFY(goodMark.isNull() == role(warned, Qt::DecorationRole).value<QIcon>().isNull());
        // Writing the comma back shows that the mark returns, and leaves the fixture as the set-up
        // made it.
        writeFile(warned, "- [2,5] q >\n\t- a\n- r >\n\t- b\n");
        QTRY_COMPARE(role(warned, Qt::ToolTipRole).toString(), QString("2 questions, 1 warning"));
    }

    // A folder named like a question file is a folder: no mark, no tooltip.
    void treeLeavesAFolderNamedLikeAFileAlone() {
        waitForChecks();
        const QString folder = dir.filePath("x.krel");
        QVERIFY(model->isDir(entry(folder)));
        QVERIFY(role(folder, Qt::ToolTipRole).isNull());
        // The qualified call goes past CheckedModel's override to the plain file model, so
        // equality means that the checker added no colour of its own.
        QCOMPARE(role(folder, Qt::ForegroundRole),
                 model->QFileSystemModel::data(entry(folder), Qt::ForegroundRole));
    }

    // An entry that cannot be read is red, and its tooltip is the reason alone.
    void treeMarksUnreadableEntries() {
        waitForChecks();
        struct Unreadable {
            const char* name;
            const char* reason;
        };
        const Unreadable cases[] = {
            {"dangling.krel", "No such file or directory"},
            {"huge.krel", "larger than 64 MiB"},
        };
        const QColor red = role(dir.filePath("broken.krel"), Qt::ForegroundRole).value<QColor>();
        // The link must first be seen leading to a readable file. Only then does removing the
        // target test a change from good to unreadable, instead of a link that was broken from the
        // start.
        QCOMPARE(role(dir.filePath("dangling.krel"), Qt::ToolTipRole).toString(),
                 QString("2 questions"));
        QVERIFY(QFile::remove(elsewhere.filePath("target.krel")));
        for (const Unreadable& c : cases) {
            const QString path = dir.filePath(c.name);
            // The message names the entry, as the comparisons below do not say which round of the
            // loop failed.
            QVERIFY2(entry(path).isValid(), c.name);
            QTRY_COMPARE(role(path, Qt::ToolTipRole).toString(), QString(c.reason));
            QCOMPARE(role(path, Qt::ForegroundRole).value<QColor>(), red);
            QVERIFY(!role(path, Qt::DecorationRole).value<QIcon>().isNull());
        }
    }

    // A broken file mended on disk is painted again, and a good one broken.
    void treeRepaintsAFileChangedOnDisk() {
        waitForChecks();
        const QString path = fixture("mended.krel", broken);
        const QString brokenTip =
            "3:6: Lexical analysis error: Cannot end identifier if it is not started\n"
            "a ']' closes a cooldown, but no '[' is open before it; remove the ']', or write "
            "'\\]' if it belongs to the text";
        QTRY_COMPARE(role(path, Qt::ToolTipRole).toString(), brokenTip);
        const QColor red = role(path, Qt::ForegroundRole).value<QColor>();
        QVERIFY(red.isValid());
        // A persistent index follows its row when the model sorts or inserts, so the row compared
        // with a later signal is still this file's.
        const QPersistentModelIndex index = entry(path);
        struct Change {
            std::string bytes;
            QString tip;
            bool red;
        };
        // The file starts out broken, so each step flips the colour: first to not red, then back
        // to red. A repaint that still shows the old state can therefore be told from the right
        // one.
        const Change changes[] = {{good, "2 questions", false}, {broken, brokenTip, true}};
        for (const Change& change : changes) {
            // Judged as each signal comes: a repaint before the new mark (the
            // tree's own, of the file's size) paints nothing new, and a later
            // sort moves the rows a kept signal names.
            bool repainted = false;
            // Declared after `repainted`, so it is destroyed, and the connection with it, before
            // the flag that the lambda writes to.
            QObject listening; // disconnects on every way out
            connect(model, &QAbstractItemModel::dataChanged, &listening,
                    [&](const QModelIndex& from, const QModelIndex& to, const QVector<int>& roles) {
                        // A signal counts if its rows cover this file under the same parent, if it
                        // concerns the colour, and if the colour is already the new one. Rows 2 to
                        // 5 cover row 3, rows 4 to 5 do not. An empty list of roles means that any
                        // role may have changed.
                        if (from.parent() == index.parent() && from.row() <= index.row() &&
                            index.row() <= to.row() &&
                            (roles.isEmpty() || roles.contains(Qt::ForegroundRole)) &&
                            (role(path, Qt::ForegroundRole).value<QColor>() == red) == change.red) {
                            repainted = true;
                        }
                    });
            // Written only after connecting, so that even an early signal is heard. The tooltip
            // below is read straight from the model and could be right without a signal;
            // `repainted` shows that the views were told.
            writeFile(path, change.bytes);
            // The truncated file may be checked first; its mark is replaced.
            QTRY_COMPARE(role(path, Qt::ToolTipRole).toString(), change.tip);
            QTRY_VERIFY(repainted);
        }
    }

    void openedFromTheTreesContextMenu() {
        QString path = dir.filePath("good.krel");
        QMenu menu;
        // The menu is filled and its action triggered without being shown, as a popup would wait
        // for the mouse.
        fillTreeMenu(&menu, entry(path));
        QCOMPARE(menu.actions().size(), 2);
        QCOMPARE(menu.actions()[0]->text(), QString("Edit file"));
        QCOMPARE(menu.actions()[1]->text(), QString("Practise this file"));
        menu.actions()[0]->trigger();
        QuestionFileEditor* editor = QuestionFileEditor::find(path);
        QVERIFY(editor != nullptr);
        QVERIFY(editor->isVisible());
        // Only under this policy does the view emit the signal that asks for a custom menu.
        QCOMPARE(krelList->contextMenuPolicy(), Qt::CustomContextMenu);

        QMenu onFolder;
        fillTreeMenu(&onFolder, entry(dir.filePath("folder")));
        for (QAction* action : onFolder.actions()) {
            QVERIFY(action->text() != "Edit file");
        }
    }

    // The file on display, also (and above all) when it failed to load.
    void openedFromTheFileMenu() {
        // `currentKrel` is set and reloaded by hand to stand for a file on display. Its load fails
        // on the stray ']', and the menu entry has to work all the same.
        QString path = dir.filePath("broken.krel");
        currentKrel = path.toStdString();
        captured(reloadKrel);
        QAction* edit = fileMenuAction(*window, "Edit file");
        QVERIFY(edit != nullptr);
        QCOMPARE(edit->shortcut(), QKeySequence("Ctrl+E"));
        // A window's shortcuts fire only while it is active, so the key press would be lost
        // without the wait.
        QApplication::setActiveWindow(window.get());
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        QTest::keyClick(window.get(), Qt::Key_E, Qt::ControlModifier);
        QuestionFileEditor* editor = QuestionFileEditor::find(path);
        QVERIFY(editor != nullptr);
        QTRY_VERIFY(statusOf(editor)->text().startsWith("Error at 3:6: "));
        // Scintilla counts positions in bytes, as std::string::find does, so both give 16 although
        // 'ä' is one character. The cast matches the type SendScintilla returns, as QCOMPARE wants
        // equal types.
        QCOMPARE(editor->textEdit()->SendScintilla(QsciScintilla::SCI_GETCURRENTPOS),
                 long(broken.find(']')));
    }

    // The file is made by the editor's first Save, not before.
    void openedAsANewQuestionFile() {
        QAction* create = fileMenuAction(*window, "New question file…");
        QVERIFY(create != nullptr);
        QCOMPARE(create->shortcut(), QKeySequence("Ctrl+N"));
        const QStringList before = namesIn(dir.path());
        {
            // The answer has to be in place before the trigger, since the flag is checked as soon
            // as the trigger returns. The block ends it before any later dialog.
            DialogAnswer answer(QString("fresh"));
            create->trigger();
            QVERIFY(answer.answered);
        }
        QString path = dir.filePath("fresh.krel");
        QVERIFY(!QFileInfo::exists(path));
        // The whole listing is compared, so a temporary or hidden file made on opening would be
        // noticed too.
        QCOMPARE(namesIn(dir.path()), before);
        QuestionFileEditor* editor = QuestionFileEditor::find(path);
        QVERIFY(editor != nullptr);
        // "[*]" is Qt's placeholder for the modified mark; windowTitle() returns it as it was set,
        // whether or not the text is modified.
        QCOMPARE(editor->windowTitle(), QString("fresh.krel (new)[*]"));
        editor->textEdit()->insert("- made >\n\t- m\n");
        QApplication::setActiveWindow(editor);
        QVERIFY(QTest::qWaitForWindowActive(editor));
        QTest::keyClick(editor->textEdit(), Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(readFile(path), std::string("- made >\n\t- m\n"));
        QCOMPARE(editor->windowTitle(), QString("fresh.krel[*]"));

        // A refused name says why and creates nothing.
        DialogAnswer name(QString("fresh.krel"));
        // Two dialogs follow from one trigger, first the name and then the refusal, so both
        // answers are set up beforehand. The name is taken because the save above made fresh.krel.
        // The refusal may come after the trigger has returned, hence the wait for it.
        DialogAnswer refusal(QMessageBox::Ok);
        create->trigger();
        QVERIFY(name.answered);
        QTRY_VERIFY(refusal.answered);
        QCOMPARE(refusal.text, "The file already exists: " + path);
    }

    // A new file closed before its first Save leaves nothing behind: closed
    // untouched without a question, or with its text discarded.
    void aCancelledNewFileLeavesNothing_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("typed");
        QTest::addColumn<int>("answer");
        // NoButton marks the row in which no question may come up; the test compares `answered`
        // with `typed` for that.
        QTest::newRow("closed untouched") << "untouched" << false << int(QMessageBox::NoButton);
        QTest::newRow("typed, discarded") << "discarded" << true << int(QMessageBox::Discard);
        QTest::newRow("typed, closing cancelled")
            << "kept open" << true << int(QMessageBox::Cancel);
    }
    void aCancelledNewFileLeavesNothing() {
        QFETCH(QString, name);
        QFETCH(bool, typed);
        QFETCH(int, answer);
        const QStringList before = namesIn(dir.path());
        {
            DialogAnswer asked(name);
            onNewQuestionFile();
            QVERIFY(asked.answered);
        }
        // A QPointer turns null when its object is deleted, which lets the test see whether the
        // editor is gone without touching freed memory.
        QPointer<QuestionFileEditor> editor =
            QuestionFileEditor::find(dir.filePath(name + ".krel"));
        QVERIFY(editor != nullptr);
        if (typed) {
            editor->textEdit()->insert("- not kept >\n\t- n\n");
        }
        {
            DialogAnswer asked{QMessageBox::StandardButton(answer)};
            editor->close();
            QCOMPARE(asked.answered, typed);
        }
        // The deletion is only posted by close(), so it is delivered here before the pointer is
        // looked at.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(editor.isNull(), answer != QMessageBox::Cancel);
        QCOMPARE(namesIn(dir.path()), before);
        // Only the cancelled row gets here. The editor must still count as new, and is then closed
        // for good, without a question, so that it does not linger into later tests.
        if (editor != nullptr) {
            QVERIFY(editor->isNew());
            editor->textEdit()->setModified(false);
            editor->close();
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    // A folder's context menu makes the new file in that folder.
    void newQuestionFileInAFolder() {
        const QString folder = dir.filePath("folder");
        QMenu menu;
        fillTreeMenu(&menu, entry(folder));
        QAction* here = nullptr;
        for (QAction* action : menu.actions()) {
            if (shownText(action) == "New question file here…") {
                here = action;
            }
        }
        QVERIFY(here != nullptr);
        // The root's listing is compared after the save: a file made in the memorybase's root
        // instead of the folder would change it.
        const QStringList inRoot = namesIn(dir.path());
        {
            DialogAnswer name(QString("here"));
            here->trigger();
            QVERIFY(name.answered);
        }
        const QString path = folder + "/here.krel";
        QuestionFileEditor* editor = QuestionFileEditor::find(path);
        QVERIFY(editor != nullptr);
        QCOMPARE(editor->windowTitle(), QString("here.krel (new)[*]"));
        QVERIFY(!QFileInfo::exists(path));
        editor->textEdit()->insert("- in the folder >\n\t- f\n");
        QVERIFY(editor->save());
        QCOMPARE(readFile(path), std::string("- in the folder >\n\t- f\n"));
        QCOMPARE(namesIn(dir.path()), inRoot);
        // The tree lists it, and checks it.
        QTRY_COMPARE(role(path, Qt::ToolTipRole).toString(), QString("1 question"));
        // A name taken in the folder is refused, as in the memorybase's.
        DialogAnswer name(QString("inner"));
        DialogAnswer refusal(QMessageBox::Ok);
        // "inner" becomes inner.krel, which the set-up put in this folder. The root has no file of
        // that name, so the refusal shows that the folder itself was searched.
        here->trigger();
        QTRY_VERIFY(refusal.answered);
        QCOMPARE(refusal.text, "The file already exists: " + folder + "/inner.krel");

        // A file's menu has no such entry.
        QMenu onFile;
        fillTreeMenu(&onFile, entry(dir.filePath("good.krel")));
        for (QAction* action : onFile.actions()) {
            QVERIFY(action->text() != "New question file here…");
        }
    }

    // Wholly on the main window's screen, also when the main window stands
    // partly off it; shrunk when the screen is smaller than the window.
    void editorOpensOnTheMainWindowsScreen_data() {
        QTest::addColumn<bool>("fresh");
        QTest::addColumn<QPoint>("mainWindow");
        QTest::newRow("a file, main window off the bottom right") << false << QPoint(600, 450);
        QTest::newRow("a file, main window off the top left") << false << QPoint(-200, -100);
        QTest::newRow("a new file") << true << QPoint(600, 450);
    }
    void editorOpensOnTheMainWindowsScreen() {
        QFETCH(bool, fresh);
        QFETCH(QPoint, mainWindow);
        const QPoint kept = window->pos();
        window->move(mainWindow);
        const QRect screen = window->screen()->availableGeometry();
        // This checks the starting point: were the main window wholly on the screen, an editor
        // placed beside it would fit without any correction. The move may take effect late, hence
        // the wait.
        QTRY_VERIFY(!screen.contains(window->frameGeometry()));
        // A new file must not exist beforehand or its name would be refused, so only the other
        // rows write it.
        QString path = fresh ? dir.filePath("placed.krel") : fixture("placed.krel", good);
        if (fresh) {
            DialogAnswer name(QString("placed"));
            onNewQuestionFile();
            QVERIFY(name.answered);
        } else {
            editQuestionFile(path);
        }
        QuestionFileEditor* editor = QuestionFileEditor::find(path);
        QVERIFY(editor != nullptr);
        QCOMPARE(editor->screen(), window->screen());
        // The frame is measured, not just the contents, so a title bar above the screen's edge
        // fails too.
        QVERIFY2(screen.contains(editor->frameGeometry()),
                 qPrintable(QString("%1,%2 %3x%4")
                                .arg(editor->frameGeometry().x())
                                .arg(editor->frameGeometry().y())
                                .arg(editor->frameGeometry().width())
                                .arg(editor->frameGeometry().height())));
        editor->textEdit()->setModified(false);
        editor->close();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The last row asks for "placed" as a new name, which would be refused if the file of the
        // rows before it were still there.
        QFile::remove(path);
        window->move(kept);
    }

    void newQuestionFileRefusals_data() {
        // Only whether this is empty matters: an empty value stands for no open memorybase, and
        // any other is replaced by the temporary folder. "%1" in the error stands for that folder
        // too, as its path is not known to the table.
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("error");
        QTest::newRow("empty") << "."
                               << ""
                               << "The name is empty.";
        QTest::newRow("blank") << "."
                               << "  "
                               << "The name is empty.";
        QTest::newRow("slash") << "."
                               << "a/b"
                               << "A name cannot contain \"/\".";
        QTest::newRow("existing") << "."
                                  << "good"
                                  << "The file already exists: %1/good.krel";
        QTest::newRow("existing with suffix") << "."
                                              << "good.krel"
                                              << "The file already exists: %1/good.krel";
        QTest::newRow("existing folder") << "."
                                         << "folder.krel"
                                         << "The file already exists: %1/folder.krel";
        QTest::newRow("no memorybase") << ""
                                       << "new"
                                       << "No memorybase is open.";
    }
    void newQuestionFileRefusals() {
        QFETCH(QString, folder);
        QFETCH(QString, name);
        QFETCH(QString, error);
        // Done again for each row without harm, as mkpath succeeds when the folder is already
        // there.
        QDir(dir.path()).mkpath("folder.krel");
        QString directory = folder.isEmpty() ? QString() : dir.path();
        QString reason;
        QCOMPARE(newQuestionFilePath(directory, name, &reason), QString());
        // The path is filled in only where the text has a place for it, since arg() warns when
        // there is none.
        QCOMPARE(reason, error.contains("%1") ? error.arg(dir.path()) : error);
        // A refusal must leave the file whose name was asked for untouched.
        QCOMPARE(readFile(dir.filePath("good.krel")), good);
    }

    void newQuestionFileAddsTheSuffixOnce() {
        QString reason;
        // "plain" gains the suffix, while "suffixed.krel" stays as it is instead of becoming
        // suffixed.krel.krel.
        QCOMPARE(newQuestionFilePath(dir.path(), "plain", &reason), dir.filePath("plain.krel"));
        QCOMPARE(newQuestionFilePath(dir.path(), "suffixed.krel", &reason),
                 dir.filePath("suffixed.krel"));
        // Only a path: the editor's first Save makes the file.
        QVERIFY(!QFileInfo::exists(dir.filePath("plain.krel")));
        QVERIFY(!QFileInfo::exists(dir.filePath("suffixed.krel")));
    }

    // A name that is not UTF-8 is listed, checked, loaded and edited by its
    // own bytes: nothing is read from or written to another name.
    void namesThatAreNotUtf8() {
        const QByteArray raw = QFile::encodeName(dir.filePath("bytes")) + "/caf\xe9 \xff.krel";
        const std::string text = "- single >\n\t- s\n";
        QModelIndex folderEntry = entry(dir.filePath("bytes"));
        krelList->expand(folderEntry);
        QTRY_COMPARE(model->rowCount(folderEntry), 1);
        QModelIndex file = model->index(0, 0, folderEntry);
        // Going back to bytes must give the name on disk; a path with the replacement characters
        // in it would name a file that does not exist.
        QCOMPARE(QFile::encodeName(model->filePath(file)), raw);
        // For display, each of the two invalid bytes turns into U+FFFD, written here as its UTF-8
        // bytes ef bf bd.
        QCOMPARE(model->data(file, Qt::DisplayRole).toString(),
                 QString::fromUtf8("caf\xef\xbf\xbd \xef\xbf\xbd.krel"));
        QTRY_COMPARE(model->data(file, Qt::ToolTipRole).toString(), QString("1 question"));

        captured([file] { onTreeDoubleClicked(file); });
        QCOMPARE(currentKrel, raw.toStdString());
        QCOMPARE(visibleCards(), 1);

        QMenu menu;
        fillTreeMenu(&menu, file);
        QCOMPARE(menu.actions().size(), 2);
        menu.actions()[0]->trigger();
        QuestionFileEditor* editor = QuestionFileEditor::find(model->filePath(file));
        QVERIFY(editor != nullptr);
        QCOMPARE(editor->windowTitle(), QString::fromUtf8("caf\xef\xbf\xbd \xef\xbf\xbd.krel[*]"));
        QCOMPARE(editor->bytes().toStdString(), text);
        editor->textEdit()->append("- two >\n\t- t\n");
        captured([editor] { QVERIFY(editor->save()); });
        // Opened by its raw bytes through the standard library, so the check does not lean on the
        // Qt conversion it is testing.
        std::ifstream saved(raw.toStdString(), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(saved)), {});
        QCOMPARE(bytes, text + "- two >\n\t- t\n");
        // A save under the replaced name would leave a second file here, so the count of one shows
        // that the original was written.
        QCOMPARE(
            QDir(dir.filePath("bytes"))
                .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)
                .size(),
            1);
        // The save of the file on display loaded it again.
        QCOMPARE(visibleCards(), 2);
    }

    // Saving the file on display loads it again, with the main window's lines.
    void saveReloadsTheFileOnDisplay() {
        QString path = fixture("shown.krel", good);
        currentKrel = path.toStdString();
        captured(reloadKrel);
        QCOMPARE(visibleCards(), 2);
        // Opened twice, the window still loads the display once per save.
        editQuestionFile(path);
        editQuestionFile(path);
        QuestionFileEditor* editor = QuestionFileEditor::find(path);
        QVERIFY(editor != nullptr);
        editor->textEdit()->append("- third >\n\t- 3\n");
        std::string output = captured([editor] { QVERIFY(editor->save()); });
        // The load prints this line once, and the third card proves that it read the text just
        // saved.
        QCOMPARE(countLines(output, "Last trained at: 0"), 1);
        QCOMPARE(visibleCards(), 3);

        // Another file's save leaves the display alone.
        editQuestionFile(dir.filePath("one.krel"));
        QuestionFileEditor* other = QuestionFileEditor::find(dir.filePath("one.krel"));
        other->textEdit()->append("- more >\n\t- m\n");
        // Any load would print, so empty output means that none took place. The count stays at 3,
        // though one.krel now holds 2 questions.
        QCOMPARE(captured([other] { QVERIFY(other->save()); }), std::string());
        QCOMPARE(visibleCards(), 3);
    }
};

// Makes the QApplication that the widgets need and runs the slots. The .moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(EditorEntriesTest)
#include "editorEntries_test.moc"
