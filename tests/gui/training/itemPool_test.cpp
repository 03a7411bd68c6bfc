// The item pool: batches of 200, reuse without reset, and its two report lines.
// Runs in a process of its own so that the pool starts empty.

#include <QtTest>

#include "trainTestSupport.h"

// Checks the pool's bookkeeping through three numbers: items ever created, items waiting in the
// pool and items in use. The tests share one pool and Qt Test runs them in declaration order, so
// the exact counts build on each other: the first test creates 200 items and a later one raises
// that to 400. After each test, cleanup shows an empty question list, which brings the items on
// screen back, so the next test starts with a full pool.
static std::string releaseLines(size_t before, size_t after) {
    return "Starting release, currently in the pool: " + std::to_string(before) +
           "\nAll items released, currently in the pool: " + std::to_string(after) + "\n";
}

static std::unique_ptr<MultiElementQuestion> orderQuestionOf(int elements) {
    auto question = makeMultiQuestion("Order?", Order, {});
    for (int i = 0; i < elements; ++i) {
        question->Choices.push_back({std::to_string(i), false});
    }
    return question;
}

class ItemPoolTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() {
        // Checked on both sides of the window's creation: building the window must take no item,
        // or the first acquire below would not be the one that fills the pool.
        QCOMPARE(itemsCreated(), size_t(0));
        ensureTrainWindow();
        QCOMPARE(itemsCreated(), size_t(0));
    }

    void cleanup() {
        StdoutCapture quiet;
        setQuestions({});
    }

    void firstAcquireMakesABatch() {
        QStandardItem* item = acquireItem();
        QVERIFY(item != nullptr);
        QCOMPARE(itemsCreated(), size_t(200));
        QCOMPARE(itemPool.size(), size_t(199));
        // Takes the address because the release also nulls the caller's pointer.
        releaseItem(&item);
        QCOMPARE(item, nullptr);
        QCOMPARE(itemPool.size(), size_t(200));
    }

    void reportsAroundEveryRelease() {
        auto question = orderQuestionOf(3);
        StdoutCapture out;
        setQuestions({question.get()});
        // The release runs before the new rows are taken, so both lines say 200 although three
        // items are out afterwards.
        QCOMPARE(out.finish(), releaseLines(200, 200));
        QCOMPARE(itemPool.size(), size_t(197));

        StdoutCapture again;
        releaseAllItems();
        QCOMPARE(again.finish(), releaseLines(197, 200));

        // Nothing out: both lines give the same number.
        StdoutCapture empty;
        releaseAllItems();
        QCOMPARE(empty.finish(), releaseLines(200, 200));
    }

    void growsByWholeBatches() {
        auto big = orderQuestionOf(250);
        {
            StdoutCapture quiet;
            setQuestions({big.get()});
        }
        QCOMPARE(orderModel->rowCount(), 250);
        // 250 rows exceed the 200 items at hand, so one more batch is made: 400 created, 250 out,
        // 150 left.
        QCOMPARE(itemsCreated(), size_t(400));
        QCOMPARE(itemPool.size(), size_t(150));
        StdoutCapture out;
        releaseAllItems();
        QCOMPARE(out.finish(), releaseLines(150, 400));

        // Stepping between questions now makes no item.
        auto small = orderQuestionOf(120);
        StdoutCapture quiet;
        setQuestions({small.get(), big.get()});
        onNext();
        onPrevious();
        QCOMPARE(itemsCreated(), size_t(400));
        QCOMPARE(itemsInUse(), size_t(120));
    }

    void everyListReturnsItsItems() {
        auto choice = makeMultiQuestion("Tick?", MultiChoice, {{"a", true}, {"b"}});
        auto group = makeGroupQuestion("Sort", {{"A", {"a1", "a2"}}, {"B", {"b1"}}});
        StdoutCapture quiet;
        setQuestions({choice.get(), group.get()});
        QCOMPARE(itemsInUse(), size_t(2));
        onNext();
        QCOMPARE(itemsInUse(), size_t(3));
        groupItemList->setCurrentIndex(groupItemModel->index(0, 0));
        // Moves an item out of the list it was handed to; the release must find it in the group's
        // list as well.
        QVERIFY(moveGroupElement(groupItemList, &groupViews[1]->itemList));
        onPrevious();
        QCOMPARE(itemsInUse(), size_t(2));
        QCOMPARE(groupItemModel->rowCount() + groupViews[1]->itemModel.rowCount(), 0);
        // Holds at any moment: an item is either pooled or in use, so a lost one would break the
        // sum.
        QCOMPARE(itemPool.size() + itemsInUse(), itemsCreated());
    }

    void itemsComeBackAsTheyWere() {
        QStandardItem* item = acquireItem();
        item->setText("left over");
        item->setCheckable(true);
        item->setCheckState(Qt::Checked);
        item->setData(Incorrect, resultMarkRole);
        // A copy of the address, since the release nulls the original.
        QStandardItem* kept = item;
        releaseItem(&item);

        QStandardItem* again = acquireItem();
        // The item released last is handed out first; the one-row question below relies on this to
        // get the same item.
        QCOMPARE(again, kept);
        QCOMPARE(again->text(), QString("left over"));
        QCOMPARE(again->checkState(), Qt::Checked);
        QCOMPARE(again->data(resultMarkRole).toInt(), int(Incorrect));
        releaseItem(&again);

        // A set-up writes everything it uses over what the item still carries.
        auto order = orderQuestionOf(1);
        StdoutCapture quiet;
        setQuestions({order.get()});
        QStandardItem* row = orderModel->item(0);
        QCOMPARE(row, kept);
        QCOMPARE(row->text(), QString("0"));
        QVERIFY(!row->isCheckable());
        // Qt views draw a check box wherever this role holds a value, even on a row that is not
        // checkable, so the old state must be gone.
        QVERIFY(!row->data(Qt::CheckStateRole).isValid());
        QCOMPARE(row->data(resultMarkRole).toInt(), int(NotJudged));
    }
};

QTEST_MAIN(ItemPoolTest)
#include "itemPool_test.moc"
