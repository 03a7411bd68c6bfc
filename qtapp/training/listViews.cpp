#include "listViews.h"

#include <QDrag>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <algorithm>

#include "trainInternal.h"

const char* const listStyle = "QListView {   background-color: white;   border: 0px solid black;}"
                              "QListView::item::first {   padding: 5px 0 0 0;}"
                              "QListView::item {   color: black;   padding: 5px;   "
                              "background-color: none;}"
                              "QListView::item:selected {   background-color: transparent;   "
                              "padding-left: 0px;   margin-left: 0px;}"
                              "QListView::item:hover {   background-color: lightyellow;   "
                              "padding-left: 0px;   margin-left: 0px;}";

// What every list of the window shares: the look, drops, and no editing or focus.
static void setupListView(QListView* view) {
    view->setStyleSheet(listStyle);
    view->setAcceptDrops(true);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setFocusPolicy(Qt::NoFocus);
    // A long element wraps and its row grows to show it whole.
    view->setWordWrap(true);
    view->setUniformItemSizes(false);
    // The style sheet fixes a white background; on a dark desktop palette the
    // text must not stay light.
    QPalette palette = view->palette();
    palette.setColor(QPalette::Text, Qt::black);
    palette.setColor(QPalette::WindowText, Qt::black);
    view->setPalette(palette);
}

// The width the question area gives a list; 0 while it is not laid out.
static int questionAreaWidth() {
    if (questionScroll == nullptr || !questionScroll->isVisible()) {
        return 0;
    }
    const QMargins margins = vQuestionBox->contentsMargins();
    return questionScroll->viewport()->width() - margins.left() - margins.right();
}

void fitRowsTo(QListView* list, int rows) {
    const bool wrapped = rows <= wrappedRowsLimit;
    if (list->wordWrap() != wrapped) {
        list->setWordWrap(wrapped);
    }
    if (list->uniformItemSizes() == wrapped) {
        list->setUniformItemSizes(!wrapped);
    }
}

// A row of one line of text, with the style's padding.
static int oneLineRowHeight(const QListView& view) {
    return view.fontMetrics().height() + 12;
}

QSize WholeRowsHint::of(const QListView& view, const QStyleOptionViewItem& option,
                        QSize fallback) const {
    const int areaWidth = questionAreaWidth();
    if (areaWidth <= 0 || view.model() == nullptr) {
        return fallback;
    }
    if (areaWidth == width) {
        return hint;
    }
    const int frame = 2 * view.frameWidth();
    QStyleOptionViewItem row(option);
    row.rect = QRect(0, 0, std::max(1, areaWidth - frame), 1);
    // One empty row below the last: room to drop an element after the others.
    int height = frame + oneLineRowHeight(view);
    const QAbstractItemModel& model = *view.model();
    const int rows = model.rowCount(view.rootIndex());
    // Rows of one size: the first measures them all.
    const int measured = view.uniformItemSizes() ? std::min(rows, 1) : rows;
    for (int i = 0; i < measured; ++i) {
        const QModelIndex index = model.index(i, 0, view.rootIndex());
        const int rowHeight = view.itemDelegate(index)->sizeHint(row, index).height();
        height += (rowHeight + 2 * view.spacing()) * (measured == rows ? 1 : rows);
    }
    width = areaWidth;
    hint = QSize(areaWidth, height);
    return hint;
}

// A change of the rows or their texts changes the size the list asks for.
static bool changesSize(const QVector<int>& roles) {
    return roles.isEmpty() || roles.contains(Qt::DisplayRole) || roles.contains(Qt::EditRole) ||
           roles.contains(Qt::CheckStateRole);
}

// A list whose height is its rows' never scrolls itself: the question area
// does. Its own scroll bar, once shown by a passing size, would narrow the rows,
// wrap them taller and so keep itself in sight with a row cut.
static void setupWholeRowsView(QListView* view) {
    setupListView(view);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

MultiChoiceListView::MultiChoiceListView(QWidget* parent) : QListView(parent) {
    setupWholeRowsView(this);
    setSelectionMode(QAbstractItemView::NoSelection);
}

// The list starts no drag of its own, so whatever is dropped here comes from
// elsewhere; letting the view take it would add rows that no pool gave out.
void MultiChoiceListView::dropEvent(QDropEvent* event) {
    event->ignore();
}

void MultiChoiceListView::mousePressEvent(QMouseEvent* event) {
    pressedRow = indexAt(event->pos());
    stateAtPress = pressedRow.data(Qt::CheckStateRole);
    QListView::mousePressEvent(event);
}

// The view itself toggles a row only when its box was hit; any other click on
// the row toggles it here.
void MultiChoiceListView::mouseReleaseEvent(QMouseEvent* event) {
    QListView::mouseReleaseEvent(event);
    const QModelIndex released = indexAt(event->pos());
    if (event->button() == Qt::LeftButton && released.isValid() && released == pressedRow &&
        released.data(Qt::CheckStateRole) == stateAtPress) {
        toggleChoice(released.row());
    }
    pressedRow = QPersistentModelIndex();
}

// A style sheet or font set once the list sits in its window changes its
// frame and its rows: the measured height is stale then.
static void forgetOnStyleChange(QListView& view, WholeRowsHint& hint, const QEvent& event) {
    if (event.type() == QEvent::StyleChange || event.type() == QEvent::FontChange) {
        hint.forget();
        view.updateGeometry();
    }
}

void MultiChoiceListView::changeEvent(QEvent* event) {
    QListView::changeEvent(event);
    forgetOnStyleChange(*this, wholeRows, *event);
}

void OrderListView::changeEvent(QEvent* event) {
    QListView::changeEvent(event);
    forgetOnStyleChange(*this, wholeRows, *event);
}

// A resize lays wrapped rows out again only a tenth of a second later; till then
// the list keeps the rows and the scroll bar of its old size, so a list just
// grown to hold its rows whole would show a scroll bar and a cut row. Laying
// them out at once costs what measuring the hint at that width already did.
void MultiChoiceListView::resizeEvent(QResizeEvent* event) {
    QListView::resizeEvent(event);
    executeDelayedItemsLayout();
}

QSize MultiChoiceListView::sizeHint() const {
    return wholeRows.of(*this, viewOptions(), QListView::sizeHint());
}

void MultiChoiceListView::rowsInserted(const QModelIndex& parent, int start, int end) {
    QListView::rowsInserted(parent, start, end);
    wholeRows.forget();
    updateGeometry();
}

void MultiChoiceListView::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) {
    QListView::rowsAboutToBeRemoved(parent, start, end);
    wholeRows.forget();
    updateGeometry();
}

void MultiChoiceListView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                      const QVector<int>& roles) {
    QListView::dataChanged(topLeft, bottomRight, roles);
    if (changesSize(roles)) {
        wholeRows.forget();
        updateGeometry();
    }
}

OrderListView::OrderListView(QWidget* parent) : QListView(parent) {
    setupWholeRowsView(this);
    setDragDropMode(QAbstractItemView::InternalMove);
}

// The drop is always ignored, so the drag ends without an action and the view
// itself never inserts or removes a row: the swap of two texts is the whole effect.
void OrderListView::dropEvent(QDropEvent* event) {
    dragLeftQuestionArea();
    event->ignore();
    if (event->source() != this) {
        return;
    }
    swapOrderElements(model(), currentIndex(), indexAt(event->pos()));
}

// Laid out at once, as the multiple-choice list is.
void OrderListView::resizeEvent(QResizeEvent* event) {
    QListView::resizeEvent(event);
    executeDelayedItemsLayout();
}

QSize OrderListView::sizeHint() const {
    return wholeRows.of(*this, viewOptions(), QListView::sizeHint());
}

void OrderListView::rowsInserted(const QModelIndex& parent, int start, int end) {
    QListView::rowsInserted(parent, start, end);
    wholeRows.forget();
    updateGeometry();
}

void OrderListView::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) {
    QListView::rowsAboutToBeRemoved(parent, start, end);
    wholeRows.forget();
    updateGeometry();
}

// A swap changes two texts; wrapped, their rows may change height.
void OrderListView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                const QVector<int>& roles) {
    QListView::dataChanged(topLeft, bottomRight, roles);
    if (changesSize(roles)) {
        wholeRows.forget();
        updateGeometry();
    }
}

MoveListView::MoveListView(QWidget* parent) : QListView(parent) {
    setupListView(this);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::MoveAction);
}

QSize MoveListView::sizeHint() const {
    const QSize base = QListView::sizeHint();
    if (this != groupItemList || model() == nullptr) {
        return base;
    }
    const int width = viewport()->width();
    if (width != hintWidth) {
        const int rows = model()->rowCount(rootIndex());
        // Rows of one size (a long list) are measured by the first.
        const int measured = uniformItemSizes() ? std::min(rows, 1) : rows;
        int height = 2 * frameWidth() + oneLineRowHeight(*this);
        for (int i = 0; i < measured; ++i) {
            height += (sizeHintForRow(i) + 2 * spacing()) * (measured == rows ? 1 : rows);
        }
        hintWidth = width;
        hintHeight = height;
    }
    return {base.width(), std::max(hintHeight, minimumSizeHint().height())};
}

void MoveListView::rowsChanged() {
    if (this == groupItemList) {
        hintWidth = -1;
        updateGeometry();
    }
}

void MoveListView::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) {
    QListView::rowsAboutToBeRemoved(parent, start, end);
    rowsChanged();
}

void MoveListView::resizeEvent(QResizeEvent* event) {
    QListView::resizeEvent(event);
    if (event->size().width() != event->oldSize().width()) {
        rowsChanged();
    }
}

void MoveListView::dragLeaveEvent(QDragLeaveEvent* event) {
    QListView::dragLeaveEvent(event);
    dragLeftQuestionArea();
}

void OrderListView::dragMoveEvent(QDragMoveEvent* event) {
    QListView::dragMoveEvent(event);
    dragMovedOverQuestionArea(mapToGlobal(event->pos()));
}

void OrderListView::dragLeaveEvent(QDragLeaveEvent* event) {
    QListView::dragLeaveEvent(event);
    dragLeftQuestionArea();
}

ContentHeightScrollArea::ContentHeightScrollArea() {
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize ContentHeightScrollArea::sizeHint() const {
    QSize content;
    if (widget() != nullptr) {
        content = widget()->sizeHint();
    } else if (layout() != nullptr) {
        content = layout()->sizeHint();
    }
    const int frame = 2 * frameWidth();
    return {content.width() + frame, content.height() + frame};
}

QSize ContentHeightScrollArea::minimumSizeHint() const {
    return {QScrollArea::minimumSizeHint().width(), sizeHint().height()};
}

QSize MoveListView::minimumSizeHint() const {
    return QListView::minimumSizeHint().expandedTo(
        QSize(0, 3 * oneLineRowHeight(*this) + 2 * frameWidth()));
}

void MoveListView::rowsInserted(const QModelIndex& parent, int start, int end) {
    QListView::rowsInserted(parent, start, end);
    rowsChanged();
    if (!wordWrap() && this != groupItemList) {
        fitRowsTo(this, 0);
    }
}

void MoveListView::dragEnterEvent(QDragEnterEvent* event) {
    event->acceptProposedAction();
}

void MoveListView::dragMoveEvent(QDragMoveEvent* event) {
    event->acceptProposedAction();
    dragMovedOverQuestionArea(mapToGlobal(event->pos()));
}

// Ignored like the order list's drop: the source view must not remove the row
// that moveGroupElement has already taken.
void MoveListView::dropEvent(QDropEvent* event) {
    dragLeftQuestionArea();
    event->ignore();
    moveGroupElement(event->source(), this);
}

void MoveListView::startDrag(Qt::DropActions supportedActions) {
    const QModelIndex pressed = currentIndex();
    if (!pressed.isValid()) {
        return;
    }
    QMimeData* data = model()->mimeData({pressed});
    if (data == nullptr) {
        return;
    }
    // The row as it looks, under the cursor where it was picked up.
    const QRect rect = visualRect(pressed);
    const qreal ratio = devicePixelRatioF();
    QPixmap pixmap(rect.size() * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    {
        QPainter painter(&pixmap);
        QStyleOptionViewItem option = viewOptions();
        option.rect = QRect(QPoint(0, 0), rect.size());
        option.state |= QStyle::State_Selected;
        itemDelegate(pressed)->paint(&painter, option, pressed);
    }
    auto* drag = new QDrag(this);
    drag->setPixmap(pixmap);
    drag->setMimeData(data);
    drag->setHotSpot(viewport()->mapFromGlobal(QCursor::pos()) - rect.topLeft());
    drag->exec(supportedActions, defaultDropAction());
}
