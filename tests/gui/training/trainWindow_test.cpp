// The training window's shell: how it is built, navigation, "Practice", the
// empty state, the keyboard, and letting go of questions before they are freed.

#include <QtTest>

#include "trainTestSupport.h"

using QuestionList = std::vector<std::unique_ptr<Question>>;

// The texts count from 1 while the window's indexes count from 0: index 2 shows "Question 3".
static QuestionList regularQuestions(int count) {
    QuestionList list;
    for (int i = 0; i < count; ++i) {
        const std::string text = "Question " + std::to_string(i + 1);
        list.push_back(makeMultiQuestion(text.c_str(), Regular, {{"answer"}}));
    }
    return list;
}

// The raw pointers own nothing; the QuestionList they come from keeps the questions alive.
static std::vector<Question*> pointers(const QuestionList& list) {
    std::vector<Question*> raw;
    for (const auto& question : list) {
        raw.push_back(question.get());
    }
    return raw;
}

// What the main window's "Practice" does.
static void practice(const QuestionList& list) {
    trainWindow->show();
    // The window is shared by all tests, so its size is set again here and none left by an earlier
    // test carries over.
    trainWindow->resize(600, 300);
    StdoutCapture quiet;
    setQuestions(pointers(list));
}

// An empty list makes the window drop the questions it holds and show its empty state. cleanup()
// calls this after each test, so the next one starts with no questions set.
static void letGo() {
    StdoutCapture quiet;
    setQuestions({});
}

// isVisible() is false for every child of a hidden window, so this can hold only while the window
// itself is shown. A test that has not gone through practice() must call show() first.
static bool showsEmptyState() {
    return lQuestionText->isVisible() && lQuestionText->text() == noQuestionsText &&
           !btnPrev->isVisible() && !btnTriggerAnswer->isVisible() && !btnNext->isVisible() &&
           !answerText->isVisible() && !multiChoiceList->isVisible() && !orderList->isVisible() &&
           !wGroupQuestion->isVisible();
}

// One window serves all these tests, and QtTest runs the slots in the order they are declared.
// builtHidden has to stay first: it expects the window as built, and later tests show it and fill
// it.
class TrainWindowTest : public QObject {
    Q_OBJECT

    void pressEverything() {
        StdoutCapture quiet;
        // click() works on a hidden button as well, so a handler left connected to one would still
        // run here.
        for (QToolButton* button : {btnPrev, btnTriggerAnswer, btnNext}) {
            button->click();
        }
        // The keys go to the window rather than to a button, so they act through the shortcuts
        // where those are enabled.
        for (Qt::Key key : {Qt::Key_Left, Qt::Key_Space, Qt::Key_Right}) {
            QTest::keyClick(trainWindow, key);
        }
    }

  private slots:
    void initTestCase() { ensureTrainWindow(); }

    void cleanup() { letGo(); }

    void builtHidden() {
        QVERIFY(!trainWindow->isVisible());
        QCOMPARE(trainWindow->windowTitle(), QString("Practice"));
        QCOMPARE(trainWindow->centralWidget(), trainWidget);
        QCOMPARE(trainWidget->objectName(), QString("answer-question-widget"));
        QCOMPARE(questionBox->objectName(), QString("question-box"));
        const QList<QWidget*> column{lQuestionText, multiChoiceList, answerText, orderList,
                                     wGroupQuestion};
        for (int i = 0; i < column.size(); ++i) {
            // Positions count in the layout, hidden widgets included: the question text is item 0
            // and the group question item 4. A widget inserted between them shifts the later ones
            // and fails here.
            QCOMPARE(vQuestionBox->itemAt(i)->widget(), column[i]);
            // isHidden() asks about the widget's own state. !isVisible() would prove nothing,
            // being true of everything in a window not yet shown.
            QVERIFY(column[i]->isHidden());
        }
        QCOMPARE(hButtons->itemAt(0)->widget(), btnPrev);
        QCOMPARE(hButtons->itemAt(1)->spacerItem(), leftSpacer);
        QCOMPARE(hButtons->itemAt(2)->widget(), btnTriggerAnswer);
        QCOMPARE(hButtons->itemAt(3)->spacerItem(), rightSpacer);
        QCOMPARE(hButtons->itemAt(4)->widget(), btnNext);
        QCOMPARE(btnPrev->text(), QString("Previous"));
        QCOMPARE(btnTriggerAnswer->text(), QString("Show answer"));
        QCOMPARE(btnNext->text(), QString("Next"));
        QCOMPARE(btnPrev->toolTip(), QString("Previous (Left)"));
        QCOMPARE(btnTriggerAnswer->toolTip(), QString("Show answer (Space)"));
        QCOMPARE(btnNext->toolTip(), QString("Next (Right)"));
        for (QToolButton* button : {btnPrev, btnTriggerAnswer, btnNext}) {
            // Unlike the question column, the buttons are not hidden themselves; they are out of
            // sight only because the window is.
            QVERIFY(!button->isHidden());
        }
        // As plain text, a question that contains HTML shows it as typed instead of having it
        // rendered.
        QCOMPARE(lQuestionText->textFormat(), Qt::PlainText);
        for (QListView* list :
             std::initializer_list<QListView*>{multiChoiceList, orderList, groupItemList}) {
            QCOMPARE(list->styleSheet(), QString(listStyle));
            // The lists take focus neither by click nor by Tab, so clicking a row does not draw
            // the keyboard away from the widget that has it.
            QCOMPARE(list->focusPolicy(), Qt::NoFocus);
            // Pointers are compared: the three lists share a single delegate object.
            QCOMPARE(list->itemDelegate(), itemDelegate);
        }
        // Only the beginning is compared, runs of spaces included. Rules may be added at the end
        // of the style sheet without failing this, but not before or inside these two.
        QVERIFY(QString(listStyle).startsWith(
            "QListView {   background-color: white;   border: 0px solid black;}"
            "QListView::item::first {   padding: 5px 0 0 0;}"));
        QCOMPARE(multiChoiceList->selectionMode(), QAbstractItemView::NoSelection);
        // InternalMove only reorders rows within the list, while DragDrop lets elements travel
        // between lists. MoveAction as the default makes a dragged element leave its source
        // instead of being copied.
        QCOMPARE(orderList->dragDropMode(), QAbstractItemView::InternalMove);
        QCOMPARE(groupItemList->dragDropMode(), QAbstractItemView::DragDrop);
        QCOMPARE(groupItemList->defaultDropAction(), Qt::MoveAction);
    }

    void navigation_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("steps"); // forward from the first question
        QTest::addColumn<bool>("previousShown");
        QTest::addColumn<bool>("nextShown");
        // "Previous" is expected when steps > 0 and "Next" when steps < count - 1. Three questions
        // and one step show both; one question and no step show neither.
        QTest::newRow("one question") << 1 << 0 << false << false;
        QTest::newRow("first of three") << 3 << 0 << false << true;
        QTest::newRow("middle of three") << 3 << 1 << true << true;
        QTest::newRow("last of three") << 3 << 2 << true << false;
        QTest::newRow("last of two") << 2 << 1 << true << false;
    }
    void navigation() {
        QFETCH(int, count);
        QFETCH(int, steps);
        QFETCH(bool, previousShown);
        QFETCH(bool, nextShown);
        const QuestionList list = regularQuestions(count);
        practice(list);
        StdoutCapture quiet;
        for (int i = 0; i < steps; ++i) {
            QTest::mouseClick(btnNext, Qt::LeftButton);
        }
        QCOMPARE(currentQuestionIndex(), steps);
        QCOMPARE(lQuestionText->text(), QString("Question %1").arg(steps + 1));
        QCOMPARE(btnPrev->isVisible(), previousShown);
        QCOMPARE(btnNext->isVisible(), nextShown);
        QVERIFY(btnTriggerAnswer->isVisible());

        // Clicks past either end, even on a hidden button, stay inside the list.
        for (int i = 0; i < count + 1; ++i) {
            btnNext->click();
        }
        // One click more than there are questions overshoots from any start: with 3 questions, 4
        // clicks must stop at index 2, and 4 clicks back at index 0.
        QCOMPARE(currentQuestionIndex(), count - 1);
        for (int i = 0; i < count + 1; ++i) {
            btnPrev->click();
        }
        QCOMPARE(currentQuestionIndex(), 0);
        QCOMPARE(lQuestionText->text(), QString("Question 1"));
        QVERIFY(!btnPrev->isVisible());
    }

    // Leaves the window on the last question, enlarged and closed, then practises the same list
    // again. The size returns because practice() sets it; the index returns to 0 because
    // setQuestions starts at the first question.
    void practiceStartsOver() {
        const QuestionList list = regularQuestions(3);
        practice(list);
        QCOMPARE(trainWindow->size(), QSize(600, 300));
        {
            StdoutCapture quiet;
            btnNext->click();
            btnNext->click();
        }
        trainWindow->resize(900, 500);
        // Closing only hides the window: the same object is shown again by the next practice().
        trainWindow->close();
        QVERIFY(!trainWindow->isVisible());

        practice(list);
        QVERIFY(trainWindow->isVisible());
        QCOMPARE(trainWindow->size(), QSize(600, 300));
        QCOMPARE(currentQuestionIndex(), 0);
        QCOMPARE(lQuestionText->text(), QString("Question 1"));
        QVERIFY(!btnPrev->isVisible() && btnNext->isVisible() && btnTriggerAnswer->isVisible());
    }

    void emptyList() {
        // From "Practice" with nothing loaded.
        trainWindow->show();
        StdoutCapture fromNothing;
        setQuestions({});
        // finish() returns what was printed since the capture began, here only by the setQuestions
        // call.
        QCOMPARE(QString::fromStdString(fromNothing.finish()),
                 QString()); // nothing held, nothing to report
        QVERIFY(showsEmptyState());
        // Neither buttons nor keys may bring anything back or move the index while no question is
        // set.
        pressEverything();
        QVERIFY(showsEmptyState());
        QCOMPARE(currentQuestionIndex(), 0);

        // Letting go of questions whose items are out reports the release.
        auto choice = makeMultiQuestion("Tick?", MultiChoice, {{"a"}, {"b"}});
        {
            StdoutCapture quiet;
            // The two choices take two items out of the pool, which gives the release below
            // something to report.
            setQuestions({choice.get()});
        }
        StdoutCapture fromChoices;
        setQuestions({});
        const QString report = QString::fromStdString(fromChoices.finish());
        // The pool's size is read after the release, when both items are back. If it holds 10 by
        // then, the report must read 8 at the start and 10 at the end.
        QCOMPARE(report, QString("Starting release, currently in the pool: %1\n"
                                 "All items released, currently in the pool: %2\n")
                             .arg(itemPool.size() - 2)
                             .arg(itemPool.size()));
        QCOMPARE(itemsInUse(), size_t(0));
        QVERIFY(showsEmptyState());

        // And back to practice: the first question replaces the message.
        const QuestionList list = regularQuestions(2);
        practice(list);
        QCOMPARE(lQuestionText->text(), QString("Question 1"));
        QVERIFY(btnNext->isVisible() && btnTriggerAnswer->isVisible() && !btnPrev->isVisible());
    }

    void unknownTypeLeavesTheAreaEmpty() {
        auto odd = makeMultiQuestion("Odd?", MultiElementType(7), {{"x"}});
        const QuestionList list = regularQuestions(1);
        // A regular question comes first so that the trigger button has had a working handler. If
        // that stayed connected, the click at the end would reveal the answer area.
        practice(list);
        StdoutCapture quiet;
        setQuestions({odd.get(), list[0].get()});
        QVERIFY(!lQuestionText->isVisible());
        QVERIFY(!btnTriggerAnswer->isVisible());
        // A question that cannot be shown must not block the way to the next one.
        QVERIFY(btnNext->isVisible());
        btnTriggerAnswer->click(); // no handler of the question before
        QVERIFY(!answerText->isVisible());
    }

    void keyboard() {
        auto choice = makeMultiQuestion("Tick?", MultiChoice, {{"a", true}, {"b"}});
        QuestionList list = regularQuestions(2);
        // Two regular questions and a multiple-choice one cover both uses of Space: revealing an
        // answer and judging ticks.
        list.push_back(std::move(choice));
        practice(list);
        trainWindow->activateWindow();
        // Shortcuts fire only in the active window, so the key presses have to wait for
        // activation.
        QVERIFY(QTest::qWaitForWindowActive(trainWindow));
        StdoutCapture quiet;

        QTest::keyClick(trainWindow, Qt::Key_Left); // "Previous" hidden: nothing
        QCOMPARE(currentQuestionIndex(), 0);
        QTest::keyClick(trainWindow, Qt::Key_Space);
        QVERIFY(answerText->isVisible());
        QVERIFY(!btnTriggerAnswer->isVisible());
        QTest::keyClick(trainWindow, Qt::Key_Right);
        QCOMPARE(currentQuestionIndex(), 1);
        QVERIFY(!answerText->isVisible());
        QTest::keyClick(trainWindow, Qt::Key_Right);
        QCOMPARE(currentQuestionIndex(), 2);
        QTest::keyClick(trainWindow, Qt::Key_Right); // "Next" hidden: nothing
        QCOMPARE(currentQuestionIndex(), 2);

        multiChoiceModel->item(0)->setCheckState(Qt::Checked);
        QTest::keyClick(trainWindow, Qt::Key_Space);
        // A mark says whether the tick fits the choice, not whether the choice is a right one: row
        // 0 is right and ticked, row 1 is wrong and unticked, so both are Correct.
        QCOMPARE(rowMarks(multiChoiceModel), (std::vector<int>{Correct, Correct}));
        // Judged once: Space no longer judges.
        multiChoiceModel->item(0)->setCheckState(Qt::Unchecked);
        // Row 0 no longer fits its choice, so a second judging would show up as a changed mark.
        QTest::keyClick(trainWindow, Qt::Key_Space);
        QCOMPARE(rowMarks(multiChoiceModel), (std::vector<int>{Correct, Correct}));

        QTest::keyClick(trainWindow, Qt::Key_Left);
        QCOMPARE(currentQuestionIndex(), 1);
    }

    // Escape and Ctrl+W close the window as its close button does: hidden, the
    // run ended with the result of the question on screen fixed.
    void closingKeys_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        // Key and modifiers travel as plain ints and are cast back to their Qt types when the key
        // is sent.
        QTest::newRow("Escape") << int(Qt::Key_Escape) << int(Qt::NoModifier);
        QTest::newRow("Ctrl+W") << int(Qt::Key_W) << int(Qt::ControlModifier);
    }
    void closingKeys() {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        const QuestionList list = regularQuestions(2);
        practice(list);
        trainWindow->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(trainWindow));
        {
            StdoutCapture quiet;
            // Space reveals the answer and Y grades it as known; the closing key then has to keep
            // that grade.
            QTest::keyClick(trainWindow, Qt::Key_Space);
            QTest::keyClick(trainWindow, Qt::Key_Y);
            QTest::keyClick(trainWindow, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        }
        QVERIFY(!trainWindow->isVisible());
        QVERIFY(!practiceRun.active());
        // The outcome is read after the run has ended: closing makes the run inactive but does not
        // erase its results.
        QCOMPARE(practiceRun.outcome(0), Outcome::KnewIt);
        // Opened again, it practises as before.
        practice(list);
        QVERIFY(trainWindow->isVisible());
        QVERIFY(practiceRun.active());
    }

    // The title names what is practised.
    void titleNamesTheFileOrFolder_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("title");
        QTest::newRow("file") << "capitals.krel"
                              << QString::fromUtf8("Practice \u2013 capitals.krel");
        QTest::newRow("folder") << "memorybase" << QString::fromUtf8("Practice \u2013 memorybase");
        // The replacement character U+FFFD is already in the name handed over; the title must
        // carry it through unchanged.
        QTest::newRow("not UTF-8 on disk") << QString::fromUtf8("caf\ufffd.krel")
                                           << QString::fromUtf8("Practice \u2013 caf\ufffd.krel");
        // Without a name the dash goes too, leaving the bare title that builtHidden expects.
        QTest::newRow("nothing") << ""
                                 << "Practice";
    }
    void titleNamesTheFileOrFolder() {
        QFETCH(QString, name);
        QFETCH(QString, title);
        setPracticeName(name);
        QCOMPARE(trainWindow->windowTitle(), title);
        // The name stays on the shared window until it is set again, and cleanup() does not reset
        // it.
        setPracticeName("");
    }

    // A key stands for its button only while the button shows; otherwise the key
    // belongs to the focused widget, so Space presses a focused "Next".
    void shortcutsFollowTheirButtons() {
        const QuestionList list = regularQuestions(3);
        practice(list);
        trainWindow->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(trainWindow));
        const std::pair<QShortcut*, QToolButton*> pairs[] = {
            {prevShortcut, btnPrev},
            {triggerAnswerShortcut, btnTriggerAnswer},
            {nextShortcut, btnNext}};
        // Reads shortcuts and buttons afresh on each call. It is asked after every change, so a
        // pair out of step fails at the step that caused it.
        const auto followed = [&] {
            for (const auto& [shortcut, button] : pairs) {
                if (shortcut->isEnabled() != button->isVisible()) {
                    return false;
                }
            }
            return true;
        };
        StdoutCapture quiet;
        QVERIFY(followed());
        btnTriggerAnswer->click();
        QVERIFY(followed());
        // Graded, the answer leaves Space to the focused button.
        QTest::keyClick(trainWindow, Qt::Key_Y);
        btnNext->setFocus();
        // With "Show answer" hidden, its shortcut is disabled and Space arrives at the focused
        // button. A shortcut still enabled would take the key first, and the index would stay 0.
        QTest::keyClick(btnNext, Qt::Key_Space);
        QCOMPARE(currentQuestionIndex(), 1);
        QVERIFY(followed());
        // This reaches index 2, the last question, where "Next" hides and its shortcut must go off
        // with it.
        btnNext->click();
        QVERIFY(followed());
        // The empty state hides all three buttons, so all three shortcuts have to be disabled.
        letGo();
        QVERIFY(followed());
    }

    // The window lets go of its questions on every load of the main window, and
    // after a good one it says that the file is back.
    void reloadedFileIsAnnounced() {
        const QuestionList list = regularQuestions(2);
        practice(list);
        // The notice may replace only the empty-state message, never a question being practised.
        noticeQuestionFileReloaded(); // questions held: nothing changes
        QCOMPARE(lQuestionText->text(), QString("Question 1"));
        letGo();
        QCOMPARE(lQuestionText->text(), QString(noQuestionsText));
        // The label passes from the "no questions" text to the "reloaded" text with the buttons
        // still hidden, since the window holds no questions until the next practice.
        noticeQuestionFileReloaded();
        QCOMPARE(lQuestionText->text(), QString(reloadedText));
        QVERIFY(lQuestionText->isVisible());
        QVERIFY(!btnPrev->isVisible() && !btnTriggerAnswer->isVisible() && !btnNext->isVisible());
        practice(list);
        QCOMPARE(lQuestionText->text(), QString("Question 1"));
    }

    // The lists keep their white background from the style sheet; on a dark
    // palette their text must still be dark, also in group lists made later.
    void listsReadableOnADarkPalette() {
        // The palette belongs to the whole application, so it is saved here and put back for the
        // tests that follow.
        const QPalette saved = QApplication::palette();
        QPalette dark = saved;
        dark.setColor(QPalette::Text, QColor(230, 230, 230));
        dark.setColor(QPalette::WindowText, QColor(230, 230, 230));
        dark.setColor(QPalette::Base, QColor(30, 30, 30));
        dark.setColor(QPalette::Window, QColor(40, 40, 40));
        QApplication::setPalette(dark);
        auto group =
            makeGroupQuestion("Sort", {{"A", {"a"}}, {"B", {"b"}}, {"C", {"c"}}, {"D", {"d"}}});
        {
            StdoutCapture quiet;
            // Set only after the palette has changed, so that any group list created for this
            // question starts out under the dark palette.
            setQuestions({group.get()});
        }
        std::vector<QListView*> lists{multiChoiceList, orderList, groupItemList};
        for (GroupView* view : groupViews) {
            lists.push_back(&view->itemList);
        }
        for (QListView* list : lists) {
            // QColor lightness runs from 0 to 255. The dark palette's text colour (230, 230, 230)
            // has lightness 230 and would fail if a list inherited it; black has 0.
            QVERIFY(list->palette().color(QPalette::Text).lightness() < 100);
            QVERIFY(list->palette().color(QPalette::WindowText).lightness() < 100);
        }
        QApplication::setPalette(saved);
    }

    // Under AddressSanitizer any touch of a freed question fails this test.
    void questionsFreedAfterLettingGo() {
        // release() hands ownership to the test, which can then free each question at an exact
        // moment, between letting go and pressing the keys.
        auto* regular = makeMultiQuestion("Regular?", Regular, {{"a"}}).release();
        auto* choice = makeMultiQuestion("Choice?", MultiChoice, {{"a", true}, {"b"}}).release();
        auto* order = makeMultiQuestion("Order?", Order, {{"1"}, {"2"}, {"3"}}).release();
        auto* group = makeGroupQuestion("Group?", {{"A", {"a"}}, {"B", {"b"}}}).release();
        trainWindow->show();
        trainWindow->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(trainWindow));
        {
            StdoutCapture quiet;
            // The group question stands last so that the three clicks, from index 0 to index 3,
            // pass through every kind and stop on it.
            setQuestions({regular, choice, order, group});
            btnNext->click();
            btnNext->click();
            btnNext->click(); // each kind set up once, the group question left unjudged
        }

        // A load: the window lets go, then the main window frees the questions.
        letGo();
        // The order is the contract being tested: the window drops its pointers first, and only
        // then are the questions freed. The other way round, it would still hold pointers to freed
        // memory.
        ParseInfo old{{regular, choice, order, group}, 0};
        deleteQuestions(old);
        // Pressing everything after the questions are gone runs any handler that still refers to
        // one of them.
        pressEverything();
        QVERIFY(showsEmptyState());
        QCOMPARE(itemsInUse(), size_t(0));

        // Another file, practised and judged, then a file that failed to load.
        auto other = makeMultiQuestion("Other?", Order, {{"x"}, {"y"}}).release();
        auto more = makeGroupQuestion("More?", {{"G", {"g"}}}).release();
        {
            StdoutCapture quiet;
            setQuestions({other, more});
        }
        // Step by step from index 0: "Previous" does nothing, "Show answer" judges, "Next" goes to
        // 1, Left returns to 0, Space acts there and Right ends on 1.
        pressEverything(); // ends on the group question, set up afresh by "Next"
        QCOMPARE(currentQuestionIndex(), 1);
        QCOMPARE(lQuestionText->text(), QString("More?"));
        QVERIFY(btnTriggerAnswer->isVisible());
        letGo();
        // No ParseInfo holds these two, so they are deleted directly, again only after letGo().
        delete other;
        delete more;
        pressEverything();
        QVERIFY(showsEmptyState());

        // Letting go when nothing is held must change nothing, so the empty state has to survive a
        // second call.
        letGo(); // "Practice" with the empty list of the failed load
        pressEverything();
        QVERIFY(showsEmptyState());
    }
};

// QTEST_MAIN supplies main() and the application object the widgets need. The moc file is included
// after it because a class with Q_OBJECT defined in a .cpp file needs its generated code in the
// same translation unit.
QTEST_MAIN(TrainWindowTest)
#include "trainWindow_test.moc"
