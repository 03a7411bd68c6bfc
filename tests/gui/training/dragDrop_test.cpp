// Real drags between the training window's lists. Needs a display with drag and
// drop (Xvfb and the xcb platform): offscreen, QDrag::exec returns at once.

#include <QDrag>
#include <QMimeData>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QtTest>
#include <functional>

#include "trainTestSupport.h"

static void moveWithButton(QWidget* widget, QPoint pos) {
    QMouseEvent move(QEvent::MouseMove, pos, widget->mapToGlobal(pos), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
}

static QPoint rowCentre(QListView* list, int row) {
    return list->visualRect(list->model()->index(row, 0)).center();
}

// Whether the drag has a target that will take the drop: the drag shows it in its cursor.
static bool dropWillBeTaken() {
    const QCursor* cursor = QGuiApplication::overrideCursor();
    return cursor != nullptr &&
           (cursor->shape() == Qt::DragMoveCursor || cursor->shape() == Qt::DragCopyCursor);
}

// Moves the drag over `pos` of `target` and releases the button there. The
// window's own lists answer at once; the short wait only covers a target that
// refuses, such as the dragged element itself.
static void releaseOverWidget(QWidget* viewport, QPoint pos) {
    moveWithButton(viewport, pos);
    QElapsedTimer waited;
    waited.start();
    while (!dropWillBeTaken() && waited.elapsed() < 300) {
        QTest::qWait(10);
    }
    QMouseEvent release(QEvent::MouseButtonRelease, pos, viewport->mapToGlobal(pos), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &release);
}

static void releaseOver(QListView* target, QPoint pos) {
    releaseOverWidget(target->viewport(), pos);
}

// Another program's window that takes every drop as a move, as a file manager
// or an editor may.
class MoveTaker : public QWidget {
  public:
    MoveTaker() { setAcceptDrops(true); }
    bool dropped = false;

  protected:
    void dragEnterEvent(QDragEnterEvent* event) override { takeAsMove(event); }
    void dragMoveEvent(QDragMoveEvent* event) override { takeAsMove(event); }
    void dropEvent(QDropEvent* event) override {
        takeAsMove(event);
        dropped = true;
    }

  private:
    static void takeAsMove(QDropEvent* event) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    }
};

// Presses the element at `row` of `source` and moves far enough to start a real
// drag. `whileDragging` runs inside the drag's own event loop and must end it;
// returns whether it ran during a drag of `source`.
static bool dragRow(QListView* source, int row, const std::function<void()>& whileDragging) {
    QWidget* viewport = source->viewport();
    const QPoint start = rowCentre(source, row);
    bool ranInDrag = false;
    QTimer::singleShot(0, [&] {
        ranInDrag = source->findChild<QDrag*>() != nullptr;
        whileDragging();
    });
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, start);
    moveWithButton(viewport, start + QPoint(1, 0)); // arms the drag
    moveWithButton(viewport, start + QPoint(QApplication::startDragDistance() + 5, 0));
    QCoreApplication::processEvents(); // the deferred release of the drag
    return ranInDrag;
}

// The drop lands on whatever shows at `pos`: a point of `target` hidden behind
// the edge of a scroll area would land elsewhere.
static bool dragOnto(QListView* source, int row, QListView* target, QPoint pos) {
    if (!target->viewport()->visibleRegion().contains(pos)) {
        qWarning("the drop point is not visible in its list");
        return false;
    }
    return dragRow(source, row, [=] { releaseOver(target, pos); });
}

class DragDropTest : public QObject {
    Q_OBJECT

    std::vector<std::unique_ptr<Question>> owned;

    void practise(std::unique_ptr<Question> question) {
        StdoutCapture quiet;
        setQuestions({question.get()});
        owned.push_back(std::move(question));
        QCoreApplication::processEvents();
    }

  private slots:
    void initTestCase() {
        ensureTrainWindow();
        // Sized before it is mapped. Without a window manager, a resize right
        // after show() races the server's answer to the map: on a busy machine
        // that answer came last and put the window back at its size hint, where
        // the lower group lists lie outside the visible column and a drop there
        // lands on the column itself, which refuses it.
        trainWindow->resize(900, 700);
        trainWindow->show();
        QVERIFY(QTest::qWaitForWindowExposed(trainWindow));
        QTRY_COMPARE(trainWindow->windowHandle()->geometry().size(), QSize(900, 700));
    }

    void cleanup() {
        StdoutCapture quiet;
        setQuestions({});
        owned.clear();
    }

    void orderElementsSwapByDragging() {
        practise(makeMultiQuestion("Order?", Order, {{"a"}, {"b"}, {"c"}}));
        const QStringList before = rowTexts(orderModel);
        const size_t inUse = itemsInUse();

        QVERIFY(dragOnto(orderList, 2, orderList, rowCentre(orderList, 0)));
        QCOMPARE(rowTexts(orderModel), (QStringList{before[2], before[1], before[0]}));
        QCOMPARE(itemsInUse(), inUse);

        // Judged, then swapped: the texts move, the colours stay.
        QTest::mouseClick(btnTriggerAnswer, Qt::LeftButton);
        const std::vector<int> marks = rowMarks(orderModel);
        QVERIFY(dragOnto(orderList, 0, orderList, rowCentre(orderList, 1)));
        QCOMPARE(rowTexts(orderModel), (QStringList{before[1], before[2], before[0]}));
        QCOMPARE(rowMarks(orderModel), marks);
    }

    void orderDropsThatChangeNothing() {
        practise(makeMultiQuestion("Order?", Order, {{"a"}, {"b"}, {"c"}}));
        const QStringList before = rowTexts(orderModel);
        QVERIFY(dragOnto(orderList, 1, orderList, rowCentre(orderList, 1)));
        QCOMPARE(rowTexts(orderModel), before);

        const QPoint belowLast = rowCentre(orderList, 2) + QPoint(0, 40);
        QVERIFY(orderList->viewport()->rect().contains(belowLast));
        QVERIFY(!orderList->indexAt(belowLast).isValid());
        QVERIFY(dragOnto(orderList, 0, orderList, belowLast));
        QCOMPARE(rowTexts(orderModel), before);
        QCOMPARE(orderModel->rowCount(), 3);
    }

    void groupElementsMoveByDragging() {
        practise(makeGroupQuestion("Sort", {{"A", {"a1", "a2"}}, {"B", {"b1"}}}));
        MoveListView* groupA = &groupViews[0]->itemList;
        MoveListView* groupB = &groupViews[1]->itemList;

        QVERIFY(dragOnto(groupItemList, 0, groupA, groupA->viewport()->rect().center()));
        QVERIFY(dragOnto(groupItemList, 1, groupA, rowCentre(groupA, 0)));
        // Dropped onto a1, appended after it.
        QCOMPARE(rowTexts(&groupViews[0]->itemModel), (QStringList{"a1", "b1"}));
        QCOMPARE(rowTexts(groupItemModel), (QStringList{"a2"}));

        QVERIFY(dragOnto(groupA, 1, groupB, rowCentre(groupB, 0)));
        QVERIFY(dragOnto(groupItemList, 0, groupA, rowCentre(groupA, 0)));
        QCOMPARE(rowTexts(&groupViews[0]->itemModel), (QStringList{"a1", "a2"}));
        QCOMPARE(rowTexts(&groupViews[1]->itemModel), (QStringList{"b1"}));
        QCOMPARE(groupItemModel->rowCount(), 0);

        QTest::mouseClick(btnTriggerAnswer, Qt::LeftButton);
        QCOMPARE(rowMarks(&groupViews[0]->itemModel), (std::vector<int>{Correct, Correct}));
        QCOMPARE(rowMarks(&groupViews[1]->itemModel), (std::vector<int>{Correct}));

        // Back to the unsorted list, keeping its colour; onto its own list, nothing.
        QVERIFY(dragOnto(groupB, 0, groupItemList, groupItemList->viewport()->rect().center()));
        QCOMPARE(rowTexts(groupItemModel), (QStringList{"b1"}));
        QCOMPARE(rowMarks(groupItemModel), (std::vector<int>{Correct}));
        QVERIFY(dragOnto(groupA, 0, groupA, rowCentre(groupA, 1)));
        QCOMPARE(rowTexts(&groupViews[0]->itemModel), (QStringList{"a1", "a2"}));
        QCOMPARE(itemsInUse(), size_t(3));
    }

    // The keys swap and move through the very same operations as a drag: the same
    // texts in every list and the same counts in the pool.
    void keysDoWhatADragDoes() {
        trainWindow->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(trainWindow));
        const auto order = [] { return makeMultiQuestion("Order?", Order, {{"a"}, {"b"}, {"c"}}); };
        rng.seed(7);
        practise(order());
        QVERIFY(dragOnto(orderList, 1, orderList, rowCentre(orderList, 0)));
        const QStringList dragged = rowTexts(orderModel);
        const size_t draggedInUse = itemsInUse();
        rng.seed(7);
        practise(order());
        QTest::keyClick(trainWindow, Qt::Key_Down);
        QTest::keyClick(trainWindow, Qt::Key_Down);
        QTest::keyClick(trainWindow, Qt::Key_Up, Qt::AltModifier);
        QCOMPARE(rowTexts(orderModel), dragged);
        QCOMPARE(itemsInUse(), draggedInUse);

        const auto group = [] {
            return makeGroupQuestion("Sort", {{"A", {"a1", "a2"}}, {"B", {"b1"}}});
        };
        const auto lists = [] {
            QList<QStringList> texts{rowTexts(groupItemModel)};
            for (int i = 0; i < 2; ++i) {
                texts << rowTexts(&groupViews[i]->itemModel);
            }
            return texts;
        };
        practise(group());
        MoveListView* groupB = &groupViews[1]->itemList;
        QVERIFY(dragOnto(groupItemList, 1, groupB, groupB->viewport()->rect().center()));
        QVERIFY(dragOnto(groupB, 0, groupItemList, groupItemList->viewport()->rect().center()));
        const QList<QStringList> draggedGroups = lists();
        const size_t groupsInUse = itemsInUse();
        const size_t created = itemsCreated();
        practise(group());
        QTest::keyClick(trainWindow, Qt::Key_Down);
        QTest::keyClick(trainWindow, Qt::Key_Down);
        QTest::keyClick(trainWindow, Qt::Key_2);
        QTest::keyClick(trainWindow, Qt::Key_Tab);
        QTest::keyClick(trainWindow, Qt::Key_0);
        QCOMPARE(lists(), draggedGroups);
        QCOMPARE(itemsInUse(), groupsInUse);
        QCOMPARE(itemsCreated(), created);
    }

    // A drop taken by something that is not one of the window's lists changes
    // nothing: no row goes, and every item returns to the pool afterwards.
    void dropOutsideTheWindowsListsChangesNothing() {
        practise(makeGroupQuestion("Sort", {{"A", {"a1", "a2"}}, {"B", {"b1"}}}));
        MoveListView* groupA = &groupViews[0]->itemList;
        groupItemList->setCurrentIndex(groupItemModel->index(2, 0));
        QVERIFY(moveGroupElement(groupItemList, groupA));
        MoveTaker taker;
        taker.setGeometry(trainWindow->frameGeometry().right() + 40, 100, 200, 200);
        taker.show();
        QVERIFY(QTest::qWaitForWindowExposed(&taker));

        QVERIFY(dragRow(groupItemList, 0, [&] { releaseOverWidget(&taker, QPoint(100, 100)); }));
        QVERIFY(taker.dropped);
        taker.dropped = false;
        QVERIFY(dragRow(groupA, 0, [&] { releaseOverWidget(&taker, QPoint(100, 100)); }));
        QVERIFY(taker.dropped);
        QCOMPARE(rowTexts(groupItemModel), (QStringList{"a1", "a2"}));
        QCOMPARE(rowTexts(&groupViews[0]->itemModel), (QStringList{"b1"}));
        QCOMPARE(itemsInUse(), size_t(3));
        StdoutCapture quiet;
        setQuestions({});
        QCOMPARE(itemsInUse(), size_t(0));
    }

    // Held near the bottom edge of the question area, a drag scrolls it on to
    // the last group, where the element lands.
    void draggingNearTheEdgeScrollsTheArea() {
        practise(makeManyGroups(16));
        auto* scroll = trainWindow->findChild<QScrollArea*>("questionScroll");
        QScrollBar* bar = scroll->verticalScrollBar();
        QTRY_VERIFY(bar->maximum() > 0);
        bar->setValue(0);
        MoveListView* last = &groupViews[15]->itemList;
        QVERIFY(!last->visibleRegion().contains(last->rect().center()));
        bool reachedTheEnd = false;
        QVERIFY(dragRow(groupItemList, 0, [&] {
            QWidget* viewport = scroll->viewport();
            moveWithButton(viewport, QPoint(viewport->width() * 3 / 4, viewport->height() - 5));
            QElapsedTimer waited;
            waited.start();
            while (bar->value() < bar->maximum() && waited.elapsed() < 5000) {
                QTest::qWait(20);
            }
            reachedTheEnd = bar->value() == bar->maximum();
            releaseOver(last, last->viewport()->rect().center());
        }));
        QVERIFY(reachedTheEnd);
        QCOMPARE(rowTexts(&groupViews[15]->itemModel), (QStringList{"element 0"}));
        // Away from the edges, nothing scrolls.
        const int at = bar->value();
        QVERIFY(dragRow(&groupViews[15]->itemList, 0, [&] {
            QWidget* viewport = scroll->viewport();
            moveWithButton(viewport, viewport->rect().center());
            QTest::qWait(200);
            releaseOver(last, last->viewport()->rect().center());
        }));
        QCOMPARE(bar->value(), at);
    }

    // Drop events built by hand while a real drag of a window's list runs, so that
    // their source() is that list.
    void handlersRefuseDuringADrag() {
        practise(makeGroupQuestion("Sort", {{"A", {"a1", "a2"}}}));
        MoveListView* groupA = &groupViews[0]->itemList;
        QMimeData mime;
        bool accepted = true;
        const auto dropOnto = [&](QListView* target, QPoint pos) {
            QDropEvent drop(pos, Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton,
                            Qt::NoModifier);
            QApplication::sendEvent(target->viewport(), &drop);
            accepted = drop.isAccepted();
            return drop.source();
        };

        QObject* source = nullptr;
        QVERIFY(dragRow(groupItemList, 0, [&] {
            source = dropOnto(groupItemList, rowCentre(groupItemList, 1)); // its own list
            releaseOver(groupItemList, rowCentre(groupItemList, 0));
        }));
        QCOMPARE(source, groupItemList);
        QVERIFY(!accepted);
        QCOMPARE(rowTexts(groupItemModel), (QStringList{"a1", "a2"}));

        // Nothing pressed in the source list any more: nothing to move.
        QVERIFY(dragRow(groupItemList, 0, [&] {
            groupItemList->setCurrentIndex(QModelIndex());
            dropOnto(groupA, groupA->viewport()->rect().center());
            releaseOver(groupItemList, rowCentre(groupItemList, 0));
        }));
        QVERIFY(!accepted);
        QCOMPARE(rowTexts(groupItemModel), (QStringList{"a1", "a2"}));
        QCOMPARE(groupViews[0]->itemModel.rowCount(), 0);

        practise(makeMultiQuestion("Order?", Order, {{"a"}, {"b"}}));
        const QStringList before = rowTexts(orderModel);
        QVERIFY(dragRow(orderList, 0, [&] {
            source = dropOnto(orderList, QPoint(5, orderList->viewport()->height() - 2));
            releaseOver(orderList, rowCentre(orderList, 0));
        }));
        QCOMPARE(source, orderList);
        QVERIFY(!accepted);
        QCOMPARE(rowTexts(orderModel), before);
    }
};

QTEST_MAIN(DragDropTest)
#include "dragDrop_test.moc"
