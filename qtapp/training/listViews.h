#pragma once

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QListView>
#include <QMouseEvent>
#include <QPersistentModelIndex>
#include <QVariant>

// The style sheet of every list of the training window.
extern const char* const listStyle;

// The choices of a multiple-choice question; rows change only through their check boxes.
class MultiChoiceListView : public QListView {
    Q_OBJECT
  public:
    explicit MultiChoiceListView(QWidget* parent);

  protected:
    void dropEvent(QDropEvent* event) override;
    // A click on a row's text ticks it as a click on its box does.
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    QPersistentModelIndex pressedRow;
    QVariant stateAtPress;
};

// The elements of an order question; dropping one element onto another swaps them.
class OrderListView : public QListView {
    Q_OBJECT
  public:
    explicit OrderListView(QWidget* parent);

  protected:
    void dropEvent(QDropEvent* event) override;
};

// A list of a group question; an element dropped here from another list moves here.
class MoveListView : public QListView {
    Q_OBJECT
  public:
    explicit MoveListView(QWidget* parent);

  protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    // Starts the drag as the list view does, but never removes the dragged row
    // itself, whoever takes the drop: only the window's own lists move elements.
    void startDrag(Qt::DropActions supportedActions) override;
};
