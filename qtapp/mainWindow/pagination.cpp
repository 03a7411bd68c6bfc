#include <algorithm>

#include "mainWindow.h"

int currentPage = 0;
std::vector<Page> pages;
QList<QToolButton*> paginationButtons;
QToolButton* firstButton = nullptr;
QToolButton* prevButton = nullptr;
QToolButton* nextButton = nullptr;
QToolButton* lastButton = nullptr;
QLabel* paginationLabel = nullptr;

static constexpr int pageSize = 8;
// Page numbers offered on each side of the current page.
static constexpr int pageReach = 2;

static int pageCount() {
    return static_cast<int>(pages.size());
}

void makePages() {
    pages.clear();
    int n = static_cast<int>(questions.size());
    for (int start = 0; start < n; start += pageSize) {
        pages.push_back({start, std::min(start + pageSize, n)});
    }
    if (pages.empty()) {
        pages.push_back({0, 0});
    }
}

void SwitchPage(int pageIdx) {
    currentPage = pageIdx;
    for (QToolButton* button : paginationButtons) {
        button->hide();
    }
    paginationLabel->setText(QString::asprintf("Page: %d", pageIdx + 1));

    // Closed by the back's own state: a hidden card may still have it open.
    for (Krel* card : krels) {
        if (!card->wBack.isHidden()) {
            card->wBack.hide();
            card->showButton.setText("Show");
        }
    }

    // The current page's own button stays hidden; the caption names it.
    auto button = paginationButtons.begin();
    for (int k = -pageReach; k <= pageReach; ++k) {
        int p = pageIdx + k;
        if (p < 0 || p >= pageCount()) {
            continue;
        }
        (*button)->setText(QString::asprintf("%d", p + 1));
        (*button)->setVisible(k != 0);
        ++button;
    }

    firstButton->setVisible(pageIdx > 0);
    prevButton->setVisible(pageIdx > 0);
    nextButton->setVisible(pageIdx < pageCount() - 1);
    lastButton->setVisible(pageIdx < pageCount() - 1);

    const Page& page = pages[static_cast<size_t>(pageIdx)];
    std::vector<Question*> pageQuestions(questions.begin() + page.start,
                                         questions.begin() + page.end);
    CreateKrels(pageQuestions);
}

void hidePageRow() {
    currentPage = 0;
    for (QToolButton* button : paginationButtons) {
        button->hide();
    }
    firstButton->hide();
    prevButton->hide();
    nextButton->hide();
    lastButton->hide();
    paginationLabel->clear();
}

// The buttons are hidden whenever their target would not exist, but a hidden
// button can still be clicked from code: every handler goes through this
// check. (Every load first leaves one empty page and page 0, so `currentPage`
// never describes an earlier file.)
static void switchToValidPage(int pageIdx) {
    if (pageIdx >= 0 && pageIdx < pageCount()) {
        SwitchPage(pageIdx);
    }
}

void onFirstPage() {
    switchToValidPage(0);
}

void onPrevPage() {
    switchToValidPage(currentPage - 1);
}

void onPageNumber(QToolButton* elButton) {
    switchToValidPage(elButton->text().toInt() - 1);
}

void onNextPage() {
    switchToValidPage(currentPage + 1);
}

void onLastPage() {
    switchToValidPage(pageCount() - 1);
}
