#include <QLabel>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QToolTip>
#include <QtTest>

#include "editorTestSupport.h"
#include "fileEditor/questionFileEditor.h"

namespace {

long send(QsciScintilla* text, unsigned int message, unsigned long wParam = 0, long lParam = 0) {
    return text->SendScintilla(message, wParam, lParam);
}

// The byte spans an indicator covers, each as [begin, end).
QVector<QPair<long, long>> spansOf(QsciScintilla* text, int indicator) {
    QVector<QPair<long, long>> spans;
    long length = send(text, QsciScintilla::SCI_GETLENGTH);
    for (long at = 0; at < length;) {
        if (send(text, QsciScintilla::SCI_INDICATORVALUEAT, indicator, at) != 0) {
            long end = send(text, QsciScintilla::SCI_INDICATOREND, indicator, at);
            spans.append({at, end});
            at = end;
        } else {
            ++at;
        }
    }
    return spans;
}

// The lines that carry `marker`, 0-based.
QVector<int> linesWith(QsciScintilla* text, int marker) {
    QVector<int> lines;
    for (int line = 0; line < text->lines(); ++line) {
        if ((text->markersAtLine(line) & (1 << marker)) != 0) {
            lines.append(line);
        }
    }
    return lines;
}

long caret(QuestionFileEditor* window) {
    return send(window->textEdit(), QsciScintilla::SCI_GETCURRENTPOS);
}

constexpr const char* cooldownWarning = "the cooldown '2,5' is read as 2";
constexpr const char* dashWarning =
    "'-' after text on the same line starts a new element; write '\\-' if it belongs to the text";

} // namespace

class EditorProblemsTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

    QuestionFileEditor* openText(const QString& name, const std::string& bytes) {
        QString path = dir.filePath(name);
        writeFile(path, bytes);
        return openOrWarn(path);
    }

    static QLabel* statusOf(QuestionFileEditor* window) {
        return window->findChild<QLabel*>("questionFileStatus");
    }
    static QLabel* hintOf(QuestionFileEditor* window) {
        return window->findChild<QLabel*>("questionFileHint");
    }

    static void press(QuestionFileEditor* window, Qt::KeyboardModifiers modifiers = {}) {
        QApplication::setActiveWindow(window);
        QVERIFY(QTest::qWaitForWindowActive(window));
        QTest::keyClick(window->textEdit(), Qt::Key_F8, modifiers);
    }

  private slots:
    void cleanup() {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* window = qobject_cast<QuestionFileEditor*>(widget)) {
                window->textEdit()->setModified(false);
                window->close();
            }
        }
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Each warning underlined with its own indicator, its line marked in the
    // margin with its own symbol; the error's marks stay apart.
    void warningsAreMarkedApartFromTheError() {
        QuestionFileEditor* window = openText("warned.krel", "- [2,5] q >\n\t- well-known\n");
        QVERIFY(window != nullptr);
        QsciScintilla* text = window->textEdit();
        QTRY_COMPARE(statusOf(window)->text(), QString("1 question, 2 warnings"));
        using Spans = QVector<QPair<long, long>>;
        QCOMPARE(spansOf(text, QuestionFileEditor::warningIndicator), (Spans{{2, 3}, {19, 20}}));
        QCOMPARE(linesWith(text, QuestionFileEditor::warningMarker), (QVector<int>{0, 1}));
        QVERIFY(spansOf(text, QuestionFileEditor::errorIndicator).isEmpty());
        QVERIFY(linesWith(text, QuestionFileEditor::errorMarker).isEmpty());
        QVERIFY(hintOf(window)->isHidden());
        QVERIFY(send(text, QsciScintilla::SCI_INDICGETFORE, QuestionFileEditor::warningIndicator) !=
                send(text, QsciScintilla::SCI_INDICGETFORE, QuestionFileEditor::errorIndicator));

        // Mended, the marks go; one left is counted alone.
        text->setText("- [2.5] q >\n\t- well\\-known\n");
        QTRY_COMPARE(statusOf(window)->text(), QString("1 question"));
        QVERIFY(spansOf(text, QuestionFileEditor::warningIndicator).isEmpty());
        QVERIFY(linesWith(text, QuestionFileEditor::warningMarker).isEmpty());
        text->setText("- [2,5] q >\n\t- a\n- r >\n\t- b\n");
        QTRY_COMPARE(statusOf(window)->text(), QString("2 questions, 1 warning"));
    }

    // The message of a mark shows while the mouse rests on it.
    void restingOnAMarkShowsItsMessage() {
        QuestionFileEditor* window = openText("rest.krel", "- [2,5] q >\n\t- a\n");
        QTRY_COMPARE(statusOf(window)->text(), QString("1 question, 1 warning"));
        QsciScintilla* text = window->textEdit();
        emit text->SCN_DWELLSTART(2, 10, 10);
        QTRY_COMPARE(QToolTip::text(), QString("Warning at 1:3: ") + cooldownWarning);
        emit text->SCN_DWELLEND(2, 10, 10);
        QTRY_VERIFY(QToolTip::text().isEmpty());
        // Away from any mark, nothing.
        emit text->SCN_DWELLSTART(8, 10, 10);
        QTest::qWait(50);
        QVERIFY(QToolTip::text().isEmpty());
    }

    // Over a line's mark in the margin: the messages of that line's problems;
    // over an unmarked line, or past the margin, no tooltip of the margin's.
    void hoveringAMarginMarkShowsItsMessages() {
        QuestionFileEditor* window =
            openText("margin.krel", "- [2,5] q >\n\t- a\n- r >\n\t- well-known\n- s >\n\t- b ]\n");
        QTRY_VERIFY(statusOf(window)->text().startsWith("Error at 6:6: "));
        QsciScintilla* text = window->textEdit();
        QWidget* viewport = text->viewport();
        const int margin = text->marginWidth(0) + text->marginWidth(1) / 2;
        auto hover = [&](int line, int x) {
            QToolTip::hideText();
            if (!QTest::qWaitFor([] { return QToolTip::text().isEmpty(); })) {
                return QString("(an earlier tooltip stayed)");
            }
            const long start = send(text, QsciScintilla::SCI_POSITIONFROMLINE, line);
            const int y = int(send(text, QsciScintilla::SCI_POINTYFROMPOSITION, 0, start)) +
                          int(send(text, QsciScintilla::SCI_TEXTHEIGHT, line)) / 2;
            QHelpEvent event(QEvent::ToolTip, QPoint(x, y), viewport->mapToGlobal(QPoint(x, y)));
            QApplication::sendEvent(viewport, &event);
            QApplication::processEvents();
            return QToolTip::text();
        };
        struct Hover {
            int line;
            QString tip;
        };
        const Hover cases[] = {
            {0, QString("Warning at 1:3: ") + cooldownWarning},
            {3, QString("Warning at 4:8: ") + dashWarning},
            {5, "Error at 6:6: Lexical analysis error: Cannot end identifier if it is not started"},
            {1, QString()},
        };
        for (const Hover& c : cases) {
            QCOMPARE(hover(c.line, margin), c.tip);
        }
        // Over the text itself the dwell speaks, not the margin.
        QCOMPARE(hover(0, text->marginWidth(0) + text->marginWidth(1) + 40), QString());
    }

    // An error keeps its status text; its hint stands in a label of its own,
    // gone once the error is.
    void theErrorsHintStandsBesideIt() {
        QuestionFileEditor* window = openText("colon.krel", "- q >\n\t- a: b\n");
        QTRY_COMPARE(statusOf(window)->text(),
                     QString("Error at 2:5: Parsing error: Invalid token sequence: Match group end "
                             "cannot precede Text fragment"));
        QVERIFY(!hintOf(window)->isHidden());
        QCOMPARE(hintOf(window)->text(),
                 QString("a ':' ends a group heading; to write a colon in text, put a backslash "
                         "before it: '\\:'"));
        window->textEdit()->setText("- q >\n\t- a\\: b\n");
        QTRY_COMPARE(statusOf(window)->text(), QString("1 question"));
        QVERIFY(hintOf(window)->isHidden());
        QVERIFY(hintOf(window)->text().isEmpty());
    }

    // At the window's default size every text of the status bar reads whole:
    // a message never stands over or under the labels, and each label shows all
    // of its text. Saving a broken file once read "Saved, with a Error at 1:33".
    void statusTextsReadWhole_data() {
        QTest::addColumn<QString>("step");
        QTest::newRow("checked") << "checked";
        QTest::newRow("saved") << "saved";
        QTest::newRow("F8") << "F8";
        QTest::newRow("message gone") << "message gone";
    }
    void statusTextsReadWhole() {
        QFETCH(QString, step);
        QuestionFileEditor* window = openText("status.krel", "- q >\n\t- a: b\n");
        QVERIFY(window != nullptr);
        QTRY_VERIFY(statusOf(window)->text().startsWith("Error at 2:5: "));
        QCOMPARE(window->size(), QSize(800, 600));
        if (step == "saved" || step == "message gone") {
            QVERIFY(window->save());
            QCOMPARE(window->statusBar()->currentMessage(), QString("Saved, with an error at 2:5"));
        } else if (step == "F8") {
            press(window);
            QVERIFY(window->statusBar()->currentMessage().startsWith("Error at 2:5: "));
        }
        if (step == "message gone") {
            window->statusBar()->clearMessage();
        }
        QStatusBar* bar = window->statusBar();
        QCoreApplication::processEvents();
        QCOMPARE(window->width(), 800);

        // Every text on show is whole, within the bar, and apart from the others.
        const QString message = bar->currentMessage();
        QStringList texts;
        std::vector<QRect> places;
        for (QLabel* label : bar->findChildren<QLabel*>()) {
            if (!label->isVisible() || label->text().isEmpty()) {
                continue;
            }
            const QRect shown(label->mapTo(bar, QPoint()), label->size());
            QVERIFY2(bar->rect().contains(shown),
                     qPrintable(label->objectName() + " lies outside the bar"));
            const int needed = label->wordWrap() ? label->heightForWidth(label->width())
                                                 : label->sizeHint().height();
            // A message longer than the bar is cut on one line, its whole text the tooltip.
            const bool cut = label->objectName() == "questionFileMessage" &&
                             label->width() < label->sizeHint().width() &&
                             label->toolTip() == label->text();
            QVERIFY2(label->height() >= needed &&
                         (label->wordWrap() || cut || label->width() >= label->sizeHint().width()),
                     qPrintable(QString("%1 is %2 x %3 for \"%4\"")
                                    .arg(label->objectName())
                                    .arg(label->width())
                                    .arg(label->height())
                                    .arg(label->text())));
            for (const QRect& other : places) {
                QVERIFY2(!other.intersects(shown), qPrintable(label->text() + " overlaps"));
            }
            places.push_back(shown);
            texts << label->text();
        }
        if (message.isEmpty()) {
            // The error and its hint, side by side.
            QVERIFY(texts.contains(statusOf(window)->text()));
            QVERIFY(texts.contains(hintOf(window)->text()));
        } else {
            // One text at a time: the message alone, whole, in a label of its own;
            // only the cursor's place, a permanent label, stays beside it.
            auto* cursor = bar->findChild<QLabel*>("questionFileCursor");
            QVERIFY(cursor != nullptr);
            texts.removeOne(cursor->text());
            QCOMPARE(texts, QStringList{message});
            // Over the bar's own one-line drawing of it.
            QLabel* shown = bar->findChild<QLabel*>("questionFileMessage");
            QVERIFY(shown != nullptr && shown->isVisible());
            QCOMPARE(shown->autoFillBackground(), true);
        }
    }

    // F8 goes to the next problem, Shift+F8 to the previous one, round the
    // end of the text; the status bar says what is there.
    void f8MovesBetweenTheProblems() {
        const std::string bytes = "- [2,5] q >\n\t- a\n- r >\n\t- well-known\n- s >\n\t- b ]\n";
        QuestionFileEditor* window = openText("problems.krel", bytes);
        QTRY_VERIFY(statusOf(window)->text().startsWith("Error at 6:6: "));
        const long cooldown = 2;
        const long dash = long(bytes.find("-known"));
        const long bracket = long(bytes.rfind(']'));
        const QString errorMessage =
            "Error at 6:6: Lexical analysis error: Cannot end identifier if it is not started";
        send(window->textEdit(), QsciScintilla::SCI_GOTOPOS, 0);

        press(window);
        QCOMPARE(caret(window), cooldown);
        QCOMPARE(window->statusBar()->currentMessage(),
                 QString("Warning at 1:3: ") + cooldownWarning);
        press(window);
        QCOMPARE(caret(window), dash);
        QCOMPARE(window->statusBar()->currentMessage(), QString("Warning at 4:8: ") + dashWarning);
        press(window);
        QCOMPARE(caret(window), bracket);
        QCOMPARE(window->statusBar()->currentMessage(), errorMessage);
        press(window);
        QCOMPARE(caret(window), cooldown);

        press(window, Qt::ShiftModifier);
        QCOMPARE(caret(window), bracket);
        QCOMPARE(window->statusBar()->currentMessage(), errorMessage);
        press(window, Qt::ShiftModifier);
        QCOMPARE(caret(window), dash);
    }

    void f8WithoutProblemsSaysSo() {
        QuestionFileEditor* window = openText("clean.krel", "- q >\n\t- a\n");
        QTRY_COMPARE(statusOf(window)->text(), QString("1 question"));
        long before = caret(window);
        press(window);
        QCOMPARE(caret(window), before);
        QCOMPARE(window->statusBar()->currentMessage(), QString("No problems"));
    }
};

QTEST_MAIN(EditorProblemsTest)
#include "editorProblems_test.moc"
