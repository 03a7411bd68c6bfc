#include <algorithm>
#include <cassert>
#include <fmt/core.h>

#include "mainWindow.h"
#include "standardOutput.h"

std::vector<ErrorView*> errorPool;
std::vector<ErrorView*> errorViews;

// Boxes in use that a caller names (showErrorBox's `owner`), with that name:
// it is cleared when the box goes back to the pool, by whichever path.
static std::vector<std::pair<ErrorView*, ErrorView**>> owners;

// Boxes are made this many at a time, placed hidden in the card column.
static constexpr int errorBatch = 50;

ErrorView* makeErrorView() {
    auto* view = new ErrorView();
    view->box.setObjectName("error-box");
    view->box.setLayout(&view->layout);
    view->box.setMinimumHeight(30);
    view->box.setStyleSheet(
        QString("QWidget#error-box {border: 1px solid red;background: %2;}").arg("#F7F7F7"));
    view->layout.addWidget(&view->label);
    view->label.setWordWrap(true);
    view->label.setTextFormat(Qt::PlainText);
    keepTextDark(view->label);
    return view;
}

ErrorView* acquireError() {
    if (errorPool.empty()) {
        for (int i = 0; i < errorBatch; ++i) {
            ErrorView* view = makeErrorView();
            errorPool.push_back(view);
            hKrelScroll->addWidget(&view->box);
            view->box.hide();
        }
    }
    ErrorView* view = errorPool.back();
    errorPool.pop_back();
    errorViews.push_back(view);
    printOut(acquiredMessage, errorPool.size());
    return view;
}

void releaseError(ErrorView** item) {
    assert(*item != nullptr);
    assert(std::find(errorPool.begin(), errorPool.end(), *item) == errorPool.end());
    assert(std::find(errorViews.begin(), errorViews.end(), *item) == errorViews.end());
    auto owned = std::find_if(owners.begin(), owners.end(),
                              [item](const auto& entry) { return entry.first == *item; });
    if (owned != owners.end()) {
        *owned->second = nullptr;
        owners.erase(owned);
    }
    errorPool.push_back(*item);
    *item = nullptr;
    printOut(releasedMessage, errorPool.size());
}

ErrorView* showErrorBox(const std::string& text, ErrorView** owner, const std::string& hint) {
    hKrelScroll->removeItem(krelSpacer);
    ErrorView* view = owner != nullptr ? *owner : nullptr;
    if (view == nullptr) {
        view = acquireError();
        if (owner != nullptr) {
            *owner = view;
            owners.emplace_back(view, owner);
        }
    }
    view->label.setText(QString::fromStdString(text));
    // A box from the pool may still carry the hint of its last error.
    view->box.setToolTip(QString::fromStdString(hint));
    view->label.setToolTip(view->box.toolTip());
    view->box.show();
    // Adding it again moves the box behind every card.
    hKrelScroll->addWidget(&view->box);
    hKrelScroll->addItem(krelSpacer);
    return view;
}

void releaseShownError(ErrorView** owner) {
    ErrorView* view = *owner;
    if (view == nullptr) {
        return;
    }
    errorViews.erase(std::find(errorViews.begin(), errorViews.end(), view));
    view->box.hide();
    releaseError(&view);
}

void releaseErrorViews() {
    while (!errorViews.empty()) {
        ErrorView* view = errorViews.back();
        errorViews.pop_back();
        view->box.hide();
        releaseError(&view);
    }
}

// The members are declared parent first, so they are destroyed children
// first and each leaves the card column on its own.
void destroyErrorViews() {
    for (ErrorView* view : errorViews) {
        delete view;
    }
    for (ErrorView* view : errorPool) {
        delete view;
    }
    errorViews.clear();
    errorPool.clear();
    for (auto& [view, owner] : owners) {
        *owner = nullptr;
    }
    owners.clear();
}
