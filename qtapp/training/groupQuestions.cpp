#include <QApplication>
#include <QSizePolicy>
#include <QWindow>
#include <algorithm>
#include <cassert>
#include <cstdint>

#include "trainInternal.h"

QWidget* wGroupQuestion = nullptr;
QHBoxLayout* hGroupQuestion = nullptr;
QScrollArea* itemScroll = nullptr;
QVBoxLayout* vItems = nullptr;
QStandardItemModel* groupItemModel = nullptr;
MoveListView* groupItemList = nullptr;
QScrollArea* groupScroll = nullptr;
QWidget* wGroupContainer = nullptr;
QVBoxLayout* vGroups = nullptr;
QSpacerItem* groupSpacer = nullptr;
// Never destroyed, like the views it holds.
std::vector<GroupView*>& groupViews = *new std::vector<GroupView*>();

void makeGroupElements() {
    wGroupQuestion = new QWidget();
    hGroupQuestion = new QHBoxLayout(wGroupQuestion);

    // The unsorted elements, on the left.
    itemScroll = new ContentHeightScrollArea();
    vItems = new QVBoxLayout(itemScroll);
    groupItemModel = new QStandardItemModel();
    groupItemList = new MoveListView(nullptr);
    groupItemList->setItemDelegate(itemDelegate);
    groupItemList->setModel(groupItemModel);
    vItems->addWidget(groupItemList);

    // The groups, on the right, standing at the top of their column.
    groupScroll = new ContentHeightScrollArea();
    wGroupContainer = new QWidget();
    vGroups = new QVBoxLayout(wGroupContainer);
    groupScroll->setWidget(wGroupContainer);
    groupScroll->setWidgetResizable(true);
    groupSpacer = new QSpacerItem(50, 50, QSizePolicy::Minimum, QSizePolicy::Expanding);
    vGroups->addItem(groupSpacer);

    hGroupQuestion->addWidget(itemScroll);
    hGroupQuestion->addWidget(groupScroll);
    vQuestionBox->addWidget(wGroupQuestion);
    // Styled once it sits in the window: a styled widget given a parent is
    // polished again with all its children.
    wGroupQuestion->setStyleSheet("padding: 0; margin: 0;");
    wGroupQuestion->hide();
}

// The key that moves an element into group `index`, 1 to 9, drawn as a badge;
// later groups have none. A palette rather than a style sheet: thousands of
// group boxes are polished on their first visit.
static void showGroupKey(QLabel& key, size_t index) {
    key.setObjectName("groupKey");
    key.setTextFormat(Qt::PlainText);
    key.setAlignment(Qt::AlignCenter);
    key.setMargin(2);
    key.setAutoFillBackground(true);
    QPalette palette = key.palette();
    palette.setColor(QPalette::Window, QColor(90, 90, 90));
    palette.setColor(QPalette::WindowText, Qt::white);
    key.setPalette(palette);
    QFont font = key.font();
    font.setBold(true);
    key.setFont(font);
    key.setMinimumWidth(key.fontMetrics().horizontalAdvance(QStringLiteral("9")) + 10);
    const QString text = digitKeyOf(int(index));
    key.setText(text);
    key.setVisible(!text.isEmpty());
}

// Builds the view of the next group and puts its box in vGroups, just above the spacer.
static GroupView* makeGroup() {
    auto* view = new GroupView(wGroupContainer);
    view->itemList.setModel(&view->itemModel);
    view->itemList.setMaximumHeight(100);
    // Empty until the user sorts elements into it: it wraps once it holds some,
    // so that thousands of empty boxes lay out nothing on every resize.
    fitRowsTo(&view->itemList, wrappedRowsLimit + 1);
    view->itemList.setItemDelegate(itemDelegate);
    view->widget.setLayout(&view->vWidget);
    vGroups->insertWidget(vGroups->count() - 1, &view->widget);
    view->vWidget.addLayout(&view->hName);
    view->hName.addWidget(&view->key);
    view->hName.addWidget(&view->label, 1);
    view->vWidget.addWidget(&view->itemList);
    view->label.setTextFormat(Qt::PlainText);
    showGroupKey(view->key, groupViews.size());
    noticeChangesIn(&view->itemModel);
    return view;
}

// Where a row's element comes from; a row that points nowhere in the question
// gets a reference out of range, which is judged wrong.
static ElementRef refOf(const QStandardItem& item) {
    const int group = item.data(groupIndexRole).toInt();
    const int element = item.data(answerIndexRole).toInt();
    if (group < 0 || element < 0) {
        return {SIZE_MAX, SIZE_MAX};
    }
    return {static_cast<size_t>(group), static_cast<size_t>(element)};
}

static std::vector<ElementRef> refsOf(const QStandardItemModel& model) {
    std::vector<ElementRef> refs;
    refs.reserve(static_cast<size_t>(model.rowCount()));
    for (int i = 0; i < model.rowCount(); ++i) {
        refs.push_back(refOf(*model.item(i)));
    }
    return refs;
}

// The group an element comes from, as a red row's hint.
static std::string groupOf(const GroupQuestion& question, const QStandardItem& item) {
    const size_t group = refOf(item).group;
    return group < question.Groups.size() ? question.Groups[group].name : std::string();
}

bool judgeGroupQuestion(const GroupQuestion& question) {
    // The lists of the question's groups; views past them are hidden and empty.
    const size_t groups = std::min(question.Groups.size(), groupViews.size());
    GroupPlacement placement;
    placement.unsorted = refsOf(*groupItemModel);
    for (size_t j = 0; j < groups; ++j) {
        placement.groups.push_back(refsOf(groupViews[j]->itemModel));
    }
    const GroupJudgement judgement = judgeGroups(question, placement);

    const auto hint = [&](int, const QStandardItem& item) { return groupOf(question, item); };
    paintRows(*groupItemModel, judgement.unsorted);
    hintIncorrectRows(*groupItemModel, hint);
    groupItemList->viewport()->update();
    for (size_t j = 0; j < groups; ++j) {
        GroupView* view = groupViews[j];
        paintRows(view->itemModel, judgement.groups[j]);
        hintIncorrectRows(view->itemModel, hint);
        view->itemList.viewport()->update();
    }
    return judgement.right;
}

// Showing posts a repaint request to every widget shown, and the repaint
// manager weighs each against all of its siblings: with thousands of group boxes
// that grows with their square. A repaint of each visible window covers every one
// of those requests at once, so they are dropped in one pass instead.
static void repaintAsAWhole() {
    QCoreApplication::removePostedEvents(nullptr, QEvent::UpdateLater);
    // The windows, not QApplication::topLevelWidgets(), which walks every widget.
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        QWidget* widget = window->isVisible() ? QWidget::find(window->winId()) : nullptr;
        if (widget != nullptr) {
            widget->update();
        }
    }
}

// How many views the last group question showed; the ones past it are hidden already.
static size_t shownGroupViews = 0;

ShowAnswer setupGroupQuestion(GroupQuestion* question) {
    // Every element starts unsorted, group by group in the question's order.
    assert(groupItemModel->rowCount() == 0 && "the pool has taken every row back");
    QList<QStandardItem*> rows;
    for (size_t g = 0; g < question->Groups.size(); ++g) {
        const std::vector<std::string>& elements = question->Groups[g].elements;
        for (size_t e = 0; e < elements.size(); ++e) {
            QStandardItem* item = acquireItem();
            item->setData(NotJudged, resultMarkRole);
            item->setData(QVariant(), Qt::ToolTipRole);
            item->setCheckable(false);
            item->setData(QVariant(), Qt::CheckStateRole);
            item->setText(QString::fromStdString(elements[e]));
            item->setData(static_cast<int>(g), groupIndexRole);
            item->setData(static_cast<int>(e), answerIndexRole);
            rows.append(item);
        }
    }
    fitRowsTo(groupItemList, int(rows.size()));
    appendRows(groupItemModel, rows);
    groupItemList->viewport()->update();

    // The views stand in vGroups in their own order, above the one spacer that
    // keeps them at the top; a question shows its first views and hides the rest,
    // and a hidden view takes no room. Only views whose state changes are touched.
    // The group area is on screen here only when the last question was a group
    // question too: then each view shown would lay out the whole column again, so
    // the column is laid out once, after all of them.
    const size_t groups = question->Groups.size();
    const bool areaShown = wGroupQuestion->isVisible();
    vGroups->setEnabled(false);
    for (size_t i = groups; i < shownGroupViews; ++i) {
        groupViews[i]->widget.hide();
    }
    for (size_t i = 0; i < groups; ++i) {
        if (i == groupViews.size()) {
            groupViews.push_back(makeGroup());
        }
        GroupView* view = groupViews[i];
        view->label.setText(QString::fromStdString(question->Groups[i].name));
        view->widget.show();
    }
    shownGroupViews = groups;
    vGroups->setEnabled(true);
    if (areaShown) {
        vGroups->activate();
    }
    // Both columns ask for their content's height again.
    groupScroll->updateGeometry();
    itemScroll->updateGeometry();
    // Shown last, so that the views above change while nothing of them is on
    // screen, unless the area stayed on screen from the last group question.
    wGroupQuestion->show();
    repaintAsAWhole();
    return [question] { return judgeGroupQuestion(*question); };
}

MoveListView* findGroupList(const QObject* object) {
    if (object == nullptr) {
        return nullptr;
    }
    if (object == groupItemList) {
        return groupItemList;
    }
    for (GroupView* view : groupViews) {
        if (object == &view->itemList) {
            return &view->itemList;
        }
    }
    return nullptr;
}

bool moveGroupElement(const QObject* source, MoveListView* target) {
    MoveListView* sourceList = findGroupList(source);
    if (sourceList == nullptr || sourceList == target || findGroupList(target) == nullptr) {
        return false;
    }
    const QModelIndex pressed = sourceList->currentIndex();
    auto* sourceModel = qobject_cast<QStandardItemModel*>(sourceList->model());
    auto* targetModel = qobject_cast<QStandardItemModel*>(target->model());
    if (!pressed.isValid() || sourceModel == nullptr || targetModel == nullptr) {
        return false;
    }
    // takeRow hands the items over without deleting them.
    targetModel->appendRow(sourceModel->takeRow(pressed.row()));
    return true;
}
