/*
 * Drives real editor windows through keys, mouse clicks and files on disk, and judges them by
 * their labels, their Scintilla state and the bytes they hold or write. The free helpers look up a
 * window's parts by object name and read styles and marks by byte offset; the test class puts its
 * files into one temporary directory and opens windows on them. Checking a text and following the
 * disk go through the event loop, so their effects are polled with the QTRY macros instead of
 * being read at once. cleanup() closes the windows after each test function or data row, so that a
 * later one can open the same path anew.
 */
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "api.h"
#include "editorTestSupport.h"
#include "fileEditor/questionFileEditor.h"
#include "fileEditor/questionLexer.h"
#include "menuText.h"

namespace {

// Two questions on five lines, 59 bytes. The last newline opens an empty sixth line, so line
// counts in the tests come to 6, and text appended here starts a line of its own. It holds no
// square bracket, which lets tests find the one they add by a plain search.
const std::string good = "- Capital of France? >\n\t- Paris\n- Colours >\n\t+ red\n\t- five\n";

// The label with the result of the latest check. It is empty until the first check is through, and
// tests wait on that before they place the cursor.
QLabel* statusOf(QuestionFileEditor* window) {
    return window->findChild<QLabel*>("questionFileStatus");
}

QLabel* cursorOf(QuestionFileEditor* window) {
    return window->findChild<QLabel*>("questionFileCursor");
}

// Finds a child by type and object name. A missing part gives a warning with its name and a null
// pointer, so the log tells which part was absent when a caller's QVERIFY or its next use fails.
template <typename Widget> Widget* part(QuestionFileEditor* window, const char* name) {
    auto* widget = window->findChild<Widget*>(name);
    if (widget == nullptr) {
        qWarning("no %s", name);
    }
    return widget;
}

// Looks for the menu by its shown title, then for the entry by its own text. Null comes back when
// no menu is titled "Edit", and callers verify the pointer where they first rely on it.
QAction* editAction(QuestionFileEditor* window, const QString& text) {
    for (QAction* menu : window->menuBar()->actions()) {
        if (shownText(menu) == "Edit") {
            return findMenuAction(menu->menu(), text);
        }
    }
    return nullptr;
}

// The find bar's button for `label`, visible or not.
QWidget* findBarButton(QuestionFileEditor* window, const QString& label) {
    // The bar's entries are actions, which can be neither clicked with the mouse nor asked whether
    // they are on screen. widgetForAction() gives the button that stands for the action in this
    // bar.
    auto* bar = window->findChild<QToolBar*>("questionFileFindBar");
    for (QAction* action : bar->actions()) {
        if (action->text() == label) {
            return bar->widgetForAction(action);
        }
    }
    return nullptr;
}

// The bar that offers "Reload" and "Keep my text" when the file on disk changed under a modified
// buffer. Its visibility tells the tests whether the editor is asking or has followed the disk
// silently.
QToolBar* changedBarOf(QuestionFileEditor* window) {
    return window->findChild<QToolBar*>("questionFileChangedBar");
}

// Clicks the button with the mouse instead of triggering its action, so the button has to be there
// for the click to work. QFAIL returns from this helper alone: the test is recorded as failed, but
// its own next line still runs.
void clickBarButton(QuestionFileEditor* window, const QString& label) {
    for (QAction* action : changedBarOf(window)->actions()) {
        if (action->text() == label) {
            QTest::mouseClick(changedBarOf(window)->widgetForAction(action), Qt::LeftButton);
            return;
        }
    }
    QFAIL(qPrintable("no bar button " + label));
}

// SendScintilla is overloaded for integers and several pointer types, and a bare 0 could fit more
// than one of them. The fixed parameter types here pick the integer form; a pointer has to be cast
// to long by the caller.
long send(QsciScintilla* text, unsigned int message, unsigned long wParam = 0, long lParam = 0) {
    return text->SendScintilla(message, wParam, lParam);
}

// The style last given to the byte, which may be out of date until Scintilla has styled that part.
// Tests send SCI_COLOURISE first, with 0 and -1 for the whole text.
int styleAt(QsciScintilla* text, size_t offset) {
    return int(send(text, QsciScintilla::SCI_GETSTYLEAT, offset));
}

// The message takes the indicator's number first and the position second. The value is 0 where the
// indicator does not cover the byte.
bool markedAt(QsciScintilla* text, size_t offset) {
    return send(text, QsciScintilla::SCI_INDICATORVALUEAT, QuestionFileEditor::errorIndicator,
                long(offset)) != 0;
}

// The bytes the error indicator covers, as [begin, end); {0, 0} for none.
std::pair<long, long> markedSpan(QsciScintilla* text) {
    // Walks byte by byte to the first marked one and lets Scintilla tell where that run ends. A
    // second run further on is not looked at; markedLines() is there to notice marks on other
    // lines.
    long length = send(text, QsciScintilla::SCI_GETLENGTH);
    for (long at = 0; at < length; ++at) {
        if (markedAt(text, size_t(at))) {
            return {at, send(text, QsciScintilla::SCI_INDICATOREND,
                             QuestionFileEditor::errorIndicator, at)};
        }
    }
    return {0, 0};
}

// markersAtLine() returns a bit mask with one bit per marker number, so other markers on the same
// line do not count. The comparison yields 0 or 1, which is added up over the lines.
int markedLines(QsciScintilla* text) {
    int lines = 0;
    for (int line = 0; line < text->lines(); ++line) {
        lines += (text->markersAtLine(line) & (1 << QuestionFileEditor::errorMarker)) != 0;
    }
    return lines;
}

// The status the window must show for `text`, from the transpiler itself.
QString expectedStatus(const std::string& text) {
    // Row, column and message come from the same transpiler call that the expectation is about, so
    // liveCheck() holds no numbers written by hand and tests that the window passes them on
    // unchanged.
    Result<ParseInfo> result = transpileSilently(text);
    if (result.error.empty()) {
        // The count is taken before deleteQuestions() releases what the result holds. The texts
        // differ for 0, 1 and more: "No questions", "1 question", "2 questions".
        int n = int(result.value.questions.size());
        deleteQuestions(result.value);
        return n == 0 ? "No questions" : n == 1 ? "1 question" : QString("%1 questions").arg(n);
    }
    return QString("Error at %1:%2: %3")
        .arg(result.row)
        .arg(result.column)
        .arg(QString::fromStdString(result.error));
}

} // namespace

// Qt Test runs each private slot as a test, with a slot of the same name plus _data supplying its
// rows. One object serves the whole run, so the temporary directory and the files in it are shared
// by the tests, and file names keep them apart.
class EditorWindowTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

    // Writes the bytes unchanged and replaces an older file of that name. Rows of one test
    // therefore start from the same content, even if the row before saved something else.
    QString fixture(const QString& name, const std::string& bytes) {
        QString path = dir.filePath(name);
        writeFile(path, bytes);
        return path;
    }

    QuestionFileEditor* openFile(const QString& path) { return openOrWarn(path); }

    // Opened, active, and the text has the keyboard.
    QuestionFileEditor* openFocused(const QString& name, const std::string& bytes) {
        // Keys and shortcuts need an active window and a focused text, so both are set up before
        // the window is handed out. A window that does not become active only gives a warning; the
        // test's own comparisons then show the effect.
        QuestionFileEditor* window = openFile(fixture(name, bytes));
        if (window != nullptr) {
            QApplication::setActiveWindow(window);
            if (!QTest::qWaitForWindowActive(window)) {
                qWarning("%s did not become active", qPrintable(name));
            }
            window->textEdit()->setFocus();
            // The first check may take the cursor to an error.
            if (!QTest::qWaitFor([window] { return !statusOf(window)->text().isEmpty(); })) {
                qWarning("%s was not checked", qPrintable(name));
            }
        }
        return window;
    }

  private slots:
    // Qt Test calls this after each test function and each data row, failed ones included. Without
    // it a window left open would be returned again when the next row opens the same path.
    void cleanup() {
        // Whatever a test left open goes without questions.
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* window = qobject_cast<QuestionFileEditor*>(widget)) {
                // Clearing the flag comes first: closing a modified window opens a modal question,
                // and with no DialogAnswer running nobody would answer it and the run would hang.
                window->textEdit()->setModified(false);
                window->close();
            }
        }
        // Closing only posts the deletion of a window. Deferred deletes wait for an event loop, so
        // they are delivered here by name, and the windows are gone before the next test starts.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void windowShowsTheFile() {
        QString path = fixture("capitals.krel", good);
        QuestionFileEditor* window = openFile(path);
        QVERIFY(window != nullptr);
        QCOMPARE(window->objectName(), QString("questionFileEditor"));
        // "[*]" is Qt's placeholder for the modified mark. windowTitle() returns the title as it
        // was set, so the placeholder is part of the expected text whether or not the window is
        // modified.
        QCOMPARE(window->windowTitle(), QString("capitals.krel[*]"));
        QCOMPARE(window->centralWidget()->objectName(), QString("questionFileText"));
        QCOMPARE(window->size(), QSize(800, 600));
        QCOMPARE(window->bytes().toStdString(), good);
        QVERIFY(!window->isWindowModified());
        // The line numbers' margin widens with the number of lines.
        QsciScintilla* edit = window->textEdit();
        int narrow = edit->marginWidth(0);
        QVERIFY(narrow > 0);
        // The block has two lines and goes in 600 times, so the count rises from 6 to 1206 and the
        // largest number from one digit to four. The undo afterwards brings back the two questions
        // that the status is compared with.
        edit->insertAt(QString("- q >\n\t- a\n").repeated(600), 0, 0);
        QVERIFY(edit->marginWidth(0) > narrow);
        edit->undo();
        QTRY_COMPARE(statusOf(window)->text(), QString("2 questions"));

        // One window per file, also when it is reached through a link.
        QString link = dir.filePath("link.krel");
        QVERIFY(QFile::link(path, link));
        // Opening a path again must return the very same window, so the pointers are compared. The
        // link has another name but leads to the same file, which a comparison of the path strings
        // alone would miss.
        QCOMPARE(openFile(path), window);
        QCOMPARE(openFile(link), window);

        window->textEdit()->insertAt("x", 0, 0);
        QVERIFY(window->isWindowModified());
        // Undoing back to the state as loaded must also clear the modified flag, not just restore
        // the bytes; otherwise closing would ask about changes that are no longer there.
        window->textEdit()->undo();
        QVERIFY(!window->isWindowModified());
        QCOMPARE(window->bytes().toStdString(), good);
    }

    void anEmptyFileShowsAHintThatIsNeverSaved_data() {
        QTest::addColumn<bool>("fresh"); // a new file, else an empty one on disk
        QTest::newRow("a new file") << true;
        QTest::newRow("an empty file") << false;
    }
    // A greyed sketch of the language where the text would be, gone with the
    // first letter typed and back once the text is empty again; Save writes
    // nothing of it.
    void anEmptyFileShowsAHintThatIsNeverSaved() {
        QFETCH(bool, fresh);
        // For the new file nothing is written to disk and openNew() gets the bare path; for the
        // other row an empty file is created first and opened the normal way. From here on both
        // must behave alike.
        const QString path = fresh ? dir.filePath("hinted.krel") : fixture("hinted.krel", "");
        QuestionFileEditor* window = fresh ? QuestionFileEditor::openNew(path) : openFile(path);
        QVERIFY(window != nullptr);
        auto* hint = window->findChild<QLabel*>("questionFilePlaceholder");
        QVERIFY(hint != nullptr);
        QTRY_VERIFY(hint->isVisible());
        QVERIFY(hint->text().contains("- What is the capital of France? >"));
        // The hint has to differ in colour from real text, so that nobody takes it for content of
        // the file.
        QVERIFY(hint->palette().color(QPalette::WindowText) !=
                window->palette().color(QPalette::Text));
        QsciScintilla* text = window->textEdit();
        // The hint's geometry is taken as relative to the viewport, while the viewport's own is
        // relative to the editor. Moving the hint by the viewport's position puts both into the
        // same coordinates, and the hint must then lie wholly inside, clear of the margins.
        QVERIFY(text->viewport()->geometry().contains(
            hint->geometry().translated(text->viewport()->pos())));
        // The hint is on screen at this point, yet the buffer is empty: it is a label laid over
        // the text and not part of the document. The save further down confirms the same for the
        // file.
        QCOMPARE(window->bytes(), QByteArray());
        QTest::keyClicks(text, "- q");
        QVERIFY(hint->isHidden());
        text->selectAll();
        text->removeSelectedText();
        QVERIFY(hint->isVisible());
        QVERIFY(window->save());
        QCOMPARE(readFile(path), std::string());
        text->setText("- q >\n\t- a\n");
        QVERIFY(window->save());
        QCOMPARE(readFile(path), std::string("- q >\n\t- a\n"));
        QVERIFY(hint->isHidden());
        // Both rows use the same name. A file left behind would turn the path of a new file into
        // that of an existing one.
        QFile::remove(path);
    }

    void unreadableFilesOpenNoWindow_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing") << "missing.krel"
                                 << "No such file or directory";
        QTest::newRow("directory") << "folder.krel"
                                   << "not a regular file";
        QTest::newRow("fifo") << "pipe.krel"
                              << "not a regular file";
        QTest::newRow("device") << "/dev/null"
                                << "not a regular file";
        QTest::newRow("over 64 MiB") << "huge.krel"
                                     << "larger than 64 MiB";
        QTest::newRow("unreadable") << "locked.krel"
                                    << "Permission denied";
    }
    // Each row sets up one kind of obstacle at the path and expects three things: no window, the
    // exact reason, and nothing registered under the path that a later find() could return.
    void unreadableFilesOpenNoWindow() {
        QFETCH(QString, name);
        QFETCH(QString, reason);
        QString path = name.startsWith('/') ? name : dir.filePath(name);
        if (name == "folder.krel") {
            QVERIFY(QDir().mkpath(path));
        } else if (name == "pipe.krel") {
            // Opening a FIFO for reading normally blocks until somebody opens it for writing.
            // Nobody does here, so an editor that opened it like a regular file would hang this
            // test instead of failing it.
            QCOMPARE(mkfifo(qPrintable(path), 0600), 0);
        } else if (name == "huge.krel") {
            QFile huge(path);
            QVERIFY(huge.open(QIODevice::WriteOnly));
            // 64 << 20 is 67108864 bytes, and one more is the smallest size that must be refused.
            // Resizing sets the length without writing that many bytes from here.
            QVERIFY(huge.resize((qint64(64) << 20) + 1));
        } else if (name == "locked.krel") {
            if (geteuid() == 0) {
                QSKIP("root reads every file");
            }
            writeFile(path, good);
            // The owner keeps the right to write but not to read, so the file exists and is a
            // regular one, and only reading it fails.
            QFile::setPermissions(path, QFileDevice::WriteOwner);
        }
        QString error;
        QCOMPARE(QuestionFileEditor::open(path, &error), nullptr);
        QCOMPARE(error, reason);
        QCOMPARE(QuestionFileEditor::find(path), nullptr);
    }

    // Every construct of the language gets its own style, from the tokens.
    void colouring() {
        const std::string text = "03.04.2024 18\\:30\n"
                                 "- [2.5] Capital of Peru? >\n"
                                 "\t+ Lima\n"
                                 "\t- Cusco\n"
                                 "- Order >\n"
                                 "\t-^ one\n"
                                 "- Groups >\n"
                                 "\t- Birds:\n"
                                 "\t\t- crow \\- jay\n"
                                 "- A question written\n"
                                 "  over two lines >\n"
                                 "\t- yes\n";
        QuestionFileEditor* window = openFile(fixture("constructs.krel", text));
        QsciScintilla* edit = window->textEdit();
        // Asks for the whole text to be styled now, -1 standing for its end. Scintilla otherwise
        // styles what it needs for display, and bytes further down could still carry no style.
        send(edit, QsciScintilla::SCI_COLOURISE, 0, -1);
        struct Expected {
            std::string needle;
            size_t skip;
            int style;
        };
        // Each row names a byte by the first occurrence of a text plus a number of bytes to skip.
        // "Peru? >" with 6 lands on the ">" and "2.5]" with 3 on the closing bracket. A changed
        // sample text must keep these first occurrences where the rows expect them.
        const Expected expected[] = {
            {"03.04", 0, QuestionLexer::HeaderTime},
            {"\\:", 0, QuestionLexer::Escape},
            {"\\:", 1, QuestionLexer::Escape},
            {"30", 0, QuestionLexer::HeaderTime},
            {"- [", 0, QuestionLexer::QuestionMark},
            {"[2.5]", 0, QuestionLexer::Cooldown},
            {"2.5", 0, QuestionLexer::Cooldown},
            {"2.5]", 3, QuestionLexer::Cooldown},
            {"Capital", 0, QuestionLexer::QuestionText},
            {"Peru? >", 6, QuestionLexer::QuestionMark},
            {"+ Lima", 0, QuestionLexer::Correct},
            {"Lima", 0, QuestionLexer::Default},
            {"- Cusco", 0, QuestionLexer::Plain},
            {"- Order", 0, QuestionLexer::QuestionMark},
            {"^ one", 0, QuestionLexer::OrderMark},
            {"-^", 0, QuestionLexer::Plain},
            {"Birds", 0, QuestionLexer::GroupHeading},
            {"Birds:", 5, QuestionLexer::GroupHeading},
            {"crow", 0, QuestionLexer::Default},
            {"\\- jay", 0, QuestionLexer::Escape},
            {"\\- jay", 1, QuestionLexer::Escape},
            {"jay", 0, QuestionLexer::Default},
            {"written", 0, QuestionLexer::QuestionText},
            {"over two", 0, QuestionLexer::QuestionText},
        };
        for (const Expected& e : expected) {
            size_t at = text.find(e.needle) + e.skip;
            QVERIFY2(styleAt(edit, at) == e.style,
                     qPrintable(QString("at %1 of \"%2\": style %3, expected %4")
                                    .arg(e.skip)
                                    .arg(QString::fromStdString(e.needle))
                                    .arg(styleAt(edit, at))
                                    .arg(e.style)));
        }
        // A restyling of any one line, as typing there asks for, lexes only the
        // lines around it and must agree with the styling of the whole text.
        std::vector<int> whole;
        for (size_t at = 0; at < text.size(); ++at) {
            whole.push_back(styleAt(edit, at));
        }
        for (int line = 0; line < edit->lines(); ++line) {
            long from = send(edit, QsciScintilla::SCI_POSITIONFROMLINE, line);
            long to = send(edit, QsciScintilla::SCI_GETLINEENDPOSITION, line);
            // The line is first painted over with the error style, which this text without
            // mistakes does not use. Bytes that the restyling leaves out keep that style and show
            // up in the comparison; without this step the old, correct styles would hide them.
            send(edit, QsciScintilla::SCI_STARTSTYLING, from);
            send(edit, QsciScintilla::SCI_SETSTYLING, to - from, QuestionLexer::Error);
            send(edit, QsciScintilla::SCI_COLOURISE, from, to);
            for (long at = from; at < to; ++at) {
                QVERIFY2(styleAt(edit, size_t(at)) == whole[size_t(at)],
                         qPrintable(QString("line %1, offset %2").arg(line).arg(at)));
            }
        }

        // A set keeps equal colours once, so its size reaches the number of styles only if no two
        // of them share a colour.
        QSet<QRgb> colours;
        for (int style = QuestionLexer::QuestionMark; style < QuestionLexer::StyleCount; ++style) {
            colours << edit->lexer()->color(style).rgb();
        }
        // Every style but the default one has a colour of its own.
        QCOMPARE(colours.size(), QuestionLexer::StyleCount - 1);
    }

    // The styles stay readable on a dark palette: each keeps its contrast with the base.
    void coloursFollowThePalette() {
        QuestionFileEditor* window = openFile(fixture("dark.krel", good));
        // The distance between a style's colour and the background in HSL lightness, from 0 to
        // 255. The sign is dropped, so the same limit works for dark text on light and light text
        // on dark.
        auto lightnessGap = [window](int style) {
            QColor base = window->palette().color(QPalette::Base);
            return std::abs(window->textEdit()->lexer()->color(style).lightness() -
                            base.lightness());
        };
        // The dark base 0x1e has a lightness of 30. A gap of more than 60 then needs a style above
        // 90, as nothing can be that much darker.
        QPalette dark;
        dark.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
        dark.setColor(QPalette::Text, QColor(0xe0, 0xe0, 0xe0));
        dark.setColor(QPalette::Window, QColor(0x2b, 0x2b, 0x2b));
        // Both palettes go to the same open window, one after the other, so the lexer has to take
        // new colours on a change and not just when the window is made.
        for (const QPalette& palette : {QPalette(Qt::white), dark}) {
            window->setPalette(palette);
            QCOMPARE(window->textEdit()->lexer()->paper(QuestionLexer::Default),
                     palette.color(QPalette::Base));
            for (int style = 0; style < QuestionLexer::StyleCount; ++style) {
                QVERIFY2(lightnessGap(style) > 60, qPrintable(QString("style %1").arg(style)));
            }
        }
    }

    // The error's row and column are the transpiler's; the marks sit on the
    // byte the lexer points at, after tabs and multi-byte characters alike.
    void liveCheck_data() {
        QTest::addColumn<QString>("added");
        QTest::addColumn<QString>("marked");
        QTest::addColumn<int>("markedSkip");
        QTest::newRow("lexical, after a tab and ä") << "\t- ä]\n"
                                                    << "]" << 0;
        QTest::newRow("grammar, after two tabs and ü") << "- q >\n\t- ñandú\n\t\t- ü >\n"
                                                       << "ü >" << 3;
        QTest::newRow("earlier token of the pair, é") << "- r >\n\t- é ^\n"
                                                      << "é ^" << 0;
        QTest::newRow("empty cooldown") << "- [] x >\n\t- y\n"
                                        << "[]" << 0;
        QTest::newRow("end of file") << "- dangling >\n"
                                     << ">" << 0;
    }
    void liveCheck() {
        QFETCH(QString, added);
        QFETCH(QString, marked);
        QFETCH(int, markedSkip);
        QuestionFileEditor* window = openFile(fixture("live.krel", good));
        QsciScintilla* edit = window->textEdit();
        QTRY_COMPARE(statusOf(window)->text(), QString("2 questions"));

        edit->SendScintilla(QsciScintilla::SCI_DOCUMENTEND);
        // The text ends in a newline, so the last line is empty and the addition becomes whole
        // lines of its own, starting at row 6.
        edit->insertAt(added, edit->lines() - 1, 0);
        std::string text = window->bytes().toStdString();
        QTRY_COMPARE(statusOf(window)->text(), expectedStatus(text));
        QVERIFY(statusOf(window)->text().startsWith("Error at "));

        std::string needle = marked.toStdString();
        // Searched from the end because the text before the addition may hold the same characters,
        // such as the ">" of its questions. The skip counts bytes: in "ü >" the letter takes two
        // and the space one, so 3 reaches the ">".
        size_t at = text.rfind(needle) + size_t(markedSkip);
        auto [begin, end] = markedSpan(edit);
        QCOMPARE(begin, long(at));
        QVERIFY(end > begin);
        // The other bits are masked off, so the check holds even if the line carries further
        // markers. Together with the count of marked lines below it proves that the marker is on
        // this line and nowhere else.
        QCOMPARE(edit->markersAtLine(int(send(edit, QsciScintilla::SCI_LINEFROMPOSITION, at))) &
                     (1 << QuestionFileEditor::errorMarker),
                 1 << QuestionFileEditor::errorMarker);
        QCOMPARE(markedLines(edit), 1);
        send(edit, QsciScintilla::SCI_COLOURISE, 0, -1);
        QCOMPARE(styleAt(edit, at), int(QuestionLexer::Error));

        // Taking the mistake out clears every mark.
        edit->undo();
        QTRY_COMPARE(statusOf(window)->text(), QString("2 questions"));
        QCOMPARE(markedSpan(edit), std::make_pair(0L, 0L));
        QCOMPARE(markedLines(edit), 0);
        send(edit, QsciScintilla::SCI_COLOURISE, 0, -1);
        QVERIFY(styleAt(edit, 0) != int(QuestionLexer::Error));
    }

    // Typed with keys, counted as typed: the check waits for a pause, and an
    // older result never overwrites a newer text's.
    void typedErrorAndCount() {
        QuestionFileEditor* window = openFile(fixture("typed.krel", ""));
        QsciScintilla* edit = window->textEdit();
        QTRY_COMPARE(statusOf(window)->text(), QString("No questions"));
        edit->setFocus();
        QTest::keyClicks(edit, "- one >");
        QTest::keyClick(edit, Qt::Key_Return);
        QTest::keyClicks(edit, "\t- 1");
        QTRY_COMPARE(statusOf(window)->text(), QString("1 question"));
        QTest::keyClick(edit, Qt::Key_Return);
        QTest::keyClicks(edit, "\t- ");
        // The letter is outside ASCII, so it is sent as the text of a key event whose key code is
        // left unknown.
        QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString("ö"), Qt::NoModifier);
        QTest::keyClicks(edit, "]");
        QTRY_COMPARE(statusOf(window)->text(),
                     QString("Error at 3:6: Lexical analysis error: Cannot end identifier if it "
                             "is not started"));
        QCOMPARE(markedSpan(edit).first, long(window->bytes().indexOf(']')));
    }

    // The check of the text as opened is still running when an edit comes:
    // its result is dropped, and only the edited text's is ever shown.
    void aNewerEditDropsTheOlderResult() {
        QuestionFileEditor* window = openFile(fixture("stale.krel", good));
        // The spy is attached before the edit, with no return to the event loop in between, so a
        // result for the text as opened would be counted if it were shown.
        QSignalSpy shown(window, &QuestionFileEditor::checked);
        window->textEdit()->insertAt("\t- ]\n", 2, 0);
        QTRY_COMPARE(shown.count(), 1);
        QVERIFY(statusOf(window)->text().startsWith("Error at 3:"));
        // The count has to stay at 1 for a while longer: a late result of the older text could
        // still arrive after the newer one. The error at row 3 has shown that the one result
        // belongs to the edited text.
        QTest::qWait(50);
        QCOMPARE(shown.count(), 1);
    }

    void openingABrokenFilePutsTheCursorAtTheError() {
        std::string text = good + "\t- a\n\t- ä]\n";
        QuestionFileEditor* window = openFile(fixture("broken.krel", text));
        QTRY_VERIFY(statusOf(window)->text().startsWith("Error at "));
        // The cursor's position is a byte offset, so it is compared with the offset in the
        // std::string, where ä takes two bytes as well.
        QCOMPARE(send(window->textEdit(), QsciScintilla::SCI_GETCURRENTPOS), long(text.find(']')));
    }

    // The bytes on screen are the bytes saved: invalid UTF-8, a NUL, CR LF.
    void saveIsByteExact() {
        // The literal is split after \xdf because a hex escape runs on over hex digits and would
        // take in the "e" that follows. The NUL is added as a single character, since a string
        // built from a literal ends at the first one.
        const std::string odd = std::string("- Stra\xdf"
                                            "e >\r\n\t- \xff\xfe ok\r\n\t- nul ") +
                                '\0' + "\r\n";
        QString path = fixture("odd.krel", odd);
        QuestionFileEditor* window = openFile(path);
        QCOMPARE(window->bytes().toStdString(), odd);
        QVERIFY(window->save());
        QCOMPARE(readFile(path), odd);

        // The text already ends in CR LF, so Return adds an empty line before the typed one. The
        // expected addition is "\r\n\t- more": the line break typed is CR LF, and nothing is put
        // after the last line.
        window->textEdit()->SendScintilla(QsciScintilla::SCI_DOCUMENTEND);
        QTest::keyClick(window->textEdit(), Qt::Key_Return);
        QTest::keyClicks(window->textEdit(), "\t- more");
        QVERIFY(window->isWindowModified());
        QApplication::setActiveWindow(window);
        QVERIFY(QTest::qWaitForWindowActive(window));
        QTest::keyClick(window->textEdit(), Qt::Key_S, Qt::ControlModifier);
        QVERIFY(!window->isWindowModified());
        // A typed line ends the way the file's lines do.
        QCOMPARE(readFile(path), odd + "\r\n\t- more");
    }

    void saveThroughALinkKeepsPermissions() {
        QString target = fixture("target.krel", good);
        QVERIFY(QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                  QFileDevice::ReadGroup));
        QString link = dir.filePath("through.krel");
        QVERIFY(QFile::link(target, link));
        QuestionFileEditor* window = openFile(link);
        // The window keeps the name it was opened by, the link's, though saving goes to the
        // target.
        QCOMPARE(window->windowTitle(), QString("through.krel[*]"));
        window->textEdit()->append("- added >\n\t- yes\n");
        QVERIFY(window->save());
        // A save that replaces the path by a new file would turn the link into a regular file and
        // leave the target with its old text. Both are looked at, the link's kind and the target's
        // bytes.
        QVERIFY(QFileInfo(link).isSymLink());
        QCOMPARE(readFile(target), good + "- added >\n\t- yes\n");
        // QFile::permissions() also reports what the current user may do, so the User flags appear
        // beside the Owner flags that were set.
        QCOMPARE(QFile::permissions(target), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                 QFileDevice::ReadUser | QFileDevice::WriteUser |
                                                 QFileDevice::ReadGroup);
        // A text with an error is saved all the same, and the status says so.
        window->textEdit()->append("\t- ]");
        // The wait for the check comes before the save, so the error is known by the time the
        // status message is put together.
        QTRY_VERIFY(statusOf(window)->text().startsWith("Error at "));
        QVERIFY(window->save());
        QVERIFY(readFile(target).ends_with("\t- ]"));
        QVERIFY(window->statusBar()->currentMessage().startsWith("Saved, with an error at "));
    }

    void failedSaveKeepsTheBuffer() {
        QString path = fixture("gone.krel", good);
        QuestionFileEditor* window = openFile(path);
        window->textEdit()->append("- kept >\n\t- yes\n");
        QVERIFY(QFile::remove(path));
        // A directory takes the file's place, so writing there fails whatever rights the user
        // running the tests has, root included.
        QVERIFY(QDir().mkpath(path));
        {
            // The message box runs its own event loop inside save(), so the answer has to be set
            // up before the call; its timer then ticks within that loop. The block ends the
            // timer's life before the checks that follow.
            DialogAnswer answer(QMessageBox::Ok);
            QVERIFY(!window->save());
            QVERIFY(answer.answered);
            QVERIFY(answer.text.startsWith("Could not save the file: " + path + ": "));
        }
        QVERIFY(window->statusBar()->currentMessage().startsWith(
            "Could not save the file: " + path + ": "));
        QVERIFY(window->isWindowModified());
        QCOMPARE(window->bytes().toStdString(), good + "- kept >\n\t- yes\n");
    }

    void closingAsksAboutUnsavedChanges_data() {
        QTest::addColumn<int>("button");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<bool>("saved");
        QTest::newRow("save") << int(QMessageBox::Save) << true << true;
        QTest::newRow("discard") << int(QMessageBox::Discard) << true << false;
        QTest::newRow("cancel") << int(QMessageBox::Cancel) << false << false;
    }
    void closingAsksAboutUnsavedChanges() {
        QFETCH(int, button);
        QFETCH(bool, closed);
        QFETCH(bool, saved);
        QString path = fixture("closing.krel", good);
        QPointer<QuestionFileEditor> window = openFile(path);
        window->textEdit()->append("- new >\n\t- n\n");
        {
            // Braces are needed here: with round brackets the line would declare a function that
            // takes a parameter named button, and no dialog would be answered.
            DialogAnswer answer{QMessageBox::StandardButton(button)};
            window->close();
            QVERIFY(answer.answered);
            QCOMPARE(answer.text, QString("Save the changes to closing.krel?"));
        }
        // Delivers the deletion that closing has posted. The QPointer turns null only when the
        // window is really destroyed, and that is how the next line tells closed from cancelled.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(window.isNull(), closed);
        // The comparison yields true only if the addition has reached the disk. For discard and
        // cancel the file must still hold the text it was created with.
        QCOMPARE(readFile(path) == good + "- new >\n\t- n\n", saved);
        if (!closed) {
            QVERIFY(window->isVisible());
            QVERIFY(window->isWindowModified());
        }
    }

    void cleanBufferFollowsTheDisk() {
        QString path = fixture("follow.krel", good);
        QuestionFileEditor* window = openFile(path);
        window->textEdit()->setCursorPosition(3, 2);
        // Replaced atomically, then changed in place: both are followed.
        QString other = dir.filePath("other.krel");
        writeFile(other, good + "- third >\n\t- 3\n");
        // After the rename the path leads to a different file than the one opened. Something that
        // watches the old file alone would miss this change, and also the later one made in place.
        QVERIFY(std::rename(qPrintable(other), qPrintable(path)) == 0);
        QTRY_COMPARE(window->bytes().toStdString(), good + "- third >\n\t- 3\n");
        QVERIFY(!window->isWindowModified());
        QVERIFY(changedBarOf(window)->isHidden());
        int line = -1, index = -1;
        window->textEdit()->getCursorPosition(&line, &index);
        QCOMPARE(line, 3);
        QTRY_COMPARE(statusOf(window)->text(), QString("3 questions"));
        writeFile(path, good);
        QTRY_COMPARE(window->bytes().toStdString(), good);
    }

    void modifiedBufferAsksBeforeTakingTheDisk() {
        QString path = fixture("asks.krel", good);
        QuestionFileEditor* window = openFile(path);
        window->textEdit()->append("- mine >\n\t- m\n");
        std::string mine = window->bytes().toStdString();

        writeFile(path, "- theirs >\n\t- t\n");
        QTRY_VERIFY(changedBarOf(window)->isVisible());
        clickBarButton(window, "Keep my text");
        QVERIFY(changedBarOf(window)->isHidden());
        QCOMPARE(window->bytes().toStdString(), mine);
        QVERIFY(window->isWindowModified());

        // Keeping the text settles only the change that was asked about. Another change on disk
        // has to bring the bar up again, so the second file content differs from the first.
        writeFile(path, "- theirs again >\n\t- t\n");
        QTRY_VERIFY(changedBarOf(window)->isVisible());
        clickBarButton(window, "Reload");
        QCOMPARE(window->bytes().toStdString(), std::string("- theirs again >\n\t- t\n"));
        QVERIFY(!window->isWindowModified());
        QVERIFY(changedBarOf(window)->isHidden());
    }

    void findAndFindNext() {
        QuestionFileEditor* window = openFile(fixture("find.krel", good + good));
        QApplication::setActiveWindow(window);
        QVERIFY(QTest::qWaitForWindowActive(window));
        QsciScintilla* edit = window->textEdit();
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_F, Qt::ControlModifier);
        auto* field = window->findChild<QLineEdit*>("questionFileFind");
        QVERIFY(field->isVisible());
        QTest::keyClicks(field, "Paris");
        QTest::keyClick(field, Qt::Key_Return);
        long first = long(good.find("Paris"));
        QCOMPARE(send(edit, QsciScintilla::SCI_GETSELECTIONSTART), first);
        QTest::keyClick(edit, Qt::Key_F3);
        // The text is the sample twice over, so the second "Paris" lies exactly one sample
        // further: 26 for the first match, 26 + 59 = 85 for the second.
        QCOMPARE(send(edit, QsciScintilla::SCI_GETSELECTIONSTART), first + long(good.size()));
    }

    // Columns in characters: a tab, a letter of two, three or four bytes and
    // a byte that is not UTF-8 are one each.
    void cursorPlace_data() {
        // Offsets are bytes, the shown columns characters. In the euro row offset 7 has "- 3 " and
        // the three-byte sign before it, five characters, hence column 6. The emoji is one column
        // although it takes four bytes and two UTF-16 units.
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("offset");
        QTest::addColumn<QString>("shown");
        QTest::newRow("start") << QByteArray("- q >\n") << 0 << "Line 1, Column 1";
        QTest::newRow("on the first line") << QByteArray("- q >\n") << 3 << "Line 1, Column 4";
        QTest::newRow("end of the text") << QByteArray("- q >\n") << 6 << "Line 2, Column 1";
        QTest::newRow("after a tab") << QByteArray("- q >\n\t- a\n") << 9 << "Line 2, Column 4";
        QTest::newRow("after two-byte letters")
            << QByteArray("- q >\n\t- \xc3\xa4\xc3\xb6]\n") << 13 << "Line 2, Column 6";
        QTest::newRow("after a euro sign")
            << QByteArray("- 3 \xe2\x82\xac >\n") << 7 << "Line 1, Column 6";
        QTest::newRow("after an emoji")
            << QByteArray("- \xf0\x9f\x98\x80 x >\n") << 7 << "Line 1, Column 5";
        QTest::newRow("after a byte that is not UTF-8") << QByteArray("- Stra\xdf"
                                                                      "e >\n")
                                                        << 8 << "Line 1, Column 9";
        QTest::newRow("after CR LF") << QByteArray("- q >\r\n\t- a\r\n") << 8 << "Line 2, Column 2";
    }
    void cursorPlace() {
        QFETCH(QByteArray, text);
        QFETCH(int, offset);
        QFETCH(QString, shown);
        QuestionFileEditor* window = openFile(fixture("cursor.krel", text.toStdString()));
        QLabel* label = cursorOf(window);
        QVERIFY(label != nullptr);
        // The first check may take the cursor to an error: moved after it.
        QTRY_VERIFY(!statusOf(window)->text().isEmpty());
        // Scintilla moves to the byte offset directly, which lets a row name a place behind
        // letters of several bytes without counting key presses.
        send(window->textEdit(), QsciScintilla::SCI_GOTOPOS, offset);
        QTRY_COMPARE(label->text(), shown);
        // A permanent part of the status bar: a message leaves it in sight.
        window->statusBar()->showMessage("Saved");
        QVERIFY(label->isVisible());
    }

    // A problem's mark in the margin takes the cursor to the problem, with
    // its message; a line without a mark is selected, as before.
    void aMarkTakesTheCursorThere_data() {
        QTest::addColumn<int>("line");       // 0-based, as clicked
        QTest::addColumn<QString>("before"); // the text before the cursor's place, or selected
        QTest::addColumn<QString>("cursor");
        QTest::addColumn<QString>("message");
        QTest::newRow("the error")
            << 5 << "- [2,5] q >\n\t- a\n- r >\n\t- well-known\n- s >\n\t- b "
            << "Line 6, Column 6"
            << "Error at 6:6: ";
        QTest::newRow("a warning") << 3 << "- [2,5] q >\n\t- a\n- r >\n\t- well"
                                   << "Line 4, Column 8"
                                   << "Warning at 4:8: ";
        QTest::newRow("an unmarked line") << 1 << "\t- a\n"
                                          << "Line 3, Column 1"
                                          << "";
    }
    void aMarkTakesTheCursorThere() {
        QFETCH(int, line);
        QFETCH(QString, before);
        QFETCH(QString, cursor);
        QFETCH(QString, message);
        const std::string text = "- [2,5] q >\n\t- a\n- r >\n\t- well-known\n- s >\n\t- b ]\n";
        QuestionFileEditor* window = openFile(fixture("marked.krel", text));
        QsciScintilla* edit = window->textEdit();
        QTRY_VERIFY(statusOf(window)->text().startsWith("Error at 6:6: "));
        QVERIFY(cursorOf(window) != nullptr);
        // The first check may already have put the cursor at the error. Moving it to the start
        // makes sure that the place reached below is due to the click.
        send(edit, QsciScintilla::SCI_GOTOPOS, 0);
        long at = send(edit, QsciScintilla::SCI_POSITIONFROMLINE, line);
        // The height of the click is the top of the line plus half a line. Across, it is the
        // middle of margin 1, which starts where the line numbers of margin 0 end.
        int y = int(send(edit, QsciScintilla::SCI_POINTYFROMPOSITION, 0, at)) +
                int(send(edit, QsciScintilla::SCI_TEXTHEIGHT, line)) / 2;
        QPoint onMargin(edit->marginWidth(0) + edit->marginWidth(1) / 2, y);
        QTest::mouseClick(edit->viewport(), Qt::LeftButton, {}, onMargin);
        QTRY_COMPARE(cursorOf(window)->text(), cursor);
        if (message.isEmpty()) {
            QCOMPARE(edit->selectedText(), before);
        } else {
            QCOMPARE(send(edit, QsciScintilla::SCI_GETCURRENTPOS), long(before.toUtf8().size()));
            QVERIFY(window->statusBar()->currentMessage().startsWith(message));
        }
    }

    void goToLine_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("line"); // from 1; 0: the cursor stays and the bar stays open
        QTest::newRow("a line") << "3" << 3;
        QTest::newRow("the last line") << "6" << 6;
        QTest::newRow("past the end") << "999" << 6;
        QTest::newRow("zero") << "0" << 1;
        QTest::newRow("nothing") << "" << 0;
        QTest::newRow("letters are not taken") << "x" << 0;
    }
    void goToLine() {
        QFETCH(QString, typed);
        QFETCH(int, line);
        QuestionFileEditor* window = openFocused("lines.krel", good);
        QsciScintilla* edit = window->textEdit();
        send(edit, QsciScintilla::SCI_GOTOPOS, 3);
        QAction* goTo = editAction(window, "Go to line");
        QVERIFY(goTo != nullptr);
        QCOMPARE(goTo->shortcut(), QKeySequence("Ctrl+G"));
        QTest::keyClick(edit, Qt::Key_G, Qt::ControlModifier);
        auto* bar = part<QToolBar>(window, "questionFileGoToBar");
        auto* field = part<QLineEdit>(window, "questionFileGoToLine");
        QVERIFY(bar->isVisible());
        QVERIFY(field->hasFocus());
        QTest::keyClicks(field, typed);
        QTest::keyClick(field, Qt::Key_Return);
        // Input that names no line leaves the bar open for another try, and Escape closes it.
        // Either way the focus must end up in the text.
        if (line == 0) {
            QVERIFY(bar->isVisible());
            QCOMPARE(send(edit, QsciScintilla::SCI_GETCURRENTPOS), 3L);
            QTest::keyClick(field, Qt::Key_Escape);
            QVERIFY(bar->isHidden());
        } else {
            QVERIFY(bar->isHidden());
            // The field counts lines from 1 and Scintilla from 0. Numbers out of range are drawn
            // to the nearest line: 999 goes to 6, the empty line after the last newline, and 0 to
            // 1.
            QCOMPARE(send(edit, QsciScintilla::SCI_GETCURRENTPOS),
                     send(edit, QsciScintilla::SCI_POSITIONFROMLINE, line - 1));
            QTRY_COMPARE(cursorOf(window)->text(), QString("Line %1, Column 1").arg(line));
        }
        QVERIFY(edit->hasFocus());
    }

    // Ctrl+H shows the replace field in the find bar, Ctrl+F hides it again.
    void replaceInTheFindBar() {
        QuestionFileEditor* window = openFocused("bar.krel", good);
        QsciScintilla* edit = window->textEdit();
        auto* replace = part<QLineEdit>(window, "questionFileReplace");
        QVERIFY(replace != nullptr);
        QVERIFY(editAction(window, "Replace") != nullptr);
        QCOMPARE(editAction(window, "Replace")->shortcut(), QKeySequence("Ctrl+H"));
        QTest::keyClick(edit, Qt::Key_F, Qt::ControlModifier);
        QVERIFY(part<QLineEdit>(window, "questionFileFind")->isVisible());
        QVERIFY(!replace->isVisible());
        QVERIFY(!findBarButton(window, "Replace all")->isVisible());
        // The find field has the focus after Ctrl+F. It goes back to the text so that Ctrl+H is
        // tried from there, with the find bar already open.
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_H, Qt::ControlModifier);
        // The bar lays its parts out anew once the events are through.
        QTRY_VERIFY(replace->isVisible());
        QVERIFY(findBarButton(window, "Replace")->isVisible());
        QVERIFY(findBarButton(window, "Replace all")->isVisible());
        // The find field comes first while there is nothing to find.
        QVERIFY(part<QLineEdit>(window, "questionFileFind")->hasFocus());
        QTest::keyClick(replace, Qt::Key_Escape);
        QVERIFY(window->findChild<QToolBar*>("questionFileFindBar")->isHidden());
        QVERIFY(edit->hasFocus());
    }

    // Each click of Replace replaces the match selected and selects the next;
    // Replace all takes every match at once, case aside, as one undo step.
    void replacing_data() {
        QTest::addColumn<QString>("find");
        QTest::addColumn<QString>("with");
        QTest::addColumn<int>("clicks"); // of Replace; -1: Replace all
        QTest::addColumn<QByteArray>("after");
        QTest::addColumn<QString>("message");
        const QByteArray text = "- cat >\n\t- Cat\n\t- dog cat\n";
        QTest::newRow("first click selects") << "cat"
                                             << "cow" << 1 << text << "";
        QTest::newRow("second click replaces")
            << "cat"
            << "cow" << 2 << QByteArray("- cow >\n\t- Cat\n\t- dog cat\n") << "";
        // Of five clicks the first selects, the next three replace "cat", "Cat" and the last
        // "cat", and the fifth finds nothing left and must change nothing.
        QTest::newRow("round the end")
            << "cat"
            << "cow" << 5 << QByteArray("- cow >\n\t- cow\n\t- dog cow\n") << "";
        QTest::newRow("all") << "cat"
                             << "cow" << -1 << QByteArray("- cow >\n\t- cow\n\t- dog cow\n")
                             << "Replaced 3 matches";
        // The new text contains the one searched for. Replacing has to go on behind what it has
        // put in; looking at it again would find "cat" in "cats" without end.
        QTest::newRow("all, holding the text found")
            << "cat"
            << "cats" << -1 << QByteArray("- cats >\n\t- cats\n\t- dog cats\n")
            << "Replaced 3 matches";
        QTest::newRow("all, by nothing")
            << "cat"
            << "" << -1 << QByteArray("-  >\n\t- \n\t- dog \n") << "Replaced 3 matches";
        QTest::newRow("all, one") << "dog"
                                  << "\xc3\xa4" << -1
                                  << QByteArray("- cat >\n\t- Cat\n\t- \xc3\xa4 cat\n")
                                  << "Replaced 1 match";
        QTest::newRow("all, none") << "bird"
                                   << "cow" << -1 << text << "Not found: bird";
    }
    void replacing() {
        QFETCH(QString, find);
        QFETCH(QString, with);
        QFETCH(int, clicks);
        QFETCH(QByteArray, after);
        QFETCH(QString, message);
        const std::string text = "- cat >\n\t- Cat\n\t- dog cat\n";
        QuestionFileEditor* window = openFocused("replace.krel", text);
        QsciScintilla* edit = window->textEdit();
        QTest::keyClick(edit, Qt::Key_H, Qt::ControlModifier);
        QTest::keyClicks(part<QLineEdit>(window, "questionFileFind"), find);
        auto* replace = part<QLineEdit>(window, "questionFileReplace");
        QVERIFY(replace != nullptr && findBarButton(window, "Replace all") != nullptr);
        replace->setText(with);
        if (clicks < 0) {
            QTest::mouseClick(findBarButton(window, "Replace all"), Qt::LeftButton);
        }
        for (int click = 0; click < clicks; ++click) {
            QTest::mouseClick(findBarButton(window, "Replace"), Qt::LeftButton);
        }
        QCOMPARE(window->bytes(), after);
        if (!message.isEmpty()) {
            QCOMPARE(window->statusBar()->currentMessage(), message);
        }
        // One undo has to bring back the whole original, which proves that the matches were
        // replaced as a single step. The row without a match is left out, as it changed nothing
        // that could be undone.
        if (clicks < 0 && after != QByteArray::fromStdString(text)) {
            edit->undo();
            QCOMPARE(window->bytes().toStdString(), text);
        }
    }

    // A selection moved off the match is not replaced: Replace finds again.
    void replaceLeavesAMovedSelection() {
        QuestionFileEditor* window = openFocused("moved.krel", "- cat >\n\t- cat\n");
        QsciScintilla* edit = window->textEdit();
        QTest::keyClick(edit, Qt::Key_H, Qt::ControlModifier);
        QTest::keyClicks(part<QLineEdit>(window, "questionFileFind"), "cat");
        QVERIFY(part<QLineEdit>(window, "questionFileReplace") != nullptr);
        part<QLineEdit>(window, "questionFileReplace")->setText("cow");
        QTest::mouseClick(findBarButton(window, "Replace"), Qt::LeftButton);
        QCOMPARE(edit->selectedText(), QString("cat"));
        // Selects "- ca", which overlaps the first match but is not it. The search goes on from
        // there and takes the second match: the first line has 8 bytes, then come tab, dash and
        // space, so it starts at 11.
        send(edit, QsciScintilla::SCI_SETSEL, 0, 4);
        QTest::mouseClick(findBarButton(window, "Replace"), Qt::LeftButton);
        QCOMPARE(window->bytes(), QByteArray("- cat >\n\t- cat\n"));
        QCOMPARE(send(edit, QsciScintilla::SCI_GETSELECTIONSTART), 11L);
        // Enter in the replace field replaces, as the button does.
        QTest::keyClick(part<QLineEdit>(window, "questionFileReplace"), Qt::Key_Return);
        QCOMPARE(window->bytes(), QByteArray("- cat >\n\t- cow\n"));
    }

    // Every entry of the Edit menu shows its key.
    void editMenuShowsEveryShortcut() {
        QuestionFileEditor* window = openFile(fixture("menu.krel", good));
        struct Entry {
            const char* text;
            QKeySequence keys;
        };
        const Entry entries[] = {
            {"Undo", QKeySequence::Undo},        {"Redo", QKeySequence("Ctrl+Shift+Z")},
            {"Cut", QKeySequence::Cut},          {"Copy", QKeySequence::Copy},
            {"Paste", QKeySequence::Paste},      {"Select all", QKeySequence::SelectAll},
            {"Find", QKeySequence::Find},        {"Find next", QKeySequence(Qt::Key_F3)},
            {"Replace", QKeySequence("Ctrl+H")}, {"Go to line", QKeySequence("Ctrl+G")},
        };
        for (const Entry& entry : entries) {
            QAction* action = editAction(window, entry.text);
            QVERIFY2(action != nullptr, entry.text);
            QCOMPARE(action->shortcut(), entry.keys);
        }
        // An action can have several shortcuts and shows the first one. Ctrl+Y is the second for
        // Redo, so it works without appearing in the menu.
        QCOMPARE(editAction(window, "Redo")->shortcuts().value(1), QKeySequence("Ctrl+Y"));
        // Covers entries that the table above does not name, in the other menus too; separators
        // have no key and are passed over.
        for (QAction* menu : window->menuBar()->actions()) {
            for (QAction* action : menu->menu()->actions()) {
                QVERIFY2(action->isSeparator() || !action->shortcut().isEmpty(),
                         qPrintable(action->text()));
            }
        }
    }

    // The keys the menu shows act once, in the text as in a bar's field.
    void editKeysActOnce_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QByteArray>("after");
        const auto ctrl = int(Qt::ControlModifier);
        // Typed: "- a >\n" then "\t- b\n", then "\t- c\n", each one step.
        QTest::newRow("undo") << int(Qt::Key_Z) << ctrl << QByteArray("- a >\n\t- b\n");
        QTest::newRow("redo") << int(Qt::Key_Z) << (ctrl | int(Qt::ShiftModifier))
                              << QByteArray("- a >\n\t- b\n\t- c\n");
        QTest::newRow("redo by Y") << int(Qt::Key_Y) << ctrl << QByteArray("- a >\n\t- b\n\t- c\n");
        QTest::newRow("paste") << int(Qt::Key_V) << ctrl << QByteArray("- a >\n\t- b\n\t- c\n!");
        QTest::newRow("cut") << int(Qt::Key_X) << ctrl << QByteArray("- a >\n\t- b\n\t- \n");
    }
    void editKeysActOnce() {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QByteArray, after);
        QuestionFileEditor* window = openFocused("keys.krel", "");
        QsciScintilla* edit = window->textEdit();
        // Appended as a paste would be: each one undo step.
        for (const char* step : {"- a >\n", "\t- b\n", "\t- c\n"}) {
            // Each append is wrapped in an undo action of its own, so that the three do not merge
            // into one step. The length goes along in bytes, and the pointer travels as the
            // integer argument.
            edit->beginUndoAction();
            send(edit, QsciScintilla::SCI_APPENDTEXT, std::strlen(step), long(step));
            edit->endUndoAction();
        }
        QApplication::clipboard()->setText("!");
        bool redo = QByteArray(QTest::currentDataTag()).startsWith("redo");
        if (redo) {
            // Two steps are taken back so that one key press can be told from two. If the menu and
            // the text both acted on the key, the first press would already bring back the third
            // line.
            edit->undo();
            edit->undo();
        }
        if (key == Qt::Key_X) {
            // The last "c" is selected for the cut, so the line keeps its tab, dash and space. In
            // the other rows the cursor goes to the end, where the paste has to land.
            long c = long(window->bytes().lastIndexOf('c'));
            send(edit, QsciScintilla::SCI_SETSEL, c, c + 1);
        } else {
            send(edit, QsciScintilla::SCI_DOCUMENTEND);
        }
        QTest::keyClick(edit, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        if (redo) {
            // Two steps were undone: one key redoes one of them.
            QCOMPARE(window->bytes(), QByteArray("- a >\n\t- b\n"));
            QTest::keyClick(edit, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        }
        QCOMPARE(window->bytes(), after);
        if (key == Qt::Key_X) {
            QCOMPARE(QApplication::clipboard()->text(), QString("c"));
        }
        // Select all and copy, through the menu's keys.
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(edit->selectedText().toUtf8(), after);
        QTest::keyClick(edit, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text().toUtf8(), after);
        // In the find field the keys are the field's own.
        QTest::keyClick(edit, Qt::Key_F, Qt::ControlModifier);
        // The field has the focus now, so undo has to empty it and leave the document alone. Were
        // the menu's shortcut to take the key, the text would lose a step and the field would keep
        // "ab".
        auto* field = part<QLineEdit>(window, "questionFileFind");
        QTest::keyClicks(field, "ab");
        QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(window->bytes(), after);
        QCOMPARE(field->text(), QString());
    }
};

// Supplies main() with a QApplication, which widgets need, and runs the slots of the class. As the
// class with Q_OBJECT is defined in a source file and not in a header, its generated code has to
// be included at the end, after the definition.
QTEST_MAIN(EditorWindowTest)
#include "editorWindow_test.moc"
