#pragma once

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QListView>
#include <QMouseEvent>
#include <QPersistentModelIndex>
#include <QResizeEvent>
#include <QScrollArea>
#include <QSize>
#include <QStyleOptionViewItem>
#include <QVariant>
#include <QVector>

// The style sheet of every list of the training window.
extern const char* const listStyle;

// Up to this many rows, each row of a list wraps its text and is as tall as
// it needs; a longer list, which no one reads row by row, has rows of one line,
// measured once: measuring every row of 10,000 takes a quarter of a second.
inline constexpr int wrappedRowsLimit = 256;
// Sets `list` up for `rows` rows, as the limit says.
void fitRowsTo(QListView* list, int rows);

// A list of the question area shows every row whole: its size hint is as wide
// as the area and as tall as its rows wrapped to that width, so that the area
// scrolls instead of the list. The rows are measured again only when they or
// the width change.
class WholeRowsHint {
  public:
    QSize of(const QListView& view, const QStyleOptionViewItem& option, QSize fallback) const;
    void forget() { width = -1; }

  private:
    mutable int width = -1;
    mutable QSize hint;
};

// The choices of a multiple-choice question; rows change only through their check boxes.
class MultiChoiceListView : public QListView {
    Q_OBJECT
  public:
    explicit MultiChoiceListView(QWidget* parent);
    QSize sizeHint() const override;

  protected:
    void rowsInserted(const QModelIndex& parent, int start, int end) override;
    void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QVector<int>& roles) override;
    void dropEvent(QDropEvent* event) override;
    // A click on a row's text ticks it as a click on its box does.
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    QPersistentModelIndex pressedRow;
    QVariant stateAtPress;
    WholeRowsHint wholeRows;
};

// A drag over the question area at `globalPos`: near the top or bottom edge
// of the area it scrolls, until the drag moves away or is gone.
void dragMovedOverQuestionArea(QPoint globalPos);
void dragLeftQuestionArea();

// The elements of an order question; dropping one element onto another swaps them.
class OrderListView : public QListView {
    Q_OBJECT
  public:
    explicit OrderListView(QWidget* parent);
    QSize sizeHint() const override;

  protected:
    void dropEvent(QDropEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void rowsInserted(const QModelIndex& parent, int start, int end) override;
    void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QVector<int>& roles) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    WholeRowsHint wholeRows;
};

// A list of a group question; an element dropped here from another list moves here.
class MoveListView : public QListView {
    Q_OBJECT
  public:
    explicit MoveListView(QWidget* parent);
    // Tall enough for three rows of one line at least.
    QSize minimumSizeHint() const override;
    // The unsorted list is as tall as its rows: the question area scrolls, not it.
    QSize sizeHint() const override;

  protected:
    // The first rows a group's empty list takes make it wrap them.
    void rowsInserted(const QModelIndex& parent, int start, int end) override;
    void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;
    void resizeEvent(QResizeEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;

  protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    // Starts the drag as the list view does, but never removes the dragged row
    // itself, whoever takes the drop: only the window's own lists move elements.
    void startDrag(Qt::DropActions supportedActions) override;

  private:
    void rowsChanged();
    mutable int hintWidth = -1; // the width the cached height was measured at; -1 for none
    mutable int hintHeight = 0;
};

// A scroll area of the group question that shows no scroll bar and asks for
// its content's height, so that the question area alone scrolls.
class ContentHeightScrollArea : public QScrollArea {
  public:
    ContentHeightScrollArea();
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
};
