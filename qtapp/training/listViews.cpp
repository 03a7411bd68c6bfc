#include "listViews.h"

#include <QDrag>
#include <QPainter>
#include <QPalette>
#include <QPixmap>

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
    // Every element is one line of text: measuring one row sizes them all.
    view->setUniformItemSizes(true);
    // The style sheet fixes a white background; on a dark desktop palette the
    // text must not stay light.
    QPalette palette = view->palette();
    palette.setColor(QPalette::Text, Qt::black);
    palette.setColor(QPalette::WindowText, Qt::black);
    view->setPalette(palette);
}

MultiChoiceListView::MultiChoiceListView(QWidget* parent) : QListView(parent) {
    setupListView(this);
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

OrderListView::OrderListView(QWidget* parent) : QListView(parent) {
    setupListView(this);
    setDragDropMode(QAbstractItemView::InternalMove);
}

// The drop is always ignored, so the drag ends without an action and the view
// itself never inserts or removes a row: the swap of two texts is the whole effect.
void OrderListView::dropEvent(QDropEvent* event) {
    event->ignore();
    if (event->source() != this) {
        return;
    }
    swapOrderElements(model(), currentIndex(), indexAt(event->pos()));
}

MoveListView::MoveListView(QWidget* parent) : QListView(parent) {
    setupListView(this);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::MoveAction);
}

void MoveListView::dragEnterEvent(QDragEnterEvent* event) {
    event->acceptProposedAction();
}

void MoveListView::dragMoveEvent(QDragMoveEvent* event) {
    event->acceptProposedAction();
}

// Ignored like the order list's drop: the source view must not remove the row
// that moveGroupElement has already taken.
void MoveListView::dropEvent(QDropEvent* event) {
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
