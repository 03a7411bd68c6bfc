// The desktop's conventions in the menus: a mnemonic on every menu and entry,
// every key of the windows listed in one table that the "Keyboard shortcuts"
// window shows, the Help windows, and Escape and Ctrl+W on the secondary windows.

#include <QClipboard>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QTableWidget>
#include <Qsci/qsciglobal.h>
#include <QtTest>
#include <fstream>

#include "fileEditor/questionFileEditor.h"
#include "help/helpWindows.h"
#include "help/keyTable.h"
#include "mainWindowTestSupport.h"
#include "menuText.h"
#include "statistics/openStatistics.h"
#include "statistics/statisticsWindow.h"
#include "trainWindow.h"

namespace {

// Every entry of `menu` and of its submenus has a mnemonic of its own among
// its neighbours; `where` names the menu in the failure.
void checkMnemonics(const QList<QAction*>& actions, const QString& where) {
    // Letters used so far at this level. A recursive call starts with its own empty string, so a
    // submenu may reuse a letter of the menu above it, while "&Open" beside "&Order" fails on the
    // second.
    QString taken;
    for (QAction* action : actions) {
        if (action->isSeparator()) {
            continue;
        }
        const char16_t letter = mnemonicLetter(action->text());
        QVERIFY2(letter != 0, qPrintable(where + ": " + action->text()));
        QVERIFY2(!taken.contains(QChar(letter)),
                 qPrintable(where + ": " + action->text() + " repeats " + QChar(letter)));
        taken += QChar(letter);
        if (QMenu* submenu = action->menu()) {
            // Emitting the signal by hand takes the place of opening the menu. Entries added at
            // that moment would otherwise be absent and go unchecked.
            emit submenu->aboutToShow(); // a menu filled as it opens
            checkMnemonics(submenu->actions(), where + " > " + shownText(action));
        }
    }
}

// The keys of `object`'s actions and shortcuts and of those below it, but
// those of other windows (menus are windows of their own but not another one).
void collectKeys(QObject* object, QList<QKeySequence>& keys, QStringList& owners) {
    for (QObject* child : object->children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        // Qt counts a QMenu as a window because it is a popup, so without the exception the menu
        // entries would be left out. A secondary window below this one is skipped with all its
        // children, so its own closing keys are not taken for keys of this window.
        if (widget != nullptr && widget->isWindow() && qobject_cast<QMenu*>(widget) == nullptr) {
            continue;
        }
        if (auto* action = qobject_cast<QAction*>(child)) {
            // The two lists grow in step, so owners[i] names the holder of keys[i]. An action with
            // two shortcuts adds two pairs with the same text.
            for (const QKeySequence& key : action->shortcuts()) {
                keys << key;
                owners << shownText(action);
            }
        } else if (auto* shortcut = qobject_cast<QShortcut*>(child)) {
            // A shortcut that has no key is passed over, since an empty sequence would later be
            // reported as missing from the table.
            if (!shortcut->key().isEmpty()) {
                keys << shortcut->key();
                owners << shortcut->parent()->objectName();
            }
        }
        collectKeys(child, keys, owners);
    }
}

// Returns the lines after the heading up to the next "## " line, without either of them. A "### "
// subheading stays in the text, because its third character is not a space. The heading must match
// the whole line; if none does, the result is empty.
QString readmeSection(const QString& heading) {
    std::ifstream file(VANTLE_README);
    QStringList lines;
    bool inside = false;
    for (std::string line; std::getline(file, line);) {
        const QString text = QString::fromStdString(line);
        if (text.startsWith("## ")) {
            inside = text == "## " + heading;
            continue;
        }
        if (inside) {
            lines << text;
        }
    }
    return lines.join('\n');
}

// The README's bullets, each joined from its wrapped lines.
QStringList bulletsOf(const QString& section) {
    QStringList bullets;
    // Reading starts at the last fence, the one that closes the example, so that lines of the
    // example that begin with "- " are not taken for bullets. From there "- one" followed by "
    // two" gives "one two".
    for (const QString& line : section.mid(section.lastIndexOf("```")).split('\n')) {
        if (line.startsWith("- ")) {
            bullets << line.mid(2);
        } else if (line.startsWith("  ") && !bullets.isEmpty()) {
            bullets.last() += ' ' + line.trimmed();
        }
    }
    return bullets;
}

QString codeBlockOf(const QString& section) {
    // The opening fence and its line break are 8 characters, so start is the first character of
    // the example. The search for the end begins there, or it would find the opening fence again.
    // The line break before the closing fence stays in the result.
    const int start = section.indexOf("```text\n") + 8;
    const int end = section.indexOf("```", start);
    return section.mid(start, end - start);
}

} // namespace

// Qt Test runs the private slots in the order they are declared, a test once for each row of its
// _data slot. They share one running application and one file editor, so a test that changes the
// open folder or leaves a window open affects those after it.
class MenusTest : public QObject {
    Q_OBJECT

    MainWindowFixture app;
    QPointer<QuestionFileEditor> fileEditor;

    // Gives the window that a name in the key table stands for, opening it first where needed. A
    // name that matches no branch ends at the question language window, so a window added to the
    // table needs a branch of its own here.
    QWidget* windowNamed(const QString& name) {
        if (name == mainWindowKeys) {
            return app.window.get();
        }
        if (name == fileEditorKeys) {
            // The QPointer turns null when the editor is destroyed, so a test may close the window
            // and the next call opens another one instead of returning a dangling pointer.
            if (fileEditor == nullptr) {
                fileEditor = QuestionFileEditor::open(
                    QString::fromStdString(app.fixture("menus.krel", numberedQuestions(1))),
                    nullptr);
            }
            return fileEditor;
        }
        if (name == trainingKeys) {
            return builtTrainWindow();
        }
        if (name == cardEditorKeys) {
            return ensureEditorWindow();
        }
        if (name == statisticsKeys) {
            showStatistics();
            return statisticsWindow();
        }
        return showQuestionLanguage(app.window.get());
    }

    // Menus are matched by the text as shown, "File" and not "&File". The result is null when the
    // menu does not exist, so callers that expect an entry have to check it or let the test crash.
    QAction* mainMenuAction(const QString& menu, const QString& text) {
        QMenu* found = nullptr;
        for (QAction* action : app.window->menuBar()->actions()) {
            if (shownText(action) == menu) {
                found = action->menu();
            }
        }
        return found == nullptr ? nullptr : findMenuAction(found, text);
    }

  private slots:
    void initTestCase() { app.start(); }
    void cleanupTestCase() {
        if (fileEditor != nullptr) {
            fileEditor->close();
        }
        app.stop();
    }

    void everyMenuHasMnemonics_data() {
        QTest::addColumn<QString>("window");
        // The test casts each window to QMainWindow to reach its menu bar, so a row for any other
        // kind of widget would fail at the cast.
        QTest::newRow("main window") << QString(mainWindowKeys);
        QTest::newRow("question file editor") << QString(fileEditorKeys);
        QTest::newRow("statistics window") << QString(statisticsKeys);
    }
    void everyMenuHasMnemonics() {
        QFETCH(QString, window);
        auto* shown = qobject_cast<QMainWindow*>(windowNamed(window));
        QVERIFY(shown != nullptr);
        checkMnemonics(shown->menuBar()->actions(), window);
    }

    // The tree's menu of a file and of a folder, as it pops up.
    void theTreeMenuHasMnemonics() {
        const QString folder = app.dir.filePath("menuFolder");
        QVERIFY(QDir().mkpath(folder));
        writeFile((folder + "/f.krel").toStdString(), numberedQuestions(1));
        captured([&] { pickDirectory(folder); });
        krelList->resize(400, 300);
        // The model fills in its rows while events are processed, so the index, and later the
        // row's rectangle, are polled for rather than read once.
        QTRY_VERIFY(model->index(folder + "/f.krel").isValid());
        krelList->expandAll();
        const QModelIndex file = model->index(folder + "/f.krel");
        QTRY_VERIFY(krelList->visualRect(file).isValid());
        // The handler returns nothing, so the new menu is found by counting: exactly one more
        // QMenu below the tree, and the last in the list because Qt appends children.
        const int menusBefore = krelList->findChildren<QMenu*>().size();
        onTreeContextMenu(krelList->visualRect(file).center());
        QList<QMenu*> menus = krelList->findChildren<QMenu*>();
        QCOMPARE(menus.size(), menusBefore + 1);
        QMenu* menu = menus.last();
        checkMnemonics(menu->actions(), "the tree's menu of a file");
        QVERIFY(findMenuAction(menu, "Practise this file") != nullptr);
        menu->close();
        // Goes back to the usual folder, so that the tests after this one do not run on the small
        // one made here.
        captured([] { pickDirectory(VANTLE_MEMORYBASE); });
    }

    // The menus read as they always did, each key beside its entry, and
    // Alt with a menu's letter opens it.
    void theMainMenusReadAsBefore() {
        QStringList titles;
        for (QAction* menu : app.window->menuBar()->actions()) {
            titles << shownText(menu);
        }
        QCOMPARE(titles, QStringList({"File", "Help"}));
        // The raw text still holds the "&" that shownText takes out, so this pins down which
        // letter opens the menu.
        QCOMPARE(app.window->menuBar()->actions()[0]->text(), QString("&File"));
        QCOMPARE(app.window->menuBar()->actions()[1]->text(), QString("&Help"));
        const std::pair<const char*, const char*> entries[] = {
            {"Open memorybase", "Ctrl+O"},
            {"Practise this file", "Ctrl+P"},
            {"Practise the whole memorybase", "Ctrl+Shift+P"},
            {"Practise due questions", "Ctrl+D"},
            {"Statistics", "Ctrl+T"},
            {"Edit file", "Ctrl+E"},
            {"New question file…", "Ctrl+N"},
            {"Quit", "Ctrl+Q"},
        };
        for (const auto& [text, key] : entries) {
            QAction* action = mainMenuAction("File", text);
            QVERIFY2(action != nullptr, text);
            QCOMPARE(action->shortcut(), QKeySequence(key));
        }
        // The key is compared with Qt's standard one for help, which depends on the platform,
        // instead of with a fixed name.
        QCOMPARE(mainMenuAction("Help", "Question language")->shortcut(),
                 QKeySequence(QKeySequence::HelpContents));
        QVERIFY(mainMenuAction("Help", "Keyboard shortcuts") != nullptr);
        QVERIFY(mainMenuAction("Help", "About Vantle") != nullptr);

        // The simulated Alt+F reaches the menu bar through the shortcut system, which needs the
        // window to be active.
        app.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(app.window.get()));
        QTest::keyClick(app.window.get(), Qt::Key_F, Qt::AltModifier);
        QMenu* file = app.window->menuBar()->actions()[0]->menu();
        QTRY_VERIFY(file->isVisible());
        // An open popup takes the keyboard and mouse input, which would disturb the tests that
        // follow.
        file->hide();
    }

    // The table lists every key that a window's actions and shortcuts have,
    // and each key it lists is one the window has.
    void everyKeyIsInTheTable_data() {
        QTest::addColumn<QString>("window");
        for (const QString& window : keyTableWindows()) {
            QTest::newRow(qPrintable(window)) << window;
        }
    }
    // Checks both directions. The first loop goes from the table to the window and gathers what is
    // listed, the second goes from the window's keys back to that list.
    void everyKeyIsInTheTable() {
        QFETCH(QString, window);
        QWidget* shown = windowNamed(window);
        QVERIFY(shown != nullptr);
        QList<QKeySequence> keys;
        QStringList owners;
        collectKeys(shown, keys, owners);
        QList<QKeySequence> listed;
        for (const KeyRow& row : keyTable()) {
            if (window == row.window) {
                listed << row.allKeys();
                // A row without keys of its own stands for a standard key. Of that one, just the
                // platform's first binding must be present in the window, while everything from
                // allKeys() counts as listed for the check in the other direction.
                const QList<QKeySequence> expected =
                    row.keys.isEmpty() ? QList<QKeySequence>{QKeySequence(row.standard)} : row.keys;
                for (const QKeySequence& key : expected) {
                    QVERIFY2(keys.contains(key), qPrintable(key.toString() + " (" + row.what +
                                                            ") is not in " + window));
                }
            }
        }
        // Without this, a window whose keys were not found at all would pass the loop below, which
        // would have nothing to check.
        QVERIFY(!keys.isEmpty());
        for (int i = 0; i < keys.size(); ++i) {
            QVERIFY2(listed.contains(keys[i]),
                     qPrintable(keys[i].toString() + " of " + owners[i] + " is not listed"));
        }
        shown->close();
    }

    void theShortcutsWindowShowsTheTable() {
        QAction* open = mainMenuAction("Help", "Keyboard shortcuts");
        open->trigger();
        auto* table = app.window->findChild<QTableWidget*>("keyboardShortcuts");
        QVERIFY(table != nullptr && table->isVisible());
        // The window must show the rows in the table's own order, because each one is compared by
        // index.
        QCOMPARE(size_t(table->rowCount()), keyTable().size());
        for (int row = 0; row < table->rowCount(); ++row) {
            const KeyRow& listed = keyTable()[size_t(row)];
            QCOMPARE(table->item(row, 0)->text(), QString(listed.window));
            QCOMPARE(table->item(row, 1)->text(), listed.keysText());
            QCOMPARE(table->item(row, 2)->text(), QString(listed.what));
        }
        // The std::string makes the comparison one of characters; == between two C strings would
        // compare their addresses. The result is used without a check, so the table has to keep a
        // row called exactly "Redo".
        const KeyRow& redo =
            *std::find_if(keyTable().begin(), keyTable().end(),
                          [](const KeyRow& row) { return row.what == std::string("Redo"); });
        QCOMPARE(redo.keysText(), QString("Ctrl+Shift+Z, Ctrl+Y"));
        // Asked for again, the same window comes forward.
        open->trigger();
        QCOMPARE(app.window->findChildren<QTableWidget*>("keyboardShortcuts").size(), 1);
        QApplication::setActiveWindow(table->window());
        QVERIFY(QTest::qWaitForWindowActive(table->window()));
        // The key goes to the table and not to the window, so this shows that Escape closes the
        // window even while the table has the focus.
        table->setFocus();
        QTest::keyClick(table, Qt::Key_Escape);
        QTRY_VERIFY(!table->window()->isVisible());
    }

    // What the README says of the language, with an example to copy.
    void theLanguageWindowSaysWhatTheReadmeSays() {
        mainMenuAction("Help", "Question language")->trigger();
        auto* example = app.window->findChild<QPlainTextEdit*>("questionLanguageExample");
        QVERIFY(example != nullptr && example->isVisible());
        // If the heading in the README is renamed, the section comes back empty; checking that
        // first gives a clearer failure than the comparisons below.
        const QString section = readmeSection("The question language in brief");
        QVERIFY(!section.isEmpty());
        QCOMPARE(example->toPlainText(), codeBlockOf(section));
        QCOMPARE(questionLanguageRules(), bulletsOf(section));
        auto* rules = app.window->findChild<QLabel*>("questionLanguageRules");
        QVERIFY(rules->text().contains("<code>-^ text</code>"));

        // Emptied first, so that text already on the clipboard cannot make the check after the
        // click pass.
        QApplication::clipboard()->clear();
        auto* copy = app.window->findChild<QPushButton*>("copyExample");
        QTest::mouseClick(copy, Qt::LeftButton);
        QCOMPARE(QApplication::clipboard()->text(), QString::fromUtf8(questionLanguageExample));
        // The text itself is read-only but selectable.
        QVERIFY(example->isReadOnly());
        example->selectAll();
        // Just the lengths are compared, because selectedText() has the character U+2029 where
        // toPlainText() has a line break.
        QCOMPARE(example->textCursor().selectedText().size(), example->toPlainText().size());
        example->window()->close();
    }

    // Where questions are written, the language is one key away too.
    void theFileEditorOpensTheLanguageWindow() {
        auto* window = qobject_cast<QMainWindow*>(windowNamed(fileEditorKeys));
        QAction* help = nullptr;
        for (QAction* menu : window->menuBar()->actions()) {
            if (shownText(menu) == "Help") {
                help = findMenuAction(menu->menu(), "Question language");
            }
        }
        QVERIFY(help != nullptr);
        QCOMPARE(help->shortcut(), QKeySequence(QKeySequence::HelpContents));
        // Looks through all widgets of the application, since the window need not be a child of
        // the file editor. The cast gives both returns the same type, which the lambda needs to
        // deduce its own.
        auto shownLanguage = [] {
            for (QWidget* widget : QApplication::allWidgets()) {
                if (widget->objectName() == "questionLanguageWindow" && widget->isVisible()) {
                    return widget;
                }
            }
            return static_cast<QWidget*>(nullptr);
        };
        // An earlier test may have left the window open. It is closed first, or the check after
        // the trigger would find that one and pass even if the entry did nothing.
        while (QWidget* open = shownLanguage()) {
            open->close();
        }
        help->trigger();
        QWidget* shown = shownLanguage();
        QVERIFY(shown != nullptr);
        shown->close();
    }

    void aboutNamesTheVersions() {
        mainMenuAction("Help", "About Vantle")->trigger();
        auto* about = app.window->findChild<QMessageBox*>("aboutWindow");
        QVERIFY(about != nullptr && about->isVisible());
        // A box run with exec() would keep trigger() from returning until someone closed it; one
        // that is not modal leaves the main window usable.
        QVERIFY(!about->isModal());
        const QString text = about->text();
        // The pattern is tied to the start but not to the end, so both "1.4" and "1.4.2" would do
        // as a version.
        QVERIFY2(QRegularExpression("^Vantle \\d+\\.\\d+").match(text).hasMatch(),
                 qPrintable(text));
        // qVersion() is the version of Qt loaded at run time, whereas QSCINTILLA_VERSION_STR is
        // fixed when the test is compiled.
        QVERIFY(text.contains(QString("Qt ") + qVersion()));
        QVERIFY(text.contains(QString("QScintilla ") + QSCINTILLA_VERSION_STR));
        QVERIFY(text.contains("GNU General Public License"));
        about->close();
    }

    void secondaryWindowsCloseOnTheirKeys_data() {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QKeySequence>("key");
        // Two windows with two keys each give four rows, named after the window and the key.
        for (const char* window : {cardEditorKeys, statisticsKeys}) {
            QTest::addRow("%s, Escape", window) << QString(window) << QKeySequence(Qt::Key_Escape);
            QTest::addRow("%s, Ctrl+W", window) << QString(window) << QKeySequence("Ctrl+W");
        }
    }
    void secondaryWindowsCloseOnTheirKeys() {
        QFETCH(QString, window);
        QFETCH(QKeySequence, key);
        // The card editor edits a card on display, so a file with one question is loaded and that
        // card's edit button clicked before the window is asked for.
        if (window == cardEditorKeys) {
            loadKrel(app.fixture("card.krel", numberedQuestions(1)));
            QTest::mouseClick(&krels[0]->editButton, Qt::LeftButton);
        }
        QWidget* shown = windowNamed(window);
        shown->show();
        QApplication::setActiveWindow(shown);
        QVERIFY(QTest::qWaitForWindowActive(shown));
        // Where the focus is: the card's text, say.
        QWidget* focus =
            QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : shown;
        // The text editor handles key presses itself, so sending the key there shows that the
        // window still gets it while someone is typing.
        if (window == cardEditorKeys) {
            editor->setFocus();
            focus = editor;
        }
        QTest::keySequence(focus, key);
        QTRY_VERIFY(!shown->isVisible());
    }
};

// The class is defined in this source file and not in a header, so the moc output is included
// below it; without that the functions Q_OBJECT declares would be undefined.
QTEST_MAIN(MenusTest)
#include "menus_test.moc"
