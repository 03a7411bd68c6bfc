#include <cassert>
#include <fmt/core.h>

#include "standardOutput.h"
#include "trainInternal.h"

// Never destroyed: the pooled items stay reachable until the process ends.
std::vector<QStandardItem*>& itemPool = *new std::vector<QStandardItem*>();
static size_t createdItems = 0;

QStandardItem* acquireItem() {
    if (itemPool.empty()) {
        for (size_t i = 0; i < itemBatchSize; ++i) {
            itemPool.push_back(new QStandardItem());
        }
        createdItems += itemBatchSize;
    }
    QStandardItem* item = itemPool.back();
    itemPool.pop_back();
    assert(item->model() == nullptr && "a pooled item is in no model");
    return item;
}

void releaseItem(QStandardItem** item) {
    assert(*item != nullptr && (*item)->model() == nullptr && "only a taken-out item returns");
    assert(itemPool.size() < createdItems && "an item returns to the pool once");
    itemPool.push_back(*item);
    *item = nullptr;
}

void appendRows(QStandardItemModel* model, const QList<QStandardItem*>& items) {
    if (!items.isEmpty()) {
        model->invisibleRootItem()->appendRows(items);
    }
}

// Takes the items out without deleting them, from the end, and gives them back
// to the pool; then the emptied rows go in one removal, which the views hear of
// once. Nothing reads the model between the two steps.
static void releaseAllInModel(QStandardItemModel* model) {
    const int rows = model->rowCount();
    if (rows == 0) {
        return;
    }
    const bool wasBlocked = model->blockSignals(true);
    for (int row = rows - 1; row >= 0; --row) {
        QStandardItem* item = model->takeItem(row, 0);
        releaseItem(&item);
    }
    model->blockSignals(wasBlocked);
    model->removeRows(0, rows);
}

void releaseAllItems() {
    printOut("Starting release, currently in the pool: {}\n", itemPool.size());
    releaseAllInModel(multiChoiceModel);
    releaseAllInModel(groupItemModel);
    releaseAllInModel(orderModel);
    for (GroupView* view : groupViews) {
        releaseAllInModel(&view->itemModel);
    }
    printOut("All items released, currently in the pool: {}\n", itemPool.size());
}

size_t itemsInUse() {
    return createdItems - itemPool.size();
}

size_t itemsCreated() {
    return createdItems;
}
