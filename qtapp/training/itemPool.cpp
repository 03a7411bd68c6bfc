#include <cassert>
#include <fmt/core.h>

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

// Takes the rows out without deleting their items, which go back to the pool.
static void releaseAllInModel(QStandardItemModel* model) {
    const int rows = model->rowCount();
    for (int i = 0; i < rows; ++i) {
        QStandardItem* item = model->item(0, 0);
        model->takeRow(0);
        releaseItem(&item);
    }
}

void releaseAllItems() {
    fmt::print("Starting release, currently in the pool: {}\n", itemPool.size());
    releaseAllInModel(multiChoiceModel);
    releaseAllInModel(groupItemModel);
    releaseAllInModel(orderModel);
    for (GroupView* view : groupViews) {
        releaseAllInModel(&view->itemModel);
    }
    fmt::print("All items released, currently in the pool: {}\n", itemPool.size());
}

size_t itemsInUse() {
    return createdItems - itemPool.size();
}

size_t itemsCreated() {
    return createdItems;
}
