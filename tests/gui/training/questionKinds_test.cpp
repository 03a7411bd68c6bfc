// Set-up and judging of the four kinds of question, driven through the real widgets.

#include <QImage>
#include <QMimeData>
#include <QPainter>
#include <QStyleOptionViewItem>
#include <QtTest>
#include <algorithm>

#include "trainTestSupport.h"

using Marks = std::vector<int>;

// Drives the practice window through button clicks, page changes, list moves and hand-made drop
// events, and reads the results back from the shared global widgets and models. A typical test
// builds questions, hands them to the window through practise, arranges ticks or rows, presses the
// answer button and compares the marks of the rows. The window, the random engine and the group
// views outlive a single test, so expectations are written relative to their current state where
// earlier tests may have changed it. The questions belong to the fixture while the window works
// with plain pointers to them, so they must stay alive until the window has been given another
// list.
class QuestionKindsTest : public QObject {
    Q_OBJECT

    KeptQuestions kept;
    // The capture lasts until the end of this function, so it covers the loading of the questions
    // and nothing the test does later.
    void practise(std::vector<Question*> questions) {
        StdoutCapture quiet;
        setQuestions(std::move(questions));
    }
    // Goes through a real mouse click, so the button must be visible and its connection to the
    // judging code is tested as well.
    void showAnswer() { QTest::mouseClick(btnTriggerAnswer, Qt::LeftButton); }
    // The row must exist, because the item is used without a null check.
    void tick(QStandardItemModel* model, int row) { model->item(row)->setCheckState(Qt::Checked); }
    // Sends a drop that no drag of this process started, like one from another application.
    static bool dropFromOutside(QListView* view, int row) {
        // The mime data lives on the stack. The event merely points to it, so it has to outlast
        // sendEvent.
        QMimeData mime;
        mime.setText("from elsewhere");
        // Aims at the middle of an existing row, so a refusal cannot be put down to a drop that
        // missed the elements.
        const QPoint pos = view->visualRect(view->model()->index(row, 0)).center();
        // An event built by hand has no drag behind it, so Qt reports no source widget for it.
        // That is what makes it look foreign to the list.
        QDropEvent drop(pos, Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton,
                        Qt::NoModifier);
        // Item views receive their drops through the viewport. sendEvent delivers at once, so the
        // accepted flag can be read on the next line.
        QApplication::sendEvent(view->viewport(), &drop);
        return drop.isAccepted();
    }

  private slots:
    void parkMillerEngine() {
        // Park-Miller from its default state 1, and its well-known 10,000th draw.
        ParkMillerEngine fresh;
        // One step from state 1 gives 1 * 16807, which is still below the modulus, so the first
        // draw is the multiplier itself.
        QCOMPARE(ParkMillerEngine()(), uint64_t(16807));
        // Skips draws 1 to 9999, so the next call yields the 10,000th.
        fresh.discard(9999);
        QCOMPARE(fresh(), uint64_t(1043618065));
        // A state of 0 would stay 0 under multiplication. The engine must therefore treat the seed
        // 0 like 1, which shows in the same first draw.
        ParkMillerEngine zero(0);
        QCOMPARE(zero(), uint64_t(16807));
    }

    // Qt Test runs this once before the other tests. The window has to be on screen because
    // isVisible is false for a widget whose window is hidden, and the fixed size gives the layout
    // tests real geometry to measure.
    void initTestCase() {
        ensureTrainWindow();
        trainWindow->show();
        trainWindow->resize(800, 600);
        QVERIFY(QTest::qWaitForWindowExposed(trainWindow));
    }

    // Qt Test runs this after each test function and each data row, also after a failure. The
    // order matters: the window gets an empty list first and the questions are freed afterwards,
    // otherwise it would still hold pointers to deleted questions.
    void cleanup() {
        practise({});
        kept.clear();
    }

    void answerTextLists_data() {
        QTest::addColumn<QStringList>("answers");
        QTest::addColumn<QString>("expected");
        QTest::newRow("two") << QStringList{"A", "B"} << "- A\n- B\n";
        QTest::newRow("none") << QStringList{} << "";
        QTest::newRow("utf-8 and markup")
            << QStringList{"Rīga", "<b>x</b>"} << "- Rīga\n- <b>x</b>\n";
    }
    void answerTextLists() {
        QFETCH(QStringList, answers);
        QFETCH(QString, expected);
        MultiElementQuestion question;
        for (const QString& answer : answers) {
            // The text goes in as UTF-8 bytes and comes back through fromStdString, so a wrong
            // encoding on the way would show in the row with "Rīga".
            question.Choices.push_back({answer.toStdString(), true});
        }
        QCOMPARE(QString::fromStdString(buildAnswerText(question)), expected);
    }

    void regularRevealsItsAnswerOnce() {
        // One choice is flagged right and the other is not. Both appear in the answer below, so
        // the flag plays no part for this kind of question.
        auto* regular = kept.keep(makeMultiQuestion("Capital of Latvia?", Regular,
                                                    {{"Riga", false}, {"Second line", true}}));
        auto* empty = kept.keep(makeMultiQuestion("Nothing to say?", Regular, {}));
        practise({regular, empty});
        QCOMPARE(lQuestionText->text(), QString("Capital of Latvia?"));
        QVERIFY(lQuestionText->isVisible());
        QVERIFY(!answerText->isVisible());
        QVERIFY(btnTriggerAnswer->isVisible());
        QVERIFY(!multiChoiceList->isVisible() && !orderList->isVisible() &&
                !wGroupQuestion->isVisible());

        showAnswer();
        QVERIFY(answerText->isVisible());
        QCOMPARE(answerText->text(), QString("- Riga\n- Second line\n"));
        QVERIFY(!btnTriggerAnswer->isVisible());

        onNext();
        QVERIFY(!answerText->isVisible());
        showAnswer();
        QVERIFY(answerText->isVisible());
        // A question without choices still reveals its answer: the label becomes visible with
        // empty text and the button goes away, just as with a real answer.
        QCOMPARE(answerText->text(), QString());
        QVERIFY(!btnTriggerAnswer->isVisible());

        // Back again: hidden until asked for.
        onPrevious();
        QVERIFY(!answerText->isVisible());
        QVERIFY(btnTriggerAnswer->isVisible());
    }

    void multiChoiceSetUpAndJudged() {
        auto* question = kept.keep(makeMultiQuestion(
            "Baltic capitals?", MultiChoice,
            {{"Riga", true}, {"Oslo", false}, {"Tallinn", true}, {"Bern", false}}));
        practise({question});
        QVERIFY(multiChoiceList->isVisible());
        // Choices stay in the order of the question, unlike the elements of an order question,
        // which are shuffled.
        QCOMPARE(rowTexts(multiChoiceModel), (QStringList{"Riga", "Oslo", "Tallinn", "Bern"}));
        QCOMPARE(rowMarks(multiChoiceModel), (Marks{0, 0, 0, 0}));
        QCOMPARE(rowCheckStates(multiChoiceModel), (Marks(4, Qt::Unchecked)));
        for (int i = 0; i < 4; ++i) {
            QVERIFY(multiChoiceModel->item(i)->isCheckable());
        }

        tick(multiChoiceModel, 0); // right, ticked
        tick(multiChoiceModel, 3); // wrong, ticked
        showAnswer();
        // A row is right when its tick agrees with its flag. Riga is right and ticked, Oslo is
        // wrong and left alone, so both are Correct. Tallinn is right but was missed and Bern is
        // wrong but ticked, so both are Incorrect.
        QCOMPARE(rowMarks(multiChoiceModel), (Marks{Correct, Correct, Incorrect, Incorrect}));
        QVERIFY(!btnTriggerAnswer->isVisible());

        // Ticks may change afterwards; the judgement stays.
        tick(multiChoiceModel, 2);
        multiChoiceModel->item(3)->setCheckState(Qt::Unchecked);
        QCOMPARE(rowMarks(multiChoiceModel), (Marks{Correct, Correct, Incorrect, Incorrect}));
    }

    // A row counts as ticked only when fully ticked.
    void partlyTickedRowsCountAsUnticked() {
        auto* question =
            kept.keep(makeMultiQuestion("Partly?", MultiChoice, {{"right", true}, {"wrong"}}));
        practise({question});
        // Both rows get the middle state, so the same input is tried on a right and on a wrong
        // choice.
        for (int row : {0, 1}) {
            multiChoiceModel->item(row)->setCheckState(Qt::PartiallyChecked);
        }
        showAnswer();
        // Taken as unticked, the right choice was missed and the wrong one was properly left
        // alone.
        QCOMPARE(rowMarks(multiChoiceModel), (Marks{Incorrect, Correct}));
    }

    void multiChoiceWithoutRightChoices() {
        auto* question =
            kept.keep(makeMultiQuestion("None of these?", MultiChoice, {{"a"}, {"b"}, {"c"}}));
        practise({question});
        showAnswer();
        // With no right choice, leaving everything unticked is the full answer, so each row is
        // Correct.
        QCOMPARE(rowMarks(multiChoiceModel), (Marks{Correct, Correct, Correct}));
    }

    void orderShufflesWithTheEngine() {
        auto* question = kept.keep(makeMultiQuestion(
            "Planets outward?", Order,
            {{"Mercury"}, {"Venus"}, {"Earth"}, {"Mars"}, {"Jupiter"}, {"Saturn"}}));
        const QStringList fileOrder{"Mercury", "Venus", "Earth", "Mars", "Jupiter", "Saturn"};
        for (int visit = 0; visit < 3; ++visit) {
            // A copy taken before the question is shown makes the same draws as the real engine
            // without advancing it.
            ParkMillerEngine expectedEngine = rng;
            QStringList expected = fileOrder;
            // The permutation depends on the engine and the number of elements, not on their type.
            // Shuffling plain strings therefore predicts the rows, provided the window starts from
            // the question's own order at each visit.
            std::shuffle(expected.begin(), expected.end(), expectedEngine);
            practise({question});
            QCOMPARE(rowTexts(orderModel), expected);
            // Equal states mean the window made exactly the draws of one shuffle. An extra draw
            // elsewhere, or a reseeding, would fail here.
            QCOMPARE(rng, expectedEngine); // the stream goes on from visit to visit
            QCOMPARE(rowMarks(orderModel), Marks(6, NotJudged));
            QVERIFY(!anyRowCheckable(orderModel));
            QVERIFY(orderList->isVisible());
            QVERIFY(btnTriggerAnswer->isVisible());
        }
        // The shuffle must work on a copy, since the order of Choices is the solution that the
        // rows are judged against.
        QCOMPARE(question->Choices[0].Answer, std::string("Mercury"));
        QCOMPARE(question->Choices[5].Answer, std::string("Saturn"));
    }

    void orderJudgedPositionByPosition() {
        auto* question =
            kept.keep(makeMultiQuestion("Count?", Order, {{"one"}, {"two"}, {"three"}}));
        // A fixed seed makes the starting order the same in each run, whichever tests ran before.
        rng.seed(1);
        practise({question});
        // Put the list into the order "three, two, one" by swaps, whatever the shuffle gave.
        const QStringList wanted{"three", "two", "one"};
        // Step i brings the wanted text to row i. Rows before i are already settled and hold other
        // texts, so no later swap disturbs them. From "one, two, three" the first step swaps rows
        // 2 and 0, and the other two swap a row with itself.
        for (int i = 0; i < 3; ++i) {
            const int from = rowTexts(orderModel).indexOf(wanted[i]);
            swapOrderElements(orderModel, orderModel->index(from, 0), orderModel->index(i, 0));
        }
        QCOMPARE(rowTexts(orderModel), wanted);
        showAnswer();
        // In "three, two, one" the middle element alone stands at its own position.
        QCOMPARE(rowMarks(orderModel), (Marks{Incorrect, Correct, Incorrect}));
        QVERIFY(!btnTriggerAnswer->isVisible());

        // After the judgement the texts move and the colours stay with the rows.
        QVERIFY(swapOrderElements(orderModel, orderModel->index(0, 0), orderModel->index(1, 0)));
        QCOMPARE(rowTexts(orderModel), (QStringList{"two", "three", "one"}));
        QCOMPARE(rowMarks(orderModel), (Marks{Incorrect, Correct, Incorrect}));
    }

    void orderEdgeCases() {
        // One element, and two equal texts: always in order.
        auto* single = kept.keep(makeMultiQuestion("Alone?", Order, {{"only"}}));
        auto* twins = kept.keep(makeMultiQuestion("Twins?", Order, {{"same"}, {"same"}, {"x"}}));
        practise({single, twins});
        showAnswer();
        QCOMPARE(rowMarks(orderModel), (Marks{Correct}));
        onNext();
        // The shuffle may have put "x" anywhere. Moving it to the last row leaves the twins in
        // rows 0 and 1, in an unknown order.
        const int x = rowTexts(orderModel).indexOf("x");
        swapOrderElements(orderModel, orderModel->index(x, 0), orderModel->index(2, 0));
        showAnswer();
        // Equal texts are interchangeable, so the judgement must not depend on which of the two
        // "same" elements landed first.
        QCOMPARE(rowMarks(orderModel), (Marks{Correct, Correct, Correct}));
    }

    void orderSwapsAndRefusals() {
        auto* question = kept.keep(makeMultiQuestion("Swap?", Order, {{"a"}, {"b"}, {"c"}}));
        practise({question});
        // The shuffled order is not known here, so the expectations are built from what the list
        // shows.
        const QStringList before = rowTexts(orderModel);
        QVERIFY(swapOrderElements(orderModel, orderModel->index(2, 0), orderModel->index(0, 0)));
        QCOMPARE(rowTexts(orderModel), (QStringList{before[2], before[1], before[0]}));
        // Swapping a row with itself counts as success and changes nothing.
        QVERIFY(swapOrderElements(orderModel, orderModel->index(1, 0), orderModel->index(1, 0)));
        QCOMPARE(rowTexts(orderModel), (QStringList{before[2], before[1], before[0]}));

        const QStringList now = rowTexts(orderModel);
        QVERIFY(!swapOrderElements(orderModel, QModelIndex(), orderModel->index(0, 0)));
        QVERIFY(!swapOrderElements(orderModel, orderModel->index(0, 0), QModelIndex()));
        // Makes a row current, so the drop would have an element to move if the list took it for
        // its own.
        orderList->setCurrentIndex(orderModel->index(0, 0));
        QVERIFY(!dropFromOutside(orderList, 2));
        QCOMPARE(rowTexts(orderModel), now);
        // A refused drop must not leave an extra row behind either, which is what a plain item
        // view could do by inserting the dropped data.
        QCOMPARE(orderModel->rowCount(), 3);
    }

    void groupSetUp() {
        auto* question = kept.keep(makeGroupQuestion(
            "Sort them", {{"Fruit", {"apple", "pear"}}, {"Empty", {}}, {"Tree", {"oak"}}}));
        practise({question});
        QVERIFY(wGroupQuestion->isVisible());
        QCOMPARE(lQuestionText->text(), QString("Sort them"));
        // The unsorted list holds the elements of all groups one after the other in question
        // order, without a shuffle. The empty group adds nothing but still gets its box.
        QCOMPARE(rowTexts(groupItemModel), (QStringList{"apple", "pear", "oak"}));
        QCOMPARE(rowMarks(groupItemModel), Marks(3, NotJudged));
        QVERIFY(!anyRowCheckable(groupItemModel));
        // Views are kept from question to question, so there may be more than three after earlier
        // tests.
        QVERIFY(groupViews.size() >= 3);
        for (int i = 0; i < 3; ++i) {
            QVERIFY(groupViews[i]->widget.isVisible());
            QCOMPARE(groupViews[i]->itemModel.rowCount(), 0);
        }
        QVERIFY(vGroups->indexOf(&groupViews[0]->widget) <
                vGroups->indexOf(&groupViews[1]->widget));
        QVERIFY(vGroups->indexOf(&groupViews[1]->widget) <
                vGroups->indexOf(&groupViews[2]->widget));
        QCOMPARE(groupViews[0]->label.text(), QString("Fruit"));
        QCOMPARE(groupViews[2]->label.text(), QString("Tree"));
        QCOMPARE(groupViews[0]->label.textFormat(), Qt::PlainText);
        // The column holds each view, hidden ones included, plus the one spacer. The spacer has to
        // come last to push the boxes to the top.
        QCOMPARE(vGroups->count(), int(groupViews.size()) + 1);
        QCOMPARE(vGroups->itemAt(vGroups->count() - 1)->spacerItem(), groupSpacer);
        QVERIFY(btnTriggerAnswer->isVisible());
    }

    void groupMoves() {
        auto* question =
            kept.keep(makeGroupQuestion("Sort", {{"A", {"a1", "a2"}}, {"B", {"b1", "b2"}}}));
        practise({question});
        MoveListView* groupA = &groupViews[0]->itemList;
        MoveListView* groupB = &groupViews[1]->itemList;

        // The current row of the source list is the element that moves, so it is set before each
        // call. Row 2 is "b1" here.
        groupItemList->setCurrentIndex(groupItemModel->index(2, 0));
        QVERIFY(moveGroupElement(groupItemList, groupA));
        // Row 0 is "a1", which now lands behind "b1" in the group.
        groupItemList->setCurrentIndex(groupItemModel->index(0, 0));
        QVERIFY(moveGroupElement(groupItemList, groupA));
        // Appended at the end, whatever the drop position.
        QCOMPARE(rowTexts(&groupViews[0]->itemModel), (QStringList{"b1", "a1"}));
        QCOMPARE(rowTexts(groupItemModel), (QStringList{"a2", "b2"}));

        // Takes "b1" from one group to the other and then back to the unsorted list, where it
        // joins at the end instead of returning to its old place.
        groupA->setCurrentIndex(groupViews[0]->itemModel.index(0, 0));
        QVERIFY(moveGroupElement(groupA, groupB));
        groupB->setCurrentIndex(groupViews[1]->itemModel.index(0, 0));
        QVERIFY(moveGroupElement(groupB, groupItemList));
        QCOMPARE(rowTexts(groupItemModel), (QStringList{"a2", "b2", "b1"}));
        QCOMPARE(groupViews[1]->itemModel.rowCount(), 0);

        // Refusals: the same list, a list of no group question, nothing pressed.
        const QStringList unsorted = rowTexts(groupItemModel);
        // With a valid current row, the refusals that use this list as source can only come from
        // the target.
        groupItemList->setCurrentIndex(groupItemModel->index(0, 0));
        QVERIFY(!moveGroupElement(groupItemList, groupItemList));
        QVERIFY(!moveGroupElement(orderList, groupA));
        QVERIFY(!moveGroupElement(nullptr, groupA));
        // Has the right widget type but belongs to none of the groups, so the type alone must not
        // be enough to accept it.
        MoveListView stranger(nullptr);
        QVERIFY(!moveGroupElement(groupItemList, &stranger));
        groupB->setCurrentIndex(QModelIndex());
        QVERIFY(!moveGroupElement(groupB, groupA));
        QVERIFY(!dropFromOutside(groupA, 0));
        QVERIFY(!dropFromOutside(groupItemList, 0));
        // A refused move must leave both sides untouched: no element may be lost, doubled or
        // reordered.
        QCOMPARE(rowTexts(groupItemModel), unsorted);
        QCOMPARE(rowTexts(&groupViews[0]->itemModel), (QStringList{"a1"}));
        QCOMPARE(groupViews[1]->itemModel.rowCount(), 0);
    }

    // A file in Latin-1: its bytes are no UTF-8 and survive no trip through a
    // QString, so the judgement must read the question's own bytes.
    void judgedOnTheFilesBytes() {
        // In the escape, "l" is no hex digit, so \xfc ends there and yields a single byte.
        auto* single = kept.keep(makeMultiQuestion("Name?", Order, {{"M\xfcller"}}));
        auto* pair = kept.keep(makeMultiQuestion("Pair?", Order, {{"x\xfc"}, {"y\xfc"}}));
        auto* group =
            kept.keep(makeGroupQuestion("Sort", {{"A", {"M\xfcller"}}, {"B", {"\xe9t\xe9"}}}));
        practise({single, pair, group});
        showAnswer();
        QCOMPARE(rowMarks(orderModel), (Marks{Correct}));

        // Swaps carry the element along with its text.
        onNext();
        // The invalid byte becomes a replacement character, but the leading "x" or "y" still tells
        // the two rows apart on screen.
        const QString first = QString::fromStdString("x\xfc");
        // Puts the pair into its right order, whichever way the shuffle fell.
        if (rowTexts(orderModel).indexOf(first) != 0) {
            QVERIFY(
                swapOrderElements(orderModel, orderModel->index(0, 0), orderModel->index(1, 0)));
        }
        showAnswer();
        QCOMPARE(rowMarks(orderModel), (Marks{Correct, Correct}));
        // Swaps after the judgement, then leaves and returns, so the next round has to start from
        // a fresh set-up.
        QVERIFY(swapOrderElements(orderModel, orderModel->index(0, 0), orderModel->index(1, 0)));
        onPrevious();
        onNext();
        // This time "x" is brought to row 1, so that both elements stand in the wrong place.
        if (rowTexts(orderModel).indexOf(first) != 1) {
            QVERIFY(
                swapOrderElements(orderModel, orderModel->index(0, 0), orderModel->index(1, 0)));
        }
        showAnswer();
        QCOMPARE(rowMarks(orderModel), (Marks{Incorrect, Incorrect}));

        // Each element right in its own group, wrong in the other.
        onNext();
        groupItemList->setCurrentIndex(groupItemModel->index(0, 0));
        QVERIFY(moveGroupElement(groupItemList, &groupViews[0]->itemList));
        // The first element has left the list, so row 0 is now the one that belongs to group B.
        groupItemList->setCurrentIndex(groupItemModel->index(0, 0));
        QVERIFY(moveGroupElement(groupItemList, &groupViews[0]->itemList));
        showAnswer();
        // Both elements are in group A. The first matches its bytes there, the second belongs to
        // B.
        QCOMPARE(rowMarks(&groupViews[0]->itemModel), (Marks{Correct, Incorrect}));
    }

    void groupJudgedByMembership() {
        // "both" belongs to two groups and is right in either.
        auto* question = kept.keep(
            makeGroupQuestion("Sort", {{"A", {"a", "both"}}, {"B", {"b", "both"}}, {"C", {"c"}}}));
        practise({question});
        // The row counts within the shrinking unsorted list, which starts as a, both, b, both, c.
        // QVERIFY returns from the lambda alone, so a failed move is recorded while the test runs
        // on.
        auto moveTo = [](int row, int group) {
            groupItemList->setCurrentIndex(groupItemModel->index(row, 0));
            QVERIFY(moveGroupElement(groupItemList, &groupViews[group]->itemList));
        };
        moveTo(0, 0); // a -> A, right
        moveTo(0, 1); // both -> B, right
        moveTo(0, 0); // b -> A, wrong
        moveTo(0, 0); // both -> A, right
        QCOMPARE(rowTexts(groupItemModel), (QStringList{"c"}));
        showAnswer();
        // An element left unsorted counts as wrong, although it was never put into a wrong group.
        QCOMPARE(rowMarks(groupItemModel), (Marks{Incorrect}));
        QCOMPARE(rowMarks(&groupViews[0]->itemModel), (Marks{Correct, Incorrect, Correct}));
        QCOMPARE(rowMarks(&groupViews[1]->itemModel), (Marks{Correct}));
        QVERIFY(!btnTriggerAnswer->isVisible());

        // A judged element keeps its colour when it moves on.
        groupViews[0]->itemList.setCurrentIndex(groupViews[0]->itemModel.index(1, 0));
        // Moves stay possible after the judgement. "b" would be wrong in C too, but its mark comes
        // along from A and is not worked out again.
        QVERIFY(moveGroupElement(&groupViews[0]->itemList, &groupViews[2]->itemList));
        QCOMPARE(rowTexts(&groupViews[2]->itemModel), (QStringList{"b"}));
        QCOMPARE(rowMarks(&groupViews[2]->itemModel), (Marks{Incorrect}));
    }

    void groupNothingSorted() {
        auto* question = kept.keep(makeGroupQuestion("Sort", {{"A", {"a"}}, {"B", {"b", "c"}}}));
        practise({question});
        showAnswer();
        // Judging marks the elements where they are. It does not sort them into their groups.
        QCOMPARE(rowMarks(groupItemModel), (Marks{Incorrect, Incorrect, Incorrect}));
        QCOMPARE(groupViews[0]->itemModel.rowCount(), 0);
        QCOMPARE(groupViews[1]->itemModel.rowCount(), 0);
    }

    void groupViewsReusedAcrossQuestions() {
        auto* three =
            kept.keep(makeGroupQuestion("Three", {{"A", {"a"}}, {"B", {"b"}}, {"C", {"c"}}}));
        auto* two = kept.keep(makeGroupQuestion("Two", {{"X", {"x"}}, {"Y", {"y"}}}));
        practise({three, two});
        // Puts "c" into the third box, which the next question does not use, so the test can see
        // that a hidden view is emptied as well.
        groupItemList->setCurrentIndex(groupItemModel->index(2, 0));
        QVERIFY(moveGroupElement(groupItemList, &groupViews[2]->itemList));
        const size_t viewsAfterThree = groupViews.size();

        onNext();
        QCOMPARE(groupViews.size(), viewsAfterThree); // reused, not rebuilt
        QVERIFY(groupViews[0]->widget.isVisible() && groupViews[1]->widget.isVisible());
        QCOMPARE(groupViews[0]->label.text(), QString("X"));
        QVERIFY(!groupViews[2]->widget.isVisible());
        QCOMPARE(groupViews[2]->itemModel.rowCount(), 0);
        QCOMPARE(vGroups->itemAt(vGroups->count() - 1)->spacerItem(), groupSpacer);
        // On screen, top to bottom: the question's boxes in order, then the spacer.
        QList<QWidget*> shown;
        // The spacer has no widget and unused views are hidden, so what remains is what the user
        // sees, from top to bottom.
        for (int i = 0; i < vGroups->count(); ++i) {
            QWidget* widget = vGroups->itemAt(i)->widget();
            if (widget != nullptr && widget->isVisible()) {
                shown << widget;
            }
        }
        QCOMPARE(shown, (QList<QWidget*>{&groupViews[0]->widget, &groupViews[1]->widget}));

        // Shown for the third time: still one spacer, below the boxes.
        onPrevious();
        onNext();
        int spacers = 0;
        for (int i = 0; i < vGroups->count(); ++i) {
            // The comparison adds 1 for each spacer. A set-up that added a new one at every visit
            // would be caught here.
            spacers += vGroups->itemAt(i)->spacerItem() != nullptr;
        }
        QCOMPARE(spacers, 1);
        QCOMPARE(vGroups->itemAt(vGroups->count() - 1)->spacerItem(), groupSpacer);
        // The boxes on screen stand at the top of the column, the first one first.
        vGroups->activate();
        const QRect first = groupViews[0]->widget.geometry();
        const QRect second = groupViews[1]->widget.geometry();
        QVERIFY(first.top() <= vGroups->contentsMargins().top());
        // QRect::bottom() is the last row inside the box, hence the + 1. A box from 0 with height
        // 50 has bottom 49, so with a spacing of 6 the next one starts at 56.
        QCOMPARE(second.top(), first.bottom() + 1 + vGroups->spacing());
    }

    // From one group question to the next the group area stays on screen; the
    // views it shows change, and the column must still be laid out, at once,
    // with the boxes of the question alone stacked from the top, also when the
    // question has more groups than any before. A plain question in between
    // takes the area away.
    void groupAreaKeptBetweenGroupQuestions() {
        std::vector<Group> many;
        // Three more groups than there are views now, so new views must be built however many
        // earlier tests left behind.
        for (size_t i = 0; i < groupViews.size() + 3; ++i) {
            many.push_back({"G" + std::to_string(i), {"e" + std::to_string(i)}});
        }
        auto* two = kept.keep(makeGroupQuestion("Two", {{"X", {"x"}}, {"Y", {"y"}}}));
        auto manyGroups = std::make_unique<GroupQuestion>();
        manyGroups->QuestionText = "Many";
        // Stores a copy, so the names can still be read from many after the question has been
        // handed over.
        manyGroups->Groups = many;
        auto* wide = kept.keep(std::move(manyGroups));
        auto* plain = kept.keep(makeMultiQuestion("Plain?", Regular, {{"a"}}));
        // The same question stands at both ends of the list, so it is shown once before and once
        // after the wide one.
        practise({two, wide, plain, two});
        // Checks the visible boxes against the names and adds up where each should start. It
        // deliberately does not activate the layout itself, since the geometry must be right as
        // soon as the question is shown. A failed check leaves the lambda, not the test.
        const auto expectColumn = [](const std::vector<std::string>& names) {
            QVERIFY(wGroupQuestion->isVisible());
            QList<QWidget*> shown;
            for (int i = 0; i < vGroups->count(); ++i) {
                QWidget* widget = vGroups->itemAt(i)->widget();
                if (widget != nullptr && widget->isVisible()) {
                    shown << widget;
                }
            }
            QCOMPARE(shown.size(), int(names.size()));
            int top = vGroups->contentsMargins().top();
            for (size_t i = 0; i < names.size(); ++i) {
                QCOMPARE(shown[int(i)], &groupViews[i]->widget);
                QCOMPARE(groupViews[i]->label.text(), QString::fromStdString(names[i]));
                QCOMPARE(groupViews[i]->widget.geometry().top(), top);
                QVERIFY(groupViews[i]->widget.height() > 0);
                // The next box starts one pixel below this one plus the spacing, so a gap left by
                // a hidden view would fail the check.
                top = groupViews[i]->widget.geometry().bottom() + 1 + vGroups->spacing();
            }
        };
        std::vector<std::string> manyNames;
        for (const Group& group : many) {
            manyNames.push_back(group.name);
        }
        expectColumn({"X", "Y"});
        onNext();
        // The views grow to exactly the number of groups: the old ones are reused and three are
        // added.
        QCOMPARE(groupViews.size(), many.size());
        expectColumn(manyNames);
        QCOMPARE(rowTexts(groupItemModel).size(), int(many.size()));
        onNext();
        QVERIFY(!wGroupQuestion->isVisible());
        QCOMPARE(lQuestionText->text(), QString("Plain?"));
        onNext();
        // Coming from the plain question, the area must reappear with two boxes, although many
        // more views exist by now.
        expectColumn({"X", "Y"});
        QCOMPARE(rowTexts(groupItemModel), (QStringList{"x", "y"}));
        QCOMPARE(vGroups->itemAt(vGroups->count() - 1)->spacerItem(), groupSpacer);
    }

    void revisitStartsAfresh() {
        auto* choice = kept.keep(makeMultiQuestion("Tick?", MultiChoice, {{"a", true}, {"b"}}));
        auto* order = kept.keep(makeMultiQuestion("Order?", Order, {{"1"}, {"2"}, {"3"}, {"4"}}));
        auto* group = kept.keep(makeGroupQuestion("Group?", {{"A", {"a1", "a2"}}, {"B", {"b1"}}}));
        practise({choice, order, group});
        // Ticks the wrong choice, so there is both a tick and a mark to clear on return.
        tick(multiChoiceModel, 1);
        showAnswer();
        onNext();
        showAnswer();
        onNext();
        groupItemList->setCurrentIndex(groupItemModel->index(0, 0));
        QVERIFY(moveGroupElement(groupItemList, &groupViews[1]->itemList));
        showAnswer();

        onPrevious();
        QCOMPARE(rowMarks(orderModel), Marks(4, NotJudged));
        QVERIFY(btnTriggerAnswer->isVisible());
        onPrevious();
        QCOMPARE(rowCheckStates(multiChoiceModel), (Marks{Qt::Unchecked, Qt::Unchecked}));
        QCOMPARE(rowMarks(multiChoiceModel), (Marks{NotJudged, NotJudged}));
        onNext();
        // The copy is taken with the order question already shown, so it predicts the next
        // shuffle. This works because the choice question in between makes no draws.
        ParkMillerEngine expectedEngine = rng;
        // The prediction starts from the question's order, so a shuffle of the previous
        // arrangement would not match.
        QStringList expected{"1", "2", "3", "4"};
        std::shuffle(expected.begin(), expected.end(), expectedEngine);
        onPrevious(); // to the choice question and on to the order question again
        onNext();
        QCOMPARE(rowTexts(orderModel), expected);
        onNext();
        // The element sorted into B earlier is back at its first place in the unsorted list.
        QCOMPARE(rowTexts(groupItemModel), (QStringList{"a1", "a2", "b1"}));
        QCOMPARE(rowMarks(groupItemModel), Marks(3, NotJudged));
        QCOMPARE(groupViews[1]->itemModel.rowCount(), 0);
    }

    void delegatePaintsTheMark_data() {
        QTest::addColumn<int>("mark");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("not judged") << int(NotJudged) << QColor(Qt::lightGray);
        QTest::newRow("correct") << int(Correct) << QColor(Qt::green);
        QTest::newRow("incorrect") << int(Incorrect) << QColor(Qt::red);
        // A mark of -1 means the role is left unset on the item, and such a row must look like one
        // not yet judged.
        QTest::newRow("no mark") << -1 << QColor(Qt::lightGray);
    }
    void delegatePaintsTheMark() {
        QFETCH(int, mark);
        QFETCH(QColor, colour);
        QStandardItemModel model;
        auto* item = new QStandardItem();
        if (mark >= 0) {
            item->setData(mark, resultMarkRole);
        }
        // The model takes ownership of the item, so it is not deleted here.
        model.appendRow(item);
        QImage image(40, 20, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QStyleOptionViewItem option;
        option.rect = image.rect();
        {
            // The inner block ends the painter before the image is read.
            QPainter painter(&image);
            itemDelegate->paint(&painter, option, model.index(0, 0));
            // The delegate paints half transparent and must restore the opacity, otherwise
            // whatever is painted next would be faded too.
            QCOMPARE(painter.opacity(), 1.0);
        }
        // Half the mark's colour over white.
        const QColor pixel = image.pixelColor(2, 2);
        // Blending a channel at half strength over white gives the mean of it and 255. Red (255,
        // 0, 0) becomes (255, 127, 127). The tolerance of 2 allows for rounding in the painter.
        const auto half = [](int channel) { return (channel + 255) / 2; };
        QVERIFY(std::abs(pixel.red() - half(colour.red())) <= 2);
        QVERIFY(std::abs(pixel.green() - half(colour.green())) <= 2);
        QVERIFY(std::abs(pixel.blue() - half(colour.blue())) <= 2);
    }

    void filesTextShownAsText() {
        auto* question =
            kept.keep(makeMultiQuestion("What does <b>x</b> do?", Regular, {{"<i>y</i>"}}));
        practise({question});
        QCOMPARE(lQuestionText->textFormat(), Qt::PlainText);
        QCOMPARE(answerText->textFormat(), Qt::PlainText);
        QCOMPARE(lQuestionText->text(), QString("What does <b>x</b> do?"));
        // Checks what is really rendered: with the tags shown as characters the text needs more
        // width than the sentence without them. Interpreted as markup, the tags would take no
        // room.
        QVERIFY(lQuestionText->sizeHint().width() > QLabel("What does x do?").sizeHint().width());
    }
};

// Creates the application object before the test object, as widgets cannot exist without it. The
// moc include below is needed because the Q_OBJECT class is defined in a source file and not in a
// header.
QTEST_MAIN(QuestionKindsTest)
#include "questionKinds_test.moc"
