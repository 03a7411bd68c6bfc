#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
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
#include "stdoutCapture.h"

namespace {

const std::string good = "- Capital of France? >\n\t- Paris\n- Colours >\n\t+ red\n\t- five\n";
const std::string broken = "- q >\n\t- a\n\t- ä]\n";

CheckedModel* checkedModel() {
    return static_cast<CheckedModel*>(model);
}

QAction* fileMenuAction(QMainWindow& window, const QString& text) {
    for (QAction* menu : window.menuBar()->actions()) {
        if (menu->text() == "File") {
            for (QAction* action : menu->menu()->actions()) {
                if (action->text() == text) {
                    return action;
                }
            }
        }
    }
    return nullptr;
}

QLabel* statusOf(QuestionFileEditor* window) {
    return window->findChild<QLabel*>("questionFileStatus");
}

int visibleCards() {
    int shown = 0;
    for (Krel* card : krels) {
        shown += card->wKrel.isVisible();
    }
    return shown;
}

} // namespace

class EditorEntriesTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    QTemporaryDir elsewhere;
    std::unique_ptr<QMainWindow> window;

    QString fixture(const QString& name, const std::string& bytes) {
        QString path = dir.filePath(name);
        writeFile(path, bytes);
        return path;
    }

    QModelIndex entry(const QString& path) { return model->index(path); }

    QVariant role(const QString& path, int role) { return model->data(entry(path), role); }

    void waitForChecks() {
        QTRY_VERIFY(checkedModel()->checksPending() == 0 &&
                    !role(dir.filePath("good.krel"), Qt::ToolTipRole).isNull());
    }

  private slots:
    void initTestCase() {
        QVERIFY(dir.isValid());
        QVERIFY(QDir::setCurrent(dir.path()));
        fixture("good.krel", good);
        fixture("broken.krel", broken);
        fixture("one.krel", "- single >\n\t- s\n");
        fixture("empty.krel", "");
        fixture("warned.krel", "- [2,5] q >\n\t- a\n- r >\n\t- b\n");
        fixture("twice.krel", "hello\n- [2,5] q >\n\t- a\n");
        fixture("notes.txt", "- not checked ]");
        QVERIFY(QDir(dir.path()).mkpath("folder"));
        fixture("folder/inner.krel", "- [] x >\n");
        QVERIFY(QDir(dir.path()).mkpath("bytes"));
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
        QVERIFY(huge.open(QIODevice::WriteOnly) && huge.resize((qint64(64) << 20) + 1));
        huge.close();
        window = std::make_unique<QMainWindow>();
        makeMainWindow(*window);
        window->show();
        captured([this] { pickDirectory(dir.path()); });
    }

    void cleanupTestCase() {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* editor = qobject_cast<QuestionFileEditor*>(widget)) {
                editor->textEdit()->setModified(false);
                editor->close();
            }
        }
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        destroyMainWindow();
        window.reset();
    }

    void treeMarksBrokenFiles() {
        waitForChecks();
        const QColor red = role(dir.filePath("broken.krel"), Qt::ForegroundRole).value<QColor>();
        QVERIFY(red.isValid());
        QVERIFY(red.red() > 150 && red.green() < 130 && red.blue() < 130);
        QVERIFY(!role(dir.filePath("broken.krel"), Qt::DecorationRole).value<QIcon>().isNull());
        QCOMPARE(
            role(dir.filePath("broken.krel"), Qt::ToolTipRole).toString(),
            QString("3:6: Lexical analysis error: Cannot end identifier if it is not started"));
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
        QCOMPARE(model->filePath(entry(dir.filePath("good.krel"))), dir.filePath("good.krel"));

        // A folder's files are checked once it is shown.
        QString inner = dir.filePath("folder/inner.krel");
        krelList->expand(entry(dir.filePath("folder")));
        QTRY_COMPARE(role(inner, Qt::ToolTipRole).toString(),
                     QString("1:3: Parsing error: Invalid token sequence: Start of cooldown "
                             "cannot precede End of cooldown"));

        // And again when it changes, in place or replaced.
        writeFile(inner, "- mended >\n\t- m\n");
        QTRY_COMPARE(role(inner, Qt::ToolTipRole).toString(), QString("1 question"));
        QString replacement = dir.filePath("replacement");
        writeFile(replacement, broken);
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
        QTRY_COMPARE(role(warned, Qt::ToolTipRole).toString(), QString("2 questions, 1 warning"));
        QCOMPARE(role(dir.filePath("twice.krel"), Qt::ToolTipRole).toString(),
                 QString("1 question, 2 warnings"));
        QIcon mark = role(warned, Qt::DecorationRole).value<QIcon>();
        QVERIFY(!mark.isNull());
        QIcon brokenMark = role(dir.filePath("broken.krel"), Qt::DecorationRole).value<QIcon>();
        QVERIFY(mark.pixmap(16).toImage() != brokenMark.pixmap(16).toImage());
        QIcon goodMark = role(dir.filePath("good.krel"), Qt::DecorationRole).value<QIcon>();
        QVERIFY(goodMark.isNull() || mark.pixmap(16).toImage() != goodMark.pixmap(16).toImage());
        QCOMPARE(role(warned, Qt::ForegroundRole),
                 role(dir.filePath("good.krel"), Qt::ForegroundRole));

        writeFile(warned, "- [2.5] q >\n\t- a\n- r >\n\t- b\n");
        QTRY_COMPARE(role(warned, Qt::ToolTipRole).toString(), QString("2 questions"));
        QVERIFY(goodMark.isNull() == role(warned, Qt::DecorationRole).value<QIcon>().isNull());
        writeFile(warned, "- [2,5] q >\n\t- a\n- r >\n\t- b\n");
        QTRY_COMPARE(role(warned, Qt::ToolTipRole).toString(), QString("2 questions, 1 warning"));
    }

    // A folder named like a question file is a folder: no mark, no tooltip.
    void treeLeavesAFolderNamedLikeAFileAlone() {
        waitForChecks();
        const QString folder = dir.filePath("x.krel");
        QVERIFY(model->isDir(entry(folder)));
        QVERIFY(role(folder, Qt::ToolTipRole).isNull());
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
        QCOMPARE(role(dir.filePath("dangling.krel"), Qt::ToolTipRole).toString(),
                 QString("2 questions"));
        QVERIFY(QFile::remove(elsewhere.filePath("target.krel")));
        for (const Unreadable& c : cases) {
            const QString path = dir.filePath(c.name);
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
            "3:6: Lexical analysis error: Cannot end identifier if it is not started";
        QTRY_COMPARE(role(path, Qt::ToolTipRole).toString(), brokenTip);
        const QColor red = role(path, Qt::ForegroundRole).value<QColor>();
        QVERIFY(red.isValid());
        const QPersistentModelIndex index = entry(path);
        struct Change {
            std::string bytes;
            QString tip;
            bool red;
        };
        const Change changes[] = {{good, "2 questions", false}, {broken, brokenTip, true}};
        for (const Change& change : changes) {
            // Judged as each signal comes: a repaint before the new mark (the
            // tree's own, of the file's size) paints nothing new, and a later
            // sort moves the rows a kept signal names.
            bool repainted = false;
            QObject listening; // disconnects on every way out
            connect(model, &QAbstractItemModel::dataChanged, &listening,
                    [&](const QModelIndex& from, const QModelIndex& to, const QVector<int>& roles) {
                        if (from.parent() == index.parent() && from.row() <= index.row() &&
                            index.row() <= to.row() &&
                            (roles.isEmpty() || roles.contains(Qt::ForegroundRole)) &&
                            (role(path, Qt::ForegroundRole).value<QColor>() == red) == change.red) {
                            repainted = true;
                        }
                    });
            writeFile(path, change.bytes);
            // The truncated file may be checked first; its mark is replaced.
            QTRY_COMPARE(role(path, Qt::ToolTipRole).toString(), change.tip);
            QTRY_VERIFY(repainted);
        }
    }

    void openedFromTheTreesContextMenu() {
        QString path = dir.filePath("good.krel");
        QMenu menu;
        fillTreeMenu(&menu, entry(path));
        QCOMPARE(menu.actions().size(), 1);
        QCOMPARE(menu.actions()[0]->text(), QString("Edit file"));
        menu.actions()[0]->trigger();
        QuestionFileEditor* editor = QuestionFileEditor::find(path);
        QVERIFY(editor != nullptr);
        QVERIFY(editor->isVisible());
        QCOMPARE(krelList->contextMenuPolicy(), Qt::CustomContextMenu);

        QMenu onFolder;
        fillTreeMenu(&onFolder, entry(dir.filePath("folder")));
        for (QAction* action : onFolder.actions()) {
            QVERIFY(action->text() != "Edit file");
        }
    }

    // The file on display, also (and above all) when it failed to load.
    void openedFromTheFileMenu() {
        QString path = dir.filePath("broken.krel");
        currentKrel = path.toStdString();
        captured(reloadKrel);
        QAction* edit = fileMenuAction(*window, "Edit file");
        QVERIFY(edit != nullptr);
        QCOMPARE(edit->shortcut(), QKeySequence("Ctrl+E"));
        QApplication::setActiveWindow(window.get());
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        QTest::keyClick(window.get(), Qt::Key_E, Qt::ControlModifier);
        QuestionFileEditor* editor = QuestionFileEditor::find(path);
        QVERIFY(editor != nullptr);
        QTRY_VERIFY(statusOf(editor)->text().startsWith("Error at 3:6: "));
        QCOMPARE(editor->textEdit()->SendScintilla(QsciScintilla::SCI_GETCURRENTPOS),
                 long(broken.find(']')));
    }

    void openedAsANewQuestionFile() {
        QAction* create = fileMenuAction(*window, "New question file…");
        QVERIFY(create != nullptr);
        QCOMPARE(create->shortcut(), QKeySequence("Ctrl+N"));
        {
            DialogAnswer answer(QString("fresh"));
            create->trigger();
            QVERIFY(answer.answered);
        }
        QString path = dir.filePath("fresh.krel");
        QVERIFY(QFileInfo(path).isFile());
        QCOMPARE(QFileInfo(path).size(), 0);
        QuestionFileEditor* editor = QuestionFileEditor::find(path);
        QVERIFY(editor != nullptr);
        QCOMPARE(editor->windowTitle(), QString("fresh.krel[*]"));

        // A refused name says why and creates nothing.
        DialogAnswer name(QString("fresh.krel"));
        DialogAnswer refusal(QMessageBox::Ok);
        create->trigger();
        QVERIFY(name.answered);
        QTRY_VERIFY(refusal.answered);
        QCOMPARE(refusal.text, "The file already exists: " + path);
    }

    void newQuestionFileRefusals_data() {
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
        QDir(dir.path()).mkpath("folder.krel");
        QString directory = folder.isEmpty() ? QString() : dir.path();
        QString reason;
        QCOMPARE(createQuestionFile(directory, name, &reason), QString());
        QCOMPARE(reason, error.contains("%1") ? error.arg(dir.path()) : error);
        QCOMPARE(readFile(dir.filePath("good.krel")), good);
    }

    void newQuestionFileAddsTheSuffixOnce() {
        QString reason;
        QCOMPARE(createQuestionFile(dir.path(), "plain", &reason), dir.filePath("plain.krel"));
        QCOMPARE(createQuestionFile(dir.path(), "suffixed.krel", &reason),
                 dir.filePath("suffixed.krel"));
        QVERIFY(QFileInfo(dir.filePath("suffixed.krel")).isFile());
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
        QCOMPARE(QFile::encodeName(model->filePath(file)), raw);
        QCOMPARE(model->data(file, Qt::DisplayRole).toString(),
                 QString::fromUtf8("caf\xef\xbf\xbd \xef\xbf\xbd.krel"));
        QTRY_COMPARE(model->data(file, Qt::ToolTipRole).toString(), QString("1 question"));

        captured([file] { onTreeDoubleClicked(file); });
        QCOMPARE(currentKrel, raw.toStdString());
        QCOMPARE(visibleCards(), 1);

        QMenu menu;
        fillTreeMenu(&menu, file);
        QCOMPARE(menu.actions().size(), 1);
        menu.actions()[0]->trigger();
        QuestionFileEditor* editor = QuestionFileEditor::find(model->filePath(file));
        QVERIFY(editor != nullptr);
        QCOMPARE(editor->windowTitle(), QString::fromUtf8("caf\xef\xbf\xbd \xef\xbf\xbd.krel[*]"));
        QCOMPARE(editor->bytes().toStdString(), text);
        editor->textEdit()->append("- two >\n\t- t\n");
        captured([editor] { QVERIFY(editor->save()); });
        std::ifstream saved(raw.toStdString(), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(saved)), {});
        QCOMPARE(bytes, text + "- two >\n\t- t\n");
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
        QCOMPARE(countLines(output, "Last trained at: 0"), 1);
        QCOMPARE(visibleCards(), 3);

        // Another file's save leaves the display alone.
        editQuestionFile(dir.filePath("one.krel"));
        QuestionFileEditor* other = QuestionFileEditor::find(dir.filePath("one.krel"));
        other->textEdit()->append("- more >\n\t- m\n");
        QCOMPARE(captured([other] { QVERIFY(other->save()); }), std::string());
        QCOMPARE(visibleCards(), 3);
    }
};

QTEST_MAIN(EditorEntriesTest)
#include "editorEntries_test.moc"
