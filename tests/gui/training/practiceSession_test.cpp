// The practice session from the keyboard: the keys of every kind, the hint line,
// the right answer after judging, progress, score, summary and re-drill.

#include <QStyle>
#include <QStyleOptionViewItem>
#include <QtTest>
#include <algorithm>
#include <functional>

#include "trainTestSupport.h"

using Marks = std::vector<int>;

// The moment the window reads, set by the test.
static UnixMs testNow = 0;
static UnixMs testClock() {
    return testNow;
}

// What the window's run tells its observers, one line per call.
class RunLog : public RunObserver {
  public:
    QStringList lines;
    void runStarted(const Run& run) override {
        lines << QString("started %1").arg(run.questions().size());
    }
    void resultFixed(const Run&, const FixedResult& r) override {
        lines << QString("fixed %1 %2 grade %3 at %4 took %5")
                     .arg(r.index)
                     .arg(QString::fromStdString(r.question->QuestionText))
                     .arg(r.grade)
                     .arg(r.answeredAt)
                     .arg(r.durationMs);
    }
    void resultUndone(const Run&, const FixedResult& r, UnixMs at) override {
        lines << QString("undone %1 %2 at %3")
                     .arg(r.index)
                     .arg(QString::fromStdString(r.question->QuestionText))
                     .arg(at);
    }
    void runEnded(const Run&) override { lines << "ended"; }
};

class PracticeSessionTest : public QObject {
    Q_OBJECT

    KeptQuestions kept;
    static void practise(std::vector<Question*> questions) {
        StdoutCapture quiet;
        setQuestions(std::move(questions));
    }
    static void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        StdoutCapture quiet;
        QTest::keyClick(trainWindow, Qt::Key(key), modifiers);
    }
    static void click(QToolButton* button) {
        StdoutCapture quiet;
        QTest::mouseClick(button, Qt::LeftButton);
    }
    static QString text(const char* utf8) { return QString::fromUtf8(utf8); }

  private slots:
    void initTestCase() {
        ensureTrainWindow();
        trainWindow->show();
        trainWindow->resize(800, 600);
        trainWindow->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(trainWindow));
    }

    void cleanup() {
        practise({});
        kept.clear();
    }

    void multipleChoiceKeysAndClicks() {
        auto* choice =
            kept.keep(makeMultiQuestion("Primes?", MultiChoice, {{"2", true}, {"4"}, {"5", true}}));
        auto* next = kept.keep(makeMultiQuestion("Next?", Regular, {{"yes"}}));
        practise({choice, next});
        QCOMPARE(practiceKeys->text(), text("1–9 tick · Space show answer · ← → previous/next"));
        key(Qt::Key_1);
        key(Qt::Key_3);
        key(Qt::Key_2);
        key(Qt::Key_2);
        key(Qt::Key_9); // no row 9: nothing
        QCOMPARE(rowCheckStates(multiChoiceModel),
                 (std::vector<int>{Qt::Checked, Qt::Unchecked, Qt::Checked}));

        // A click on the text toggles the row; a click on its box toggles it once.
        const QRect row = multiChoiceList->visualRect(multiChoiceModel->index(1, 0));
        QTest::mouseClick(multiChoiceList->viewport(), Qt::LeftButton, {},
                          QPoint(row.right() - 5, row.center().y()));
        QCOMPARE(multiChoiceModel->item(1)->checkState(), Qt::Checked);
        QStyleOptionViewItem option;
        option.initFrom(multiChoiceList);
        option.rect = row;
        option.features |= QStyleOptionViewItem::HasCheckIndicator;
        const QRect box = multiChoiceList->style()->subElementRect(
            QStyle::SE_ItemViewItemCheckIndicator, &option, multiChoiceList);
        QTest::mouseClick(multiChoiceList->viewport(), Qt::LeftButton, {}, box.center());
        QCOMPARE(multiChoiceModel->item(1)->checkState(), Qt::Unchecked);

        key(Qt::Key_Return); // judges
        QVERIFY(!btnTriggerAnswer->isVisible());
        QCOMPARE(rowMarks(multiChoiceModel), (Marks{Correct, Correct, Correct}));
        key(Qt::Key_Enter); // keypad Enter goes on
        QCOMPARE(currentQuestionIndex(), 1);
    }

    void orderKeysMoveTheCursorAndSwap() {
        auto* order = kept.keep(makeMultiQuestion("Count", Order, {{"one"}, {"two"}, {"three"}}));
        practise({order});
        QCOMPARE(practiceKeys->text(), QString::fromUtf8(orderKeysText));
        const QStringList shuffled = rowTexts(orderModel);
        key(Qt::Key_Down); // the cursor appears on the first row
        QCOMPARE(keyList, orderList);
        QCOMPARE(orderList->currentIndex().row(), 0);
        key(Qt::Key_Down);
        key(Qt::Key_Down);
        key(Qt::Key_Down); // stays on the last row
        QCOMPARE(orderList->currentIndex().row(), 2);
        key(Qt::Key_Up, Qt::AltModifier); // the element goes up, the cursor with it
        QCOMPARE(rowTexts(orderModel), (QStringList{shuffled[0], shuffled[2], shuffled[1]}));
        QCOMPARE(orderList->currentIndex().row(), 1);
        key(Qt::Key_Up);
        key(Qt::Key_Up, Qt::AltModifier); // nothing above the first row
        QCOMPARE(rowTexts(orderModel), (QStringList{shuffled[0], shuffled[2], shuffled[1]}));

        // Judged, then moved: texts move, colours stay.
        key(Qt::Key_Space);
        const Marks marks = rowMarks(orderModel);
        key(Qt::Key_Down, Qt::AltModifier);
        QCOMPARE(rowTexts(orderModel), (QStringList{shuffled[2], shuffled[0], shuffled[1]}));
        QCOMPARE(rowMarks(orderModel), marks);
    }

    void groupKeysMoveThroughThePool() {
        auto* group = kept.keep(makeGroupQuestion("Sort", {{"A", {"a1", "a2"}}, {"B", {"b1"}}}));
        practise({group});
        QCOMPARE(practiceKeys->text(), QString::fromUtf8(groupKeysText));
        const size_t inUse = itemsInUse();
        key(Qt::Key_1); // the first unsorted element into group 1
        QCOMPARE(rowTexts(&groupViews[0]->itemModel), (QStringList{"a1"}));
        key(Qt::Key_Down);
        key(Qt::Key_2); // the cursor went on to a2 when a1 left; Down took it to b1
        QCOMPARE(rowTexts(groupItemModel), (QStringList{"a2"}));
        QCOMPARE(rowTexts(&groupViews[1]->itemModel), (QStringList{"b1"}));
        key(Qt::Key_Tab); // on to the first group list that holds an element
        QCOMPARE(keyList, &groupViews[0]->itemList);
        key(Qt::Key_0); // a1 back to the unsorted list, at its end
        QCOMPARE(rowTexts(groupItemModel), (QStringList{"a2", "a1"}));
        QCOMPARE(groupViews[0]->itemModel.rowCount(), 0);
        key(Qt::Key_Tab);
        QCOMPARE(keyList, &groupViews[1]->itemList);
        key(Qt::Key_Tab);
        QCOMPARE(keyList, groupItemList);
        key(Qt::Key_9); // no group 9: nothing
        key(Qt::Key_1);
        key(Qt::Key_1);
        QCOMPARE(rowTexts(&groupViews[0]->itemModel), (QStringList{"a2", "a1"}));
        QCOMPARE(itemsInUse(), inUse);
        key(Qt::Key_Space);
        QCOMPARE(rowMarks(&groupViews[0]->itemModel), (Marks{Correct, Correct}));
    }

    void plainAnswerGradedByTheUser() {
        auto* first = kept.keep(makeMultiQuestion("Capital of France?", Regular, {{"Paris"}}));
        auto* second = kept.keep(makeMultiQuestion("Capital of Spain?", Regular, {{"Madrid"}}));
        practise({first, second});
        QCOMPARE(practiceKeys->text(), QString::fromUtf8(regularKeysText));
        key(Qt::Key_Y); // nothing to grade before the answer shows
        QCOMPARE(practiceRun.shownOutcome(), Outcome::NotJudged);
        key(Qt::Key_Return);
        QVERIFY(answerText->isVisible() && selfGrade->isVisible());
        QVERIFY(!practiceSolution->isVisible());
        key(Qt::Key_Y);
        QCOMPARE(practiceRun.shownOutcome(), Outcome::KnewIt);
        QVERIFY(btnKnewIt->isChecked() && !btnDidntKnow->isChecked());
        key(Qt::Key_N); // the later answer replaces the earlier one
        QCOMPARE(practiceRun.shownOutcome(), Outcome::DidNotKnow);
        QVERIFY(btnDidntKnow->isChecked() && !btnKnewIt->isChecked());
        QVERIFY(!practiceRun.isFixed(0));
        QCOMPARE(currentQuestionIndex(), 0); // grading stays on the question
        key(Qt::Key_Return);
        QCOMPARE(currentQuestionIndex(), 1);
        QCOMPARE(practiceRun.outcome(0), Outcome::DidNotKnow); // fixed on leaving
        QVERIFY(!selfGrade->isVisible());
        // Back again: the fixed grade shows with the answer and takes no other.
        key(Qt::Key_Left);
        QVERIFY(!btnDidntKnow->isChecked());
        key(Qt::Key_Space);
        QVERIFY(btnDidntKnow->isChecked() && !btnKnewIt->isChecked());
        QVERIFY(!btnKnewIt->isEnabled() && !btnDidntKnow->isEnabled());
        key(Qt::Key_Y);
        QVERIFY(btnDidntKnow->isChecked() && !btnKnewIt->isChecked());
        key(Qt::Key_Right);
        QCOMPARE(practiceRun.outcome(0), Outcome::DidNotKnow);
    }

    // After "Show answer" of a plain question the keys grade by habit: Space,
    // Enter and 3 mean "I knew it", Enter going on as well; 1 means "I didn't";
    // Y and N stay. Space and Enter keep a grade already given.
    void gradingByHabit_data() {
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<int>("fixed");
        QTest::addColumn<int>("position");
        const int knew = int(Outcome::KnewIt);
        const int didnt = int(Outcome::DidNotKnow);
        QTest::newRow("Space") << QList<int>{Qt::Key_Space} << knew << 0;
        QTest::newRow("Space twice") << QList<int>{Qt::Key_Space, Qt::Key_Space} << knew << 0;
        QTest::newRow("Enter") << QList<int>{Qt::Key_Return} << knew << 1;
        QTest::newRow("keypad Enter") << QList<int>{Qt::Key_Enter} << knew << 1;
        QTest::newRow("3") << QList<int>{Qt::Key_3} << knew << 0;
        QTest::newRow("1") << QList<int>{Qt::Key_1} << didnt << 0;
        QTest::newRow("Y") << QList<int>{Qt::Key_Y} << knew << 0;
        QTest::newRow("N then Enter") << QList<int>{Qt::Key_N, Qt::Key_Return} << didnt << 1;
        QTest::newRow("1 then Space") << QList<int>{Qt::Key_1, Qt::Key_Space} << didnt << 0;
        QTest::newRow("1 then 3 mends the slip") << QList<int>{Qt::Key_1, Qt::Key_3} << knew << 0;
    }

    void gradingByHabit() {
        QFETCH(QList<int>, keys);
        QFETCH(int, fixed);
        QFETCH(int, position);
        auto* first = kept.keep(makeMultiQuestion("First?", Regular, {{"a"}}));
        auto* second = kept.keep(makeMultiQuestion("Second?", Regular, {{"b"}}));
        practise({first, second});
        key(Qt::Key_Space); // shows the answer
        QVERIFY(selfGrade->isVisible());
        QCOMPARE(practiceRun.shownOutcome(), Outcome::NotJudged);
        for (int k : keys) {
            key(k);
        }
        QCOMPARE(currentQuestionIndex(), position);
        if (position == 0) {
            key(Qt::Key_Right);
        }
        QCOMPARE(int(practiceRun.outcome(0)), fixed);
        QVERIFY(!practiceRun.isFixed(1));
    }

    // Each grade button has what it would give above it while the grade is
    // open; a question graded before says why its buttons take no other.
    void intervalsAndTheGradeGivenBefore() {
        const auto savedDays = nextReviewDays;
        nextReviewDays = [](const Question&, int grade, int64_t) -> std::optional<int32_t> {
            return grade == 3 ? 4 : 1;
        };
        auto* first = kept.keep(makeMultiQuestion("First?", Regular, {{"a"}}));
        auto* second = kept.keep(makeMultiQuestion("Second?", Regular, {{"b"}}));
        practise({first, second});
        QVERIFY(!intervalKnew->isVisible() && !intervalDidnt->isVisible());
        key(Qt::Key_Space);
        QVERIFY(intervalKnew->isVisible() && intervalDidnt->isVisible());
        QCOMPARE(intervalKnew->objectName(), QString("practiceIntervalKnew"));
        QCOMPARE(intervalDidnt->objectName(), QString("practiceIntervalDidnt"));
        QCOMPARE(intervalKnew->text(), QString("in 4 days"));
        QCOMPARE(intervalDidnt->text(), QString("in 1 day"));
        QCOMPARE(btnKnewIt->text(), QString("I knew it"));
        QCOMPARE(btnDidntKnow->text(), QString("I didn't"));
        for (auto [label, button] :
             {std::pair{intervalKnew, btnKnewIt}, std::pair{intervalDidnt, btnDidntKnow}}) {
            const QRect over(label->mapTo(trainWindow, QPoint()), label->size());
            const QRect under(button->mapTo(trainWindow, QPoint()), button->size());
            QVERIFY(over.bottom() <= under.top());
            QVERIFY(over.left() < under.right() && under.left() < over.right());
        }
        QVERIFY(!practiceGraded->isVisible());
        key(Qt::Key_Y);
        QVERIFY(intervalKnew->isVisible());
        QCOMPARE(practiceNext->text(), QString("Next review in 4 days"));
        key(Qt::Key_Return);
        QVERIFY(!intervalKnew->isVisible() && !practiceGraded->isVisible());

        // Back to the graded one: its buttons are disabled, and say why.
        key(Qt::Key_Left);
        key(Qt::Key_Space);
        QVERIFY(!btnKnewIt->isEnabled() && !btnDidntKnow->isEnabled());
        QVERIFY(!intervalKnew->isVisible() && !intervalDidnt->isVisible());
        QVERIFY(practiceGraded->isVisible());
        QCOMPARE(practiceGraded->objectName(), QString("practiceGraded"));
        QCOMPARE(practiceGraded->text(),
                 QString("Graded: I knew it. The first result of a run counts."));

        // Nothing kept, nothing to tell.
        nextReviewDays = nullptr;
        key(Qt::Key_Right);
        key(Qt::Key_Space);
        QVERIFY(selfGrade->isVisible());
        QVERIFY(!intervalKnew->isVisible() && !intervalDidnt->isVisible());
        QVERIFY(!practiceGraded->isVisible());
        nextReviewDays = savedDays;
    }

    // Ctrl+Z clears a grade not yet fixed, then takes back fixed results, the
    // newest first, as far as the run's start; from the summary the run goes on.
    void undoTakesBackResults() {
        auto* choice = kept.keep(makeMultiQuestion("Tick?", MultiChoice, {{"a", true}}));
        auto* plain = kept.keep(makeMultiQuestion("Plain?", Regular, {{"p"}}));
        RunLog log;
        practiceRun.addObserver(&log);
        practiceClock = testClock;
        testNow = 1000;
        practise({choice, plain});
        const auto undo = [] { key(Qt::Key_Z, Qt::ControlModifier); };
        undo(); // nothing yet
        key(Qt::Key_1);
        testNow = 1500;
        key(Qt::Key_Space); // judged right, not yet fixed
        QCOMPARE(rowMarks(multiChoiceModel), (Marks{Correct}));
        undo(); // the judgement goes: the question is shown afresh, to judge again
        QCOMPARE(currentQuestionIndex(), 0);
        QVERIFY(btnTriggerAnswer->isVisible());
        QCOMPARE(rowMarks(multiChoiceModel), (Marks{NotJudged}));
        QCOMPARE(practiceRun.shownOutcome(), Outcome::NotJudged);
        testNow = 1800;
        key(Qt::Key_Space); // unticked: wrong
        key(Qt::Key_Return);
        testNow = 2000;
        key(Qt::Key_Space);
        key(Qt::Key_Y);
        undo(); // the open grade is cleared, the answer stays shown
        QVERIFY(selfGrade->isVisible() && !btnKnewIt->isChecked());
        QCOMPARE(practiceRun.shownOutcome(), Outcome::NotJudged);
        testNow = 2500;
        key(Qt::Key_1);
        key(Qt::Key_Return); // on the last: Finish
        QVERIFY(practiceSummary->isVisible());
        QCOMPARE(summaryScore->text(), QString("Finished: 0 of 2 right"));

        testNow = 3000;
        undo(); // from the summary: back to the last question, and the run goes on
        QVERIFY(!practiceSummary->isVisible());
        QCOMPARE(currentQuestionIndex(), 1);
        QCOMPARE(practiceProgress->text(), QString("Question 2 of 2"));
        QVERIFY(btnTriggerAnswer->isVisible() && lQuestionText->text() == QString("Plain?"));
        QVERIFY(practiceRun.active());
        testNow = 3100;
        undo();
        QCOMPARE(currentQuestionIndex(), 0);
        QVERIFY(btnTriggerAnswer->isVisible());
        undo(); // as far as the run's start
        QCOMPARE(currentQuestionIndex(), 0);
        key(Qt::Key_1);
        testNow = 3500;
        key(Qt::Key_Space);
        key(Qt::Key_Return);
        testNow = 4000;
        key(Qt::Key_Space);
        key(Qt::Key_Return); // I knew it, and Finish
        QCOMPARE(summaryScore->text(), QString("Finished: 2 of 2 right"));
        practiceRun.removeObserver(&log);
        practiceClock = unixMsNow;
        QCOMPARE(log.lines,
                 (QStringList{"started 2", "fixed 0 Tick? grade 1 at 1800 took 800",
                              "fixed 1 Plain? grade 1 at 2500 took 700", "ended", "started 2",
                              "undone 1 Plain? at 3000", "undone 0 Tick? at 3100",
                              "fixed 0 Tick? grade 3 at 3500 took 400",
                              "fixed 1 Plain? grade 3 at 4000 took 500", "ended"}));
    }

    // Every key is enabled exactly while what it acts on shows.
    void keysInertWhileTheirElementIsHidden() {
        auto* regular = kept.keep(makeMultiQuestion("Plain?", Regular, {{"a"}}));
        auto* choice = kept.keep(makeMultiQuestion("Tick?", MultiChoice, {{"a", true}}));
        auto* order = kept.keep(makeMultiQuestion("Order?", Order, {{"a"}, {"b"}}));
        auto* group = kept.keep(makeGroupQuestion("Sort", {{"A", {"a"}}}));
        const auto enabled = [] {
            QString keys;
            for (int digit = 0; digit <= 9; digit += 9) {
                keys += digitShortcuts[digit]->isEnabled() ? QString::number(digit) : "-";
            }
            keys += upShortcut->isEnabled() ? "U" : "-";
            keys += altUpShortcut->isEnabled() ? "A" : "-";
            keys += tabShortcut->isEnabled() ? "T" : "-";
            keys += knewItShortcut->isEnabled() ? "Y" : "-";
            keys += enterShortcut->isEnabled() ? "E" : "-";
            return keys;
        };
        practise({regular, choice, order, group});
        QCOMPARE(enabled(), QString("------E"));
        // The keys of other kinds change nothing here.
        for (int k :
             {Qt::Key_1, Qt::Key_0, Qt::Key_Up, Qt::Key_Down, Qt::Key_Tab, Qt::Key_Y, Qt::Key_N}) {
            key(k);
        }
        key(Qt::Key_Up, Qt::AltModifier);
        QCOMPARE(practiceRun.shownOutcome(), Outcome::NotJudged);
        QVERIFY(!answerText->isVisible());
        key(Qt::Key_Space);
        QCOMPARE(enabled(), QString("-----YE"));
        key(Qt::Key_Right);
        QCOMPARE(enabled(), QString("-9----E"));
        key(Qt::Key_Right);
        QCOMPARE(enabled(), QString("--UA--E"));
        key(Qt::Key_Right);
        QCOMPARE(enabled(), QString("09U-T-E"));
        key(Qt::Key_Space); // judged, on the last question: Finish takes Enter
        QCOMPARE(enabled(), QString("09U-T-E"));
        key(Qt::Key_Return);
        QVERIFY(practiceSummary->isVisible());
        QCOMPARE(enabled(), QString("------E")); // Enter goes on to the next run
        practise({});
        QCOMPARE(enabled(), QString("-------"));
        QVERIFY(!practiceKeys->isVisible() && !practiceProgress->isVisible());
    }

    void rightAnswerAfterJudging_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("solution");
        QTest::newRow("order") << 0 << "Correct order: Mercury, Venus, Earth";
        QTest::newRow("groups") << 1 << "Birds: owl, ōpōtiki\nCats: lynx";
        QTest::newRow("multiple choice") << 2 << "Correct: 2, 5";
        QTest::newRow("multiple choice, none right") << 3 << "Correct: none";
    }
    void rightAnswerAfterJudging() {
        QFETCH(int, kind);
        QFETCH(QString, solution);
        Question* question = nullptr;
        switch (kind) {
        case 0:
            question = kept.keep(
                makeMultiQuestion("Planets?", Order, {{"Mercury"}, {"Venus"}, {"Earth"}}));
            break;
        case 1:
            question = kept.keep(
                makeGroupQuestion("Sort", {{"Birds", {"owl", "ōpōtiki"}}, {"Cats", {"lynx"}}}));
            break;
        case 2:
            question = kept.keep(
                makeMultiQuestion("Primes?", MultiChoice, {{"2", true}, {"4"}, {"5", true}}));
            break;
        default:
            question = kept.keep(makeMultiQuestion("Primes?", MultiChoice, {{"4"}, {"6"}}));
        }
        practise({question});
        QVERIFY(!practiceSolution->isVisible());
        key(Qt::Key_Space);
        QVERIFY(practiceSolution->isVisible());
        QCOMPARE(practiceSolution->text(), solution);
        QCOMPARE(practiceSolution->objectName(), QString("practiceSolution"));
    }

    // A red row says what would have been right there; a green one says nothing,
    // and a reused item brings no hint along.
    void redRowsHint() {
        auto* order =
            kept.keep(makeMultiQuestion("Planets?", Order, {{"Mercury"}, {"Venus"}, {"Earth"}}));
        auto* group =
            kept.keep(makeGroupQuestion("Sort", {{"Birds", {"owl"}}, {"Cats", {"lynx"}}}));
        auto* choice = kept.keep(makeMultiQuestion("Primes?", MultiChoice, {{"2", true}, {"4"}}));
        practise({order, group, choice});
        const QStringList fileOrder{"Mercury", "Venus", "Earth"};
        key(Qt::Key_Space);
        for (int i = 0; i < 3; ++i) {
            const QStandardItem* item = orderModel->item(i);
            const bool red = item->data(resultMarkRole).toInt() == Incorrect;
            QCOMPARE(item->toolTip(), red ? fileOrder[i] : QString());
        }

        key(Qt::Key_Right);
        QCOMPARE(orderModel->rowCount(), 0);
        for (const QStandardItem* item : {groupItemModel->item(0), groupItemModel->item(1)}) {
            QVERIFY(item->toolTip().isEmpty());
        }
        key(Qt::Key_2); // owl into Cats; lynx stays unsorted
        key(Qt::Key_Space);
        QCOMPARE(groupViews[1]->itemModel.item(0)->toolTip(), QString("Birds"));
        QCOMPARE(groupItemModel->item(0)->toolTip(), QString("Cats"));

        key(Qt::Key_Right);
        key(Qt::Key_2); // 4 ticked, 2 not
        key(Qt::Key_Space);
        QCOMPARE(multiChoiceModel->item(0)->toolTip(), QString(tickHint));
        QCOMPARE(multiChoiceModel->item(1)->toolTip(), QString(noTickHint));
    }

    void progressScoreSummaryAndRedrill() {
        auto* choice = kept.keep(makeMultiQuestion("Primes?", MultiChoice, {{"2", true}, {"4"}}));
        auto* order = kept.keep(makeMultiQuestion("Order?", Order, {{"a"}, {"a"}}));
        auto* group = kept.keep(makeGroupQuestion("Sort?", {{"A", {"x"}}}));
        auto* plain = kept.keep(makeMultiQuestion("Plain?", Regular, {{"p"}}));
        practise({choice, order, group, plain});
        QCOMPARE(practiceProgress->text(), QString("Question 1 of 4"));
        QVERIFY(practiceProgress->isVisible());
        key(Qt::Key_1);
        key(Qt::Key_Return); // right
        key(Qt::Key_Return);
        QCOMPARE(practiceProgress->text(), QString("Question 2 of 4"));
        key(Qt::Key_Return); // twins: always right
        key(Qt::Key_Return);
        key(Qt::Key_Return); // nothing sorted: wrong
        key(Qt::Key_Return);
        QCOMPARE(practiceProgress->text(), QString("Question 4 of 4"));
        QVERIFY(!btnFinish->isVisible());
        key(Qt::Key_Return); // shown, not graded: not missed, but judged enough to finish
        QVERIFY(btnFinish->isVisible() && !btnNext->isVisible());
        QCOMPARE(practiceRun.rightCount(), size_t(2));

        key(Qt::Key_Right); // Finish
        QVERIFY(practiceSummary->isVisible());
        QVERIFY(!lQuestionText->isVisible() && !practiceProgress->isVisible());
        QCOMPARE(summaryScore->text(), QString("Finished: 2 of 4 right"));
        QCOMPARE(summaryMissed->text(), QString("Sort?"));
        QVERIFY(summaryNotGraded->isVisible());
        QCOMPARE(summaryNotGraded->text(), QString("Not graded: 1 question"));
        QVERIFY(!summaryRightInTheEnd->isVisible());
        QVERIFY(btnPractiseMissed->isVisible());
        QCOMPARE(btnPractiseMissed->text(), QString("Practise the 1 missed again"));
        QVERIFY(btnStartOver->isVisible() && btnPrev->isVisible());
        QVERIFY(!btnNext->isVisible() && !btnFinish->isVisible() && !btnTriggerAnswer->isVisible());

        // Back to the questions of the finished run: shown afresh and judged with
        // their colours, but the score is the one the summary gave.
        key(Qt::Key_Left);
        QVERIFY(!practiceSummary->isVisible());
        QCOMPARE(currentQuestionIndex(), 3);
        QCOMPARE(practiceProgress->text(), QString("Question 4 of 4"));
        QVERIFY(!btnFinish->isVisible()); // shown afresh, its answer not yet graded
        key(Qt::Key_Return);
        QVERIFY(!btnKnewIt->isEnabled()); // the run is over: nothing more to grade
        QVERIFY(btnFinish->isVisible());
        key(Qt::Key_Left);
        key(Qt::Key_1);
        key(Qt::Key_Return);
        QCOMPARE(rowMarks(&groupViews[0]->itemModel), (Marks{Correct}));
        key(Qt::Key_Return);
        key(Qt::Key_Return);
        key(Qt::Key_Return);
        QVERIFY(practiceSummary->isVisible());
        QCOMPARE(summaryScore->text(), QString("Finished: 2 of 4 right"));
        QCOMPARE(practiceRun.rightCount(), size_t(2));

        // Start over: a fresh count over the same questions.
        click(btnStartOver);
        QVERIFY(!practiceSummary->isVisible());
        QCOMPARE(practiceProgress->text(), QString("Question 1 of 4"));
        QCOMPARE(practiceRun.rightCount(), size_t(0));

        // The first right, two left unjudged, the plain one not known: only that
        // one is missed and drilled again; the two are not graded.
        key(Qt::Key_1);
        key(Qt::Key_Return);
        key(Qt::Key_Right);
        key(Qt::Key_Right);
        key(Qt::Key_Right);
        key(Qt::Key_Return);
        key(Qt::Key_1); // I didn't
        key(Qt::Key_Right);
        QCOMPARE(summaryScore->text(), QString("Finished: 1 of 4 right"));
        QCOMPARE(summaryNotGraded->text(), QString("Not graded: 2 questions"));
        click(btnPractiseMissed);
        QCOMPARE(trainQuestions, (std::vector<Question*>{plain}));
        QCOMPARE(practiceProgress->text(), QString("Question 1 of 1"));
        QCOMPARE(lQuestionText->text(), QString("Plain?"));
        QVERIFY(!btnPrev->isVisible());

        // All right this time: nothing to drill again, and the summary says so.
        key(Qt::Key_Return);
        key(Qt::Key_Y);
        key(Qt::Key_Return);
        QCOMPARE(summaryScore->text(), QString("Finished: 1 of 1 right"));
        QVERIFY(!btnPractiseMissed->isVisible() && !summaryMissed->isVisible());
        QVERIFY(!summaryNotGraded->isVisible());
    }

    // A result is fixed when its question is first left after judging; a later
    // visit is judged with its colours but counts for nothing.
    void aLaterVisitKeepsTheFixedResult_data() {
        QTest::addColumn<int>("kind");
        QTest::newRow("multiple choice") << 0;
        QTest::newRow("order") << 1;
        QTest::newRow("groups") << 2;
        QTest::newRow("plain") << 3;
    }
    void aLaterVisitKeepsTheFixedResult() {
        QFETCH(int, kind);
        Question* question = nullptr;
        // What makes the question right on the second visit, after a wrong first one.
        std::function<void()> answerRight;
        switch (kind) {
        case 0:
            question = kept.keep(makeMultiQuestion("Tick?", MultiChoice, {{"a", true}}));
            answerRight = [] { key(Qt::Key_1); };
            break;
        case 1:
            question = kept.keep(makeMultiQuestion("Order?", Order, {{"a"}, {"b"}}));
            answerRight = [] {
                if (orderModel->item(0)->text() != "a") {
                    swapOrderElements(orderModel, orderModel->index(0, 0), orderModel->index(1, 0));
                }
            };
            break;
        case 2:
            question = kept.keep(makeGroupQuestion("Sort?", {{"A", {"x"}}}));
            answerRight = [] { key(Qt::Key_1); };
            break;
        default:
            question = kept.keep(makeMultiQuestion("Plain?", Regular, {{"p"}}));
        }
        auto* other = kept.keep(makeMultiQuestion("Other?", Regular, {{"o"}}));
        practise({question, other});
        if (kind == 1 && orderModel->item(0)->text() == "a") {
            swapOrderElements(orderModel, orderModel->index(0, 0), orderModel->index(1, 0));
        }
        key(Qt::Key_Space); // wrong (a plain answer: "I didn't")
        if (kind == 3) {
            key(Qt::Key_N);
        }
        key(Qt::Key_Right);
        const Outcome first = kind == 3 ? Outcome::DidNotKnow : Outcome::Wrong;
        QCOMPARE(practiceRun.outcome(0), first);

        key(Qt::Key_Left);
        if (answerRight) {
            answerRight();
        }
        key(Qt::Key_Space);
        if (kind == 3) {
            key(Qt::Key_Y);
        } else {
            const QStandardItemModel* model = kind == 0   ? multiChoiceModel
                                              : kind == 1 ? orderModel
                                                          : &groupViews[0]->itemModel;
            QCOMPARE(rowMarks(model), Marks(size_t(model->rowCount()), Correct));
        }
        key(Qt::Key_Right);
        QCOMPARE(practiceRun.outcome(0), first);
        key(Qt::Key_Space);
        key(Qt::Key_Y);
        key(Qt::Key_Return);
        QCOMPARE(summaryScore->text(), QString("Finished: 1 of 2 right"));
    }

    // After judging, the first change of the answer (a tick, a swap, a move)
    // says that the colours show the answer as judged; the colours stay, and the
    // line goes with the next set-up. A change before judging says nothing.
    void changedAfterJudging_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("change"); // 0 by key, 1 by mouse or the model
        QTest::newRow("multiple choice, a digit") << 0 << 0;
        QTest::newRow("multiple choice, a click") << 0 << 1;
        QTest::newRow("order, Alt+Down") << 1 << 0;
        QTest::newRow("order, a swap") << 1 << 1;
        QTest::newRow("groups, a digit") << 2 << 0;
        QTest::newRow("groups, back with 0") << 2 << 1;
    }
    void changedAfterJudging() {
        QFETCH(int, kind);
        QFETCH(int, change);
        Question* question = nullptr;
        const QStandardItemModel* model = nullptr;
        std::function<void()> changeIt;
        switch (kind) {
        case 0:
            question = kept.keep(makeMultiQuestion("Tick?", MultiChoice, {{"a", true}, {"b"}}));
            model = multiChoiceModel;
            changeIt = change == 0 ? std::function<void()>([] { key(Qt::Key_2); }) : [] {
                const QRect row = multiChoiceList->visualRect(multiChoiceModel->index(1, 0));
                QTest::mouseClick(multiChoiceList->viewport(), Qt::LeftButton, {},
                                  QPoint(row.center().x(), row.center().y()));
            };
            break;
        case 1:
            question = kept.keep(makeMultiQuestion("Order?", Order, {{"a"}, {"b"}, {"c"}}));
            model = orderModel;
            changeIt = change == 0 ? std::function<void()>([] {
                key(Qt::Key_Up); // the cursor on the first row, from anywhere
                key(Qt::Key_Up);
                key(Qt::Key_Down, Qt::AltModifier);
            })
                                   : [] {
                                         swapOrderElements(orderModel, orderModel->index(0, 0),
                                                           orderModel->index(2, 0));
                                     };
            break;
        default:
            question = kept.keep(makeGroupQuestion("Sort?", {{"A", {"x"}}, {"B", {"y"}}}));
            model = groupItemModel;
            changeIt = change == 0 ? std::function<void()>([] { key(Qt::Key_2); }) : [] {
                key(Qt::Key_Tab); // to the first group's list, holding x
                key(Qt::Key_0);
            };
        }
        auto* other = kept.keep(makeMultiQuestion("Other?", Regular, {{"o"}}));
        practise({question, other});
        QCOMPARE(practiceChanged->objectName(), QString("practiceChanged"));
        QCOMPARE(practiceChanged->text(),
                 QString("Changed after judging: the colours show the answer as it was judged."));
        if (kind == 2) {
            key(Qt::Key_1); // x into A, before judging: nothing to say
        } else {
            changeIt();
        }
        QVERIFY(practiceChanged->isHidden());
        key(Qt::Key_Space);
        QVERIFY(practiceSolution->isVisible());
        QVERIFY(practiceChanged->isHidden());

        // The colours of every list, as judged.
        const auto marks = [] {
            std::vector<Marks> all{rowMarks(multiChoiceModel), rowMarks(orderModel),
                                   rowMarks(groupItemModel)};
            for (GroupView* view : groupViews) {
                all.push_back(rowMarks(&view->itemModel));
            }
            return all;
        };
        const std::vector<Marks> judged = marks();
        const QStringList textsBefore = rowTexts(model);
        changeIt();
        QVERIFY(practiceChanged->isVisible());
        // Below the solution.
        QVERIFY(practiceChanged->mapTo(questionBox, QPoint()).y() >
                practiceSolution->mapTo(questionBox, QPoint()).y());
        std::vector<Marks> after = marks();
        if (kind == 2) {
            // A moved element keeps its colour wherever it goes: the same marks, in other lists.
            std::vector<int> judgedAll, afterAll;
            for (const Marks& m : judged) {
                judgedAll.insert(judgedAll.end(), m.begin(), m.end());
            }
            for (const Marks& m : after) {
                afterAll.insert(afterAll.end(), m.begin(), m.end());
            }
            std::sort(judgedAll.begin(), judgedAll.end());
            std::sort(afterAll.begin(), afterAll.end());
            QCOMPARE(afterAll, judgedAll);
        } else {
            QCOMPARE(after, judged);
            QVERIFY(kind == 0 || rowTexts(model) != textsBefore);
        }

        // Gone with the next set-up, and not back on a fresh visit before judging.
        key(Qt::Key_Right);
        QVERIFY(practiceChanged->isHidden());
        key(Qt::Key_Left);
        QVERIFY(practiceChanged->isHidden());
        if (kind != 2) {
            changeIt();
            QVERIFY(practiceChanged->isHidden());
        }
    }

    // On the summary, Enter and Space go on to the next run, whichever button
    // holds the focus: never back to the last question.
    void summaryKeysStartTheNextRun_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("missedOne");
        QTest::newRow("Space, one missed") << int(Qt::Key_Space) << true;
        QTest::newRow("Enter, one missed") << int(Qt::Key_Return) << true;
        QTest::newRow("Space, none missed") << int(Qt::Key_Space) << false;
        QTest::newRow("keypad Enter, none missed") << int(Qt::Key_Enter) << false;
    }
    void summaryKeysStartTheNextRun() {
        QFETCH(int, key);
        QFETCH(bool, missedOne);
        auto* first = kept.keep(makeMultiQuestion("First?", Regular, {{"a"}}));
        auto* second = kept.keep(makeMultiQuestion("Second?", MultiChoice, {{"a"}}));
        practise({first, second});
        this->key(Qt::Key_Space);
        this->key(missedOne ? Qt::Key_N : Qt::Key_Y);
        this->key(Qt::Key_Return);
        this->key(Qt::Key_Space); // nothing ticked, nothing right: right
        this->key(Qt::Key_Return);
        QVERIFY(practiceSummary->isVisible());
        QVERIFY(btnPrev->isVisible());
        QCOMPARE(QApplication::focusWidget(), practiceSummary);

        // Even with "Previous" focused by hand, the key is the summary's.
        btnPrev->setFocus();
        {
            StdoutCapture quiet;
            QTest::keyClick(btnPrev, Qt::Key(key));
        }
        QVERIFY(!practiceSummary->isVisible());
        if (missedOne) {
            QCOMPARE(trainQuestions, (std::vector<Question*>{first}));
            QCOMPARE(practiceProgress->text(), QString("Question 1 of 1"));
        } else {
            QCOMPARE(trainQuestions, (std::vector<Question*>{first, second}));
            QCOMPARE(practiceProgress->text(), QString("Question 1 of 2"));
        }
        QCOMPARE(lQuestionText->text(), QString("First?"));
        QVERIFY(!answerText->isVisible());
    }

    // The window reads its clock at each step and ends the run when it closes,
    // fixing the result of the question on screen.
    void theRunHearsTheWindow() {
        auto* choice = kept.keep(makeMultiQuestion("Tick?", MultiChoice, {{"a"}}));
        auto* plain = kept.keep(makeMultiQuestion("Plain?", Regular, {{"p"}}));
        auto* group = kept.keep(makeGroupQuestion("Sort?", {{"A", {"x"}}}));
        RunLog log;
        practiceRun.addObserver(&log);
        practiceClock = testClock;
        testNow = 1000;
        practise({choice, plain, group});
        testNow = 1600;
        key(Qt::Key_Space);
        testNow = 2000;
        key(Qt::Key_Right);
        testNow = 2500;
        key(Qt::Key_Space);
        testNow = 3000;
        key(Qt::Key_Y);
        testNow = 3100;
        key(Qt::Key_N);
        testNow = 4000;
        trainWindow->close();
        practiceRun.removeObserver(&log);
        practiceClock = unixMsNow;
        QCOMPARE(log.lines, (QStringList{"started 3", "fixed 0 Tick? grade 3 at 1600 took 600",
                                         "fixed 1 Plain? grade 1 at 3100 took 1000", "ended"}));
        QVERIFY(!practiceRun.active());

        trainWindow->show();
        trainWindow->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(trainWindow));
    }

    // The digit of the group one past the last moves nothing, on a question of
    // three groups after one of two (under the sanitizers, a read past the end of
    // the lists fails here).
    void groupDigitPastTheLastGroup() {
        auto* two = kept.keep(makeGroupQuestion("Two", {{"A", {"a"}}, {"B", {"b"}}}));
        auto* three =
            kept.keep(makeGroupQuestion("Three", {{"X", {"x"}}, {"Y", {"y"}}, {"Z", {"z"}}}));
        practise({two, three});
        key(Qt::Key_3);
        QCOMPARE(rowTexts(groupItemModel), (QStringList{"a", "b"}));
        key(Qt::Key_Right);
        QCOMPARE(shownGroupLists().size(), size_t(4));
        key(Qt::Key_4);
        QCOMPARE(rowTexts(groupItemModel), (QStringList{"x", "y", "z"}));
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(groupViews[i]->itemModel.rowCount(), 0);
        }
        key(Qt::Key_3); // the last group itself takes it
        QCOMPARE(rowTexts(&groupViews[2]->itemModel), (QStringList{"x"}));
    }
};

QTEST_MAIN(PracticeSessionTest)
#include "practiceSession_test.moc"
