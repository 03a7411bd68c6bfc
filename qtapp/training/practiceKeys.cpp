/*
 * Turns key presses into button clicks and list actions, choosing by which widgets are visible at
 * that moment. `makePracticeKeys` creates the shortcuts once, and the handlers then share
 * `keyList`, the list the cursor keys act on. `showKeysFor` clears it when a question's key help
 * is set, and the arrow, Tab and digit handlers set it again when needed. Moves made by key end in
 * `swapOrderElements` and `moveGroupElement`, the same functions the mouse drops use, so both ways
 * follow the same rules.
 */
#include <QKeySequence>
#include <algorithm>

#include "trainInternal.h"

QLabel* practiceKeys = nullptr;
QShortcut* enterShortcut = nullptr;
QShortcut* summarySpaceShortcut = nullptr;
QShortcut* knewItShortcut = nullptr;
QShortcut* digitShortcuts[10] = {};
QShortcut* upShortcut = nullptr;
QShortcut* undoShortcut = nullptr;
QShortcut* spaceGradeShortcut = nullptr;
QShortcut* altUpShortcut = nullptr;
QShortcut* tabShortcut = nullptr;
QListView* keyList = nullptr;

// A window-level key: the lists take no focus, so keys never reach them.
template <typename Handler>
static QShortcut* makeKey(const QKeySequence& sequence, std::vector<QWidget*> shownWith,
                          Handler handler) {
    auto* shortcut = new QShortcut(sequence, trainWindow);
    QObject::connect(shortcut, &QShortcut::activated, handler);
    bindShortcut(shortcut, std::move(shownWith));
    return shortcut;
}

// Enter walks through a session: judge, then go on, and from the summary on
// to the next run.
static void onEnter() {
    // An answer shown and not graded is one the user knew, as Anki's Good.
    gradeIfUngraded(true);
    // Only the first visible button is clicked. The click may bring up another of the three, and
    // without the return the same key press could click that one too.
    for (QToolButton* button : {btnTriggerAnswer, btnFinish, btnNext}) {
        if (button->isVisible()) {
            button->click();
            return;
        }
    }
    if (practiceSummary->isVisible()) {
        startFromSummary();
    }
}

// The grade buttons come first, so while they show, digits other than 1 and 3 do nothing. For
// choices, digit 1 means row 0 and digit 0 is ignored. For groups the digit is itself the list
// number, with 0 for the unsorted list.
static void onDigit(int digit) {
    if (selfGrade->isVisible()) {
        if (digit == 3) {
            clickIfVisible(btnKnewIt);
        } else if (digit == 1) {
            clickIfVisible(btnDidntKnow);
        }
    } else if (multiChoiceList->isVisible()) {
        if (digit > 0) {
            toggleChoice(digit - 1);
        }
    } else if (wGroupQuestion->isVisible()) {
        moveToGroupList(static_cast<size_t>(digit));
    }
}

// Changing `keyList` alters no model and so repaints nothing by itself; both the list that loses
// the keys and the one that gains them are updated here. Null means no list has them.
static void setKeyList(QListView* list) {
    if (keyList != nullptr) {
        keyList->viewport()->update();
    }
    keyList = list;
    if (keyList != nullptr) {
        keyList->viewport()->update();
    }
}

// An order list always takes the keys over, but in a group question a list already chosen, by Tab
// for instance, keeps them; the unsorted list is only the default.
static void onUpDown(int step) {
    if (orderList->isVisible() && keyList != orderList) {
        setKeyList(orderList);
    } else if (wGroupQuestion->isVisible() && keyList == nullptr) {
        setKeyList(groupItemList);
    }
    moveKeyCursor(step);
}

static void onAltUpDown(int step) {
    if (orderList->isVisible()) {
        setKeyList(orderList);
        moveOrderElement(step);
    }
}

// Run this after the buttons, lists and `vQuestionBox` exist: their pointers are copied into the
// shortcut bindings here, so one set later would not be seen.
void makePracticeKeys() {
    practiceKeys = new QLabel();
    practiceKeys->setObjectName("practiceKeys");
    practiceKeys->setTextFormat(Qt::PlainText);
    practiceKeys->setWordWrap(true);
    vQuestionBox->addWidget(practiceKeys);
    practiceKeys->setStyleSheet("QLabel {color: gray;}");
    practiceKeys->hide();

    const std::vector<QWidget*> enterButtons{btnTriggerAnswer, btnFinish, btnNext, practiceSummary,
                                             selfGrade};
    enterShortcut = makeKey(QKeySequence(Qt::Key_Return), enterButtons, onEnter);
    // Qt tells the keypad's Enter from the main Return key, so each needs its own shortcut.
    makeKey(QKeySequence(Qt::Key_Enter), enterButtons, onEnter);
    // Space is "Show answer" while that shows; the two never show together.
    summarySpaceShortcut =
        makeKey(QKeySequence(Qt::Key_Space), {practiceSummary}, startFromSummary);
    // "Finish" stands where "Next" was and takes its key; the two never show together.
    makeKey(QKeySequence(Qt::Key_Right), {btnFinish}, [] { clickIfVisible(btnFinish); });
    knewItShortcut =
        makeKey(QKeySequence(Qt::Key_Y), {selfGrade}, [] { clickIfVisible(btnKnewIt); });
    makeKey(QKeySequence(Qt::Key_N), {selfGrade}, [] { clickIfVisible(btnDidntKnow); });
    // Space after "Show answer" is the grade most answers get, until there is
    // a grade; then it is the focused button's again. "Show answer" and the
    // grade buttons never show together.
    spaceGradeShortcut = new QShortcut(QKeySequence(Qt::Key_Space), trainWindow);
    // This shortcut is not passed to `bindShortcut`, so it starts disabled here. Space has another
    // shortcut in this window, and when two enabled ones match, Qt reports the press as ambiguous
    // instead of activating either.
    spaceGradeShortcut->setEnabled(false);
    QObject::connect(spaceGradeShortcut, &QShortcut::activated, [] { gradeIfUngraded(true); });
    for (int digit = 0; digit <= 9; ++digit) {
        std::vector<QWidget*> elements{wGroupQuestion};
        // These widgets mirror the branches of `onDigit`: 0 names no choice, and only 1 and 3 are
        // grades.
        if (digit > 0) {
            elements.push_back(multiChoiceList);
        }
        if (digit == 1 || digit == 3) {
            elements.push_back(selfGrade);
        }
        // The digit keys have consecutive codes, so `Key_0` + 3 is `Key_3`. The handler captures
        // the digit by value because the loop variable changes.
        digitShortcuts[digit] = makeKey(QKeySequence(Qt::Key_0 + digit), std::move(elements),
                                        [digit] { onDigit(digit); });
    }
    const std::vector<QWidget*> cursorLists{orderList, wGroupQuestion};
    upShortcut = makeKey(QKeySequence(Qt::Key_Up), cursorLists, [] { onUpDown(-1); });
    makeKey(QKeySequence(Qt::Key_Down), cursorLists, [] { onUpDown(1); });
    altUpShortcut =
        makeKey(QKeySequence(int(Qt::ALT) | int(Qt::Key_Up)), {orderList}, [] { onAltUpDown(-1); });
    makeKey(QKeySequence(int(Qt::ALT) | int(Qt::Key_Down)), {orderList}, [] { onAltUpDown(1); });
    tabShortcut = makeKey(QKeySequence(Qt::Key_Tab), {wGroupQuestion}, nextGroupList);
    undoShortcut = new QShortcut(QKeySequence(int(Qt::CTRL) | int(Qt::Key_Z)), trainWindow);
    QObject::connect(undoShortcut, &QShortcut::activated, undoLast);
}

static const char* keysTextOf(const Question* question) {
    if (question == nullptr) {
        return nullptr;
    }
    switch (kindOf(*question)) {
    case QuestionKind::Regular:
        // Also what kindOf makes of a type out of range, which shows nothing.
        return static_cast<const MultiElementQuestion*>(question)->type == Regular ? regularKeysText
                                                                                   : nullptr;
    case QuestionKind::MultiChoice:
        return multiChoiceKeysText;
    case QuestionKind::Order:
        return orderKeysText;
    case QuestionKind::Groups:
        return groupKeysText;
    }
    return nullptr;
}

// Dropping the key list first keeps the cursor keys from acting on a list of the question before.
// A null question, or one without a help text, hides the label.
void showKeysFor(const Question* question) {
    setKeyList(nullptr);
    const char* text = keysTextOf(question);
    practiceKeys->setText(text == nullptr ? QString() : QString::fromUtf8(text));
    practiceKeys->setVisible(text != nullptr);
}

// The model returns null for a row it does not have, so pressing 7 with four choices changes
// nothing.
void toggleChoice(int row) {
    QStandardItem* item = multiChoiceModel->item(row);
    if (item == nullptr) {
        return;
    }
    item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
}

void moveKeyCursor(int step) {
    if (keyList == nullptr || keyList->model()->rowCount() == 0) {
        return;
    }
    const int rows = keyList->model()->rowCount();
    const QModelIndex current = keyList->currentIndex();
    // The cursor stops at the ends: in 5 rows, a step of 1 from row 4 gives 5, clamped back to 4.
    // Without a current row it starts at row 0, whatever the step. The check for an empty list
    // above keeps the upper bound from falling below 0.
    const int row = current.isValid() ? std::clamp(current.row() + step, 0, rows - 1) : 0;
    keyList->setCurrentIndex(keyList->model()->index(row, 0));
    keyList->viewport()->update();
}

// The first press with no current row only puts the cursor on one, through `moveKeyCursor`, which
// needs `keyList` to be the order list already, as `onAltUpDown` sees to.
void moveOrderElement(int step) {
    const QModelIndex current = orderList->currentIndex();
    if (!current.isValid()) {
        moveKeyCursor(0);
        return;
    }
    // From the top row a step of -1 asks for row -1, which yields an invalid index; the swap then
    // refuses and the cursor stays.
    const QModelIndex neighbour = orderModel->index(current.row() + step, 0);
    if (swapOrderElements(orderModel, current, neighbour)) {
        // The swap exchanges contents, not rows, so the cursor has to move along to stay on the
        // same element.
        orderList->setCurrentIndex(neighbour);
    }
}

// A list's position here is the digit that targets it: 0 is the unsorted list, 1 the first group.
// Collecting ends at the first hidden group, so shown groups must stand together at the front of
// `groupViews`.
std::vector<MoveListView*> shownGroupLists() {
    std::vector<MoveListView*> lists{groupItemList};
    for (GroupView* view : groupViews) {
        if (view->widget.isHidden()) {
            break;
        }
        lists.push_back(&view->itemList);
    }
    return lists;
}

static void ensureCurrent(QListView* list) {
    if (!list->currentIndex().isValid() && list->model()->rowCount() > 0) {
        list->setCurrentIndex(list->model()->index(0, 0));
    }
}

void nextGroupList() {
    const std::vector<MoveListView*> lists = shownGroupLists();
    size_t at = 0;
    while (at < lists.size() && lists[at] != keyList) {
        ++at;
    }
    // Tries the lists after the current one in a circle and skips empty ones. From list 2 of 3 the
    // order is 0, 1, 2, so the last try is the current list itself; if all are empty, nothing
    // changes.
    for (size_t step = 1; step <= lists.size(); ++step) {
        MoveListView* list = lists[(at + step) % lists.size()];
        if (list->model()->rowCount() > 0) {
            setKeyList(list);
            ensureCurrent(list);
            return;
        }
    }
}

// With the unsorted list and three groups shown, digits 0 to 3 are targets and 4 is ignored before
// anything changes.
void moveToGroupList(size_t target) {
    const std::vector<MoveListView*> lists = shownGroupLists();
    if (target >= lists.size()) {
        return;
    }
    if (keyList == nullptr) {
        setKeyList(groupItemList);
    }
    // `moveGroupElement` is told the two lists but no row, so a current row is settled beforehand
    // where the list has any.
    ensureCurrent(keyList);
    moveGroupElement(keyList, lists[target]);
    keyList->viewport()->update();
}
