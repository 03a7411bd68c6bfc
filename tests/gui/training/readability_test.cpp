// Whether everything the training window shows can be read at its smallest
// size: long texts scroll above a button row that stays in sight, rows wrap and
// show whole, every key has a visible target, and a judged row says right or
// wrong without its colour.

#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionViewItem>
#include <QtTest>
#include <string>

#include "trainTestSupport.h"

namespace {

std::string words(int count, const char* word) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += word;
        text += std::to_string(i);
        text += ' ';
    }
    return text;
}

// Whether `widget` lies wholly inside the visible part of `window`.
bool wholeInWindow(const QWidget* widget, const QWidget* window) {
    const QRect shown(widget->mapTo(window, QPoint(0, 0)), widget->size());
    return window->rect().contains(shown);
}

// The number of pixels in `area` of `image` darker than `grey`.
int darkPixels(const QImage& image, QRect area, int grey = 110) {
    int dark = 0;
    area &= image.rect();
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            dark += qGray(image.pixel(x, y)) < grey;
        }
    }
    return dark;
}

// Which pixels of `image` are darker than `grey`, row by row.
std::vector<bool> darkMask(const QImage& image, int grey) {
    std::vector<bool> mask;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            mask.push_back(qGray(image.pixel(x, y)) < grey);
        }
    }
    return mask;
}

// Row `row` of `list` as the delegate paints it, alone.
QImage paintedRow(QListView* list, int row, QSize size = QSize(300, 30)) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QStyleOptionViewItem option;
    option.initFrom(list);
    option.widget = list;
    option.rect = image.rect();
    QPainter painter(&image);
    itemDelegate->paint(&painter, option, list->model()->index(row, 0));
    return image;
}

} // namespace

class ReadabilityTest : public QObject {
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
    // Lets the window lay itself out at its size, as it does before the user sees it.
    static void settle() {
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
            QTest::qWait(20);
        }
    }

  private slots:
    void initTestCase() {
        ensureTrainWindow();
        trainWindow->show();
        trainWindow->resize(600, 300);
        trainWindow->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(trainWindow));
    }

    void cleanup() {
        practise({});
        kept.clear();
        trainWindow->resize(600, 300);
    }

    // A long question with long choices at 600 x 300: the question area scrolls,
    // the buttons stay in sight, each list is as wide as the area and shows every
    // row whole, wrapped, with no scroll bar of its own.
    void longTextsScrollAboveTheButtons_data() {
        QTest::addColumn<int>("type");
        // What a row keeps beside its text: a badge, a check box and a mark, or a mark.
        QTest::addColumn<int>("besideText");
        QTest::newRow("multiple choice") << int(MultiChoice) << 90;
        QTest::newRow("order") << int(Order) << 45;
    }
    void longTextsScrollAboveTheButtons() {
        QFETCH(int, type);
        QFETCH(int, besideText);
        const std::string question = words(120, "question");
        const std::string choice = words(40, "choice");
        auto* built = kept.keep(makeMultiQuestion(question.c_str(), MultiElementType(type),
                                                  {{(choice + "a").c_str(), true},
                                                   {(choice + "b").c_str()},
                                                   {"short"},
                                                   {(choice + "c").c_str()}}));
        practise({built});
        settle();
        QCOMPARE(trainWindow->size(), QSize(600, 300));
        QListView* list =
            type == MultiChoice ? static_cast<QListView*>(multiChoiceList) : orderList;
        QVERIFY(list->isVisible());

        auto* scroll = trainWindow->findChild<QScrollArea*>("questionScroll");
        QVERIFY(scroll != nullptr);
        QVERIFY(questionBox->isAncestorOf(list) && scroll->isAncestorOf(questionBox));
        QVERIFY(scroll->verticalScrollBar()->maximum() > 0);
        QVERIFY(wholeInWindow(actionButtons, trainWindow));
        QVERIFY(wholeInWindow(btnTriggerAnswer, trainWindow));

        // The question text is as tall as its wrapped lines.
        QVERIFY2(lQuestionText->height() >= lQuestionText->heightForWidth(lQuestionText->width()),
                 qPrintable(QString("%1 px for %2")
                                .arg(lQuestionText->height())
                                .arg(lQuestionText->heightForWidth(lQuestionText->width()))));

        const int areaWidth = scroll->viewport()->width();
        QVERIFY2(list->width() > areaWidth * 3 / 4,
                 qPrintable(QString("%1 of %2 px").arg(list->width()).arg(areaWidth)));
        QCOMPARE(list->verticalScrollBar()->maximum(), 0);
        const int line = list->fontMetrics().lineSpacing();
        for (int row = 0; row < list->model()->rowCount(); ++row) {
            const QModelIndex index = list->model()->index(row, 0);
            const QRect rect = list->visualRect(index);
            QVERIFY2(list->viewport()->rect().contains(rect),
                     qPrintable(QString("row %1 at %2..%3 of %4")
                                    .arg(row)
                                    .arg(rect.top())
                                    .arg(rect.bottom())
                                    .arg(list->viewport()->height())));
            const bool isLong = index.data().toString() != "short";
            QVERIFY2(isLong == (rect.height() > 2 * line),
                     qPrintable(QString("row %1 is %2 px").arg(row).arg(rect.height())));
        }
        // Each row's text fits the room the row gives it.
        const QModelIndex first = list->model()->index(0, 0);
        const QRect rect = list->visualRect(first);
        const QRect needed =
            list->fontMetrics().boundingRect(QRect(0, 0, rect.width() - besideText, 10000),
                                             Qt::TextWordWrap, first.data().toString());
        QVERIFY(rect.height() >= needed.height());

        // Scrolled to the end, the end of the last row is in sight; the buttons still are.
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        settle();
        const QModelIndex last = list->model()->index(list->model()->rowCount() - 1, 0);
        const QRect lastRow(
            list->viewport()->mapTo(scroll->viewport(), list->visualRect(last).topLeft()),
            list->visualRect(last).size());
        QVERIFY(lastRow.bottom() >= 0 && lastRow.bottom() < scroll->viewport()->height());
        QVERIFY(wholeInWindow(actionButtons, trainWindow));
    }

    // The rows are whole as soon as the window has laid itself out at a new size,
    // not only once the list's own delayed layout has run: a list just resized to
    // its rows' height shows no scroll bar of its own.
    void rowsAreWholeAtOnce_data() {
        QTest::addColumn<int>("type");
        QTest::newRow("multiple choice") << int(MultiChoice);
        QTest::newRow("order") << int(Order);
    }
    void rowsAreWholeAtOnce() {
        QFETCH(int, type);
        const std::string choice = words(40, "choice");
        auto* built =
            kept.keep(makeMultiQuestion(words(120, "question").c_str(), MultiElementType(type),
                                        {{(choice + "a").c_str(), true},
                                         {(choice + "b").c_str()},
                                         {"short"},
                                         {(choice + "c").c_str()}}));
        practise({built});
        settle();
        QListView* list =
            type == MultiChoice ? static_cast<QListView*>(multiChoiceList) : orderList;
        for (const int width : {800, 500, 640}) {
            trainWindow->resize(width, 300);
            // Posted layouts only: no timer of the list's has had its turn.
            for (int i = 0; i < 5; ++i) {
                QCoreApplication::processEvents();
            }
            QVERIFY(list->isVisible());
            QVERIFY2(list->verticalScrollBar()->maximum() == 0,
                     qPrintable(QString("at %1 px the list scrolls by %2 px")
                                    .arg(width)
                                    .arg(list->verticalScrollBar()->maximum())));
            QCOMPARE(list->viewport()->width(), list->width() - 2 * list->frameWidth());
        }
    }

    // The spec'd looks stay: sizes and style sheets of the question area.
    void looksStay() {
        auto* built = kept.keep(makeMultiQuestion("Primes?", MultiChoice, {{"2", true}}));
        practise({built});
        QCOMPARE(lQuestionText->styleSheet(), QString("QLabel {font-size: 20px;}"));
        QCOMPARE(actionButtons->styleSheet(),
                 QString("QToolButton {padding: 4px 5px;font-size: 15px;}"));
        QCOMPARE(multiChoiceList->styleSheet(), QString(listStyle));
        QCOMPARE(multiChoiceList->sizePolicy().horizontalPolicy(), QSizePolicy::Minimum);
        QCOMPARE(questionBox->sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
    }

    // Every group list shows three rows at least, also with many groups at 600 x 300.
    void groupListsShowThreeRows() {
        auto* built =
            kept.keep(makeGroupQuestion("Sort the elements", {{"A", {"a1", "a2", "a3", "a4"}},
                                                              {"B", {"b1", "b2", "b3"}},
                                                              {"C", {"c1", "c2", "c3"}},
                                                              {"D", {"d1", "d2", "d3"}}}));
        practise({built});
        // Three elements into each of the first two groups.
        for (int i = 0; i < 3; ++i) {
            key(Qt::Key_1);
        }
        for (int i = 0; i < 3; ++i) {
            key(Qt::Key_2);
        }
        settle();
        QCOMPARE(groupViews[0]->itemModel.rowCount(), 3);
        QCOMPARE(groupViews[1]->itemModel.rowCount(), 3);
        std::vector<QListView*> lists{groupItemList};
        for (int g = 0; g < 4; ++g) {
            lists.push_back(&groupViews[size_t(g)]->itemList);
        }
        for (QListView* list : lists) {
            const int rows = std::max(1, list->model()->rowCount());
            const int rowHeight = list->model()->rowCount() > 0
                                      ? list->visualRect(list->model()->index(0, 0)).height()
                                      : list->fontMetrics().height() + 10;
            QVERIFY2(list->viewport()->height() >= 3 * rowHeight,
                     qPrintable(QString("%1 px for rows of %2 px (%3 rows)")
                                    .arg(list->viewport()->height())
                                    .arg(rowHeight)
                                    .arg(rows)));
            QVERIFY(list->height() <= 100 || list == groupItemList);
        }
        QVERIFY(wholeInWindow(actionButtons, trainWindow));
    }

    // At 600 x 300 only the question area scrolls: the columns of a group
    // question show no scroll bar and are as tall as what they hold, so that
    // every group is reached by scrolling the area, and the question text is
    // as wide as the area.
    void onlyTheQuestionAreaScrolls() {
        auto* built = kept.keep(makeManyGroups(30));
        practise({built});
        settle();
        QCOMPARE(trainWindow->size(), QSize(600, 300));
        auto* scroll = trainWindow->findChild<QScrollArea*>("questionScroll");
        QVERIFY(scroll->verticalScrollBar()->maximum() > 0);
        for (QScrollArea* column : {itemScroll, groupScroll}) {
            QVERIFY(!column->verticalScrollBar()->isVisible());
            QVERIFY(!column->horizontalScrollBar()->isVisible());
        }
        // Nothing of either column lies past its own edge.
        QVERIFY2(wGroupContainer->height() <= groupScroll->viewport()->height(),
                 qPrintable(QString("%1 px in %2")
                                .arg(wGroupContainer->height())
                                .arg(groupScroll->viewport()->height())));
        const QRect lastRow =
            groupItemList->visualRect(groupItemModel->index(groupItemModel->rowCount() - 1, 0));
        QVERIFY(groupItemList->viewport()->rect().contains(lastRow));
        QCOMPARE(groupItemList->verticalScrollBar()->maximum(), 0);
        QVERIFY(lQuestionText->width() >= scroll->viewport()->width() * 9 / 10);

        // Scrolled to it, the area shows the last group whole.
        QWidget* last = &groupViews[29]->widget;
        scroll->ensureWidgetVisible(last, 0, 0);
        settle();
        const QRect shown(last->mapTo(scroll->viewport(), QPoint()), last->size());
        QVERIFY2(scroll->viewport()->rect().contains(shown),
                 qPrintable(QString("the last group at %1..%2 of %3")
                                .arg(shown.top())
                                .arg(shown.bottom())
                                .arg(scroll->viewport()->height())));
        QVERIFY(wholeInWindow(actionButtons, trainWindow));

        // Judged, the next review stands below the area, in sight.
        const auto savedDays = nextReviewDays;
        nextReviewDays = [](const Question&, int, int64_t) -> std::optional<int32_t> { return 3; };
        scroll->verticalScrollBar()->setValue(0);
        key(Qt::Key_Space);
        settle();
        QVERIFY(practiceNext->isVisible());
        QVERIFY(!scroll->isAncestorOf(practiceNext));
        QVERIFY(wholeInWindow(practiceNext, trainWindow));
        nextReviewDays = savedDays;
    }

    // A plain question with a long answer: the grades, their intervals and the
    // next review stay below the scrolling area, in sight.
    void gradesStayInSightOfALongAnswer() {
        const auto savedDays = nextReviewDays;
        nextReviewDays = [](const Question&, int grade, int64_t) -> std::optional<int32_t> {
            return grade == 3 ? 5 : 1;
        };
        const std::string answer = words(300, "answer");
        auto* built = kept.keep(
            makeMultiQuestion(words(60, "question").c_str(), Regular, {{answer.c_str()}}));
        practise({built});
        key(Qt::Key_Space);
        key(Qt::Key_Y);
        settle();
        auto* scroll = trainWindow->findChild<QScrollArea*>("questionScroll");
        QVERIFY(scroll->verticalScrollBar()->maximum() > 0);
        for (const QWidget* shown : std::initializer_list<const QWidget*>{
                 btnKnewIt, btnDidntKnow, intervalKnew, intervalDidnt, practiceNext}) {
            QVERIFY(shown->isVisible());
            QVERIFY(!scroll->isAncestorOf(shown));
            QVERIFY2(wholeInWindow(shown, trainWindow), qPrintable(shown->objectName()));
        }
        QVERIFY(wholeInWindow(actionButtons, trainWindow));
        nextReviewDays = savedDays;
    }

    // Keys 1-9 have targets: a badge before each of the first nine choices, drawn
    // by the delegate, and a label beside the first nine group names; the texts
    // stay the elements' and the groups' own.
    void keysHaveVisibleTargets() {
        MultiElementQuestion* choice = kept.keep(makeMultiQuestion("Pick", MultiChoice, {}));
        for (int i = 0; i < 10; ++i) {
            choice->Choices.push_back({"choice " + std::to_string(i), false});
        }
        practise({choice});
        QCOMPARE(rowTexts(multiChoiceModel).front(), QString("choice 0"));
        QCOMPARE(rowTexts(multiChoiceModel).back(), QString("choice 9"));
        // The badge stands at the left of the row, where a row past the ninth has none.
        const QRect badgeArea(0, 0, 22, 30);
        QVERIFY(darkPixels(paintedRow(multiChoiceList, 0), badgeArea) > 20);
        QVERIFY(darkPixels(paintedRow(multiChoiceList, 8), badgeArea) > 20);
        QCOMPARE(darkPixels(paintedRow(multiChoiceList, 9), badgeArea), 0);
        QVERIFY(paintedRow(multiChoiceList, 0) != paintedRow(multiChoiceList, 1));

        GroupQuestion* groups = kept.keep(makeGroupQuestion("Sort", {}));
        for (int g = 0; g < 10; ++g) {
            groups->Groups.push_back({"group " + std::to_string(g), {"e" + std::to_string(g)}});
        }
        practise({groups});
        for (int g = 0; g < 10; ++g) {
            const GroupView* view = groupViews[size_t(g)];
            QCOMPARE(view->label.text(), QString("group %1").arg(g));
            QCOMPARE(view->key.objectName(), QString("groupKey"));
            QCOMPARE(view->key.isHidden(), g >= 9);
            if (g < 9) {
                QCOMPARE(view->key.text(), QString::number(g + 1));
                // Beside the name, on its left.
                QVERIFY(view->key.geometry().right() < view->label.geometry().left());
                QVERIFY(std::abs(view->key.geometry().center().y() -
                                 view->label.geometry().center().y()) < 4);
            }
        }
        // The badge's key does what it says: 3 moves the element into the third group.
        key(Qt::Key_3);
        QCOMPARE(rowTexts(&groupViews[2]->itemModel), QStringList{"e0"});
    }

    // A judged row carries a tick or a cross at its right edge, beside its colour.
    void judgedRowsSayRightOrWrong() {
        auto* choice =
            kept.keep(makeMultiQuestion("Primes?", MultiChoice, {{"2", true}, {"4"}, {"9"}}));
        practise({choice});
        const QRect markArea(300 - 24, 0, 24, 30);
        for (int row = 0; row < 3; ++row) {
            QCOMPARE(darkPixels(paintedRow(multiChoiceList, row), markArea, 160), 0);
        }
        key(Qt::Key_1);
        key(Qt::Key_2);
        key(Qt::Key_Space); // row 0 right, row 1 wrong (ticked), row 2 right
        QCOMPARE(rowMarks(multiChoiceModel), (std::vector<int>{Correct, Incorrect, Correct}));
        const QImage right = paintedRow(multiChoiceList, 0).copy(markArea);
        const QImage wrong = paintedRow(multiChoiceList, 1).copy(markArea);
        QVERIFY(darkPixels(right, right.rect(), 160) > 5);
        QVERIFY(darkPixels(wrong, wrong.rect(), 160) > 5);
        // Told apart without colour: the two glyphs have shapes of their own.
        QVERIFY(darkMask(right, 160) != darkMask(wrong, 160));
        QCOMPARE(paintedRow(multiChoiceList, 2).copy(markArea), right);
    }
};

QTEST_MAIN(ReadabilityTest)
#include "readability_test.moc"
