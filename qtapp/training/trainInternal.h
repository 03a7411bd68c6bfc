#pragma once

// The training window's own globals and operations, shared by its source files
// and its tests. The rest of the program sees only trainWindow.h.

#include <QColor>
#include <QHBoxLayout>
#include <QLabel>
#include <QModelIndex>
#include <QScrollArea>
#include <QShortcut>
#include <QSpacerItem>
#include <QStandardItem>
#include <QStandardItemModel>
#include <QString>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "judges.h"
#include "listViews.h"
#include "parser.h"
#include "practiceRun.h"
#include "trainWindow.h"

// Result mark of a list item, stored under resultMarkRole.
enum ResultMark : int {
    NotJudged = 0,
    Correct = 1,
    Incorrect = 2,
};
// Background of each mark, in the order of ResultMark.
inline const QColor resultMarkColors[] = {Qt::lightGray, Qt::green, Qt::red};
inline constexpr int resultMarkRole = Qt::UserRole + 1;
// Where a row's element sits in its question: the index of an order element in
// `Choices`, of a group element in its group's `elements`, and that group's index.
// Judging reads the question's own bytes through them, never the row's text,
// which cannot hold bytes that are not UTF-8.
inline constexpr int answerIndexRole = Qt::UserRole + 2;
inline constexpr int groupIndexRole = Qt::UserRole + 3;

// What "Show answer" does for the question on screen: the whole question's
// judgement, or nothing for a plain answer, which the user grades. Empty for none.
using ShowAnswer = std::function<std::optional<bool>()>;

// Puts a list of the question area in place, hidden: it shows `model`, may grow
// past its size hint to the room the area gives it, and paints its items' result marks.
void placeQuestionList(QListView* list, QStandardItemModel* model);

// Marks the first rows of `model` correct or incorrect, as `rows` says. The
// views hear of it once, for the whole range, not once per row.
void paintRows(QStandardItemModel& model, const std::vector<bool>& rows);

// Gives each red row of `model` the tooltip `hintOf(row, item)`: what would have
// been right there. Tooltips need no repaint, so the views hear nothing.
template <typename HintOf> void hintIncorrectRows(QStandardItemModel& model, HintOf hintOf) {
    const bool wasBlocked = model.blockSignals(true);
    for (int i = 0; i < model.rowCount(); ++i) {
        QStandardItem* item = model.item(i);
        if (item->data(resultMarkRole).toInt() == Incorrect) {
            item->setToolTip(QString::fromStdString(hintOf(i, *item)));
        }
    }
    model.blockSignals(wasBlocked);
}

// Fills every item's background with the colour of its result mark, marks a
// judged row with a tick or a cross at its right edge, and shows the key of a
// multiple-choice row in a badge at its left. Rows wrap their text to the
// width of their list and are as tall as it takes.
class CustomItemDelegate : public QStyledItemDelegate {
  public:
    explicit CustomItemDelegate(QObject* parent);
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

  protected:
    // Clicks meet the check box where it is drawn, right of the badge.
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
};

// The digit key of the row or group at `position`, "1" to "9", or empty for none.
QString digitKeyOf(int position);

// What the question area says while there is nothing to practise.
inline constexpr char noQuestionsText[] =
    "There are no questions to practise. Load a question file with questions first.";
// What it says instead once the main window has loaded a question file again.
inline constexpr char reloadedText[] =
    "The question file was loaded again. Press Practice in the main window to practise it.";

// Keeps `shortcut` enabled exactly while `widget` is not hidden, so that a key
// stands for its widget and is left to the focused widget otherwise.
void bindShortcut(QShortcut* shortcut, QWidget* widget);
// Keeps `shortcut` enabled exactly while one of `widgets` is not hidden.
void bindShortcut(QShortcut* shortcut, std::vector<QWidget*> widgets);
// A shortcut stands for its button and, like the user, can only press it while it shows.
void clickIfVisible(QToolButton* button);
// Whether `widget` shows with its window: not hidden, or never hidden on purpose.
bool shownWithWindow(const QWidget* widget);

// trainWindow.cpp: the shell and navigation.
extern QWidget* trainWidget;
extern QVBoxLayout* vTrainWidget;
extern CustomItemDelegate* itemDelegate;
// The question area scrolls inside questionScroll; its content holds the
// skipped-files line above questionBox.
extern QScrollArea* questionScroll;
extern QWidget* questionContent;
extern QVBoxLayout* vQuestionContent;
extern QWidget* questionBox;
extern QVBoxLayout* vQuestionBox;
extern QLabel* lQuestionText;
extern QWidget* actionButtons;
extern QHBoxLayout* hButtons;
extern QToolButton* btnPrev;
extern QToolButton* btnTriggerAnswer;
extern QToolButton* btnNext;
extern QSpacerItem* leftSpacer;
extern QSpacerItem* rightSpacer;
extern QShortcut* prevShortcut;
extern QShortcut* triggerAnswerShortcut;
extern QShortcut* nextShortcut;
// Escape and Ctrl+W close the window, as its close button does.
extern QShortcut* escapeShortcut;
extern QShortcut* closeShortcut;
// The run being practised; the window shows it and forwards what the user does.
extern Run practiceRun;
// The run's questions, in the caller's order.
extern const std::vector<Question*>& trainQuestions;
// The window's clock, read at every step of the run; tests may set their own.
extern UnixMs (*practiceClock)();
// The position in trainQuestions of the question on screen.
int32_t currentQuestionIndex();

void setupQuestion(Question* question);
// `keepGroupArea` leaves the group area as it is, for a group question to come.
void hideQuestionElements(bool keepGroupArea = false);
// Nothing to practise: says so, and holds nothing that points at a question.
void showEmptyState();
void updatePaginationVisibility();
void onPrevious();
void onNext();

// itemPool.cpp: every list item of the window comes from here and returns here.
extern std::vector<QStandardItem*>& itemPool;
inline constexpr size_t itemBatchSize = 200;

QStandardItem* acquireItem();
// Appends the items as rows of `model` in one insertion.
void appendRows(QStandardItemModel* model, const QList<QStandardItem*>& items);
void releaseItem(QStandardItem** item);
void releaseAllItems();
// Items taken from the pool and not given back, that is, rows of the window's lists.
size_t itemsInUse();
size_t itemsCreated();

// answerQuestions.cpp: regular and multiple-choice questions.
extern QStandardItemModel* multiChoiceModel;
extern MultiChoiceListView* multiChoiceList;
extern QLabel* answerText;

void makeAnswerElements();
// The set-ups fill and show the element of their kind and return what "Show
// answer" does; setupQuestion shows the question text and binds the button.
ShowAnswer setupAnswerQuestion(MultiElementQuestion* question);
ShowAnswer setupMultiChoiceQuestion(MultiElementQuestion* question);
std::string buildAnswerText(const MultiElementQuestion& question);
// Judges the ticks on screen and paints the rows; whether every row is right.
bool judgeMultiChoiceQuestion(const MultiElementQuestion& question);

// orderQuestions.cpp: order questions.
using ParkMillerEngine = std::linear_congruential_engine<uint64_t, 16807, 0, 2147483647>;
extern ParkMillerEngine rng;
extern QStandardItemModel* orderModel;
extern OrderListView* orderList;

void seedRng();
void makeOrderElements();
ShowAnswer setupOrderQuestion(MultiElementQuestion* question);
// Judges the order on screen and paints the rows; whether every row is right.
bool judgeOrderQuestion(const MultiElementQuestion& question);
// Swaps the elements of two rows, text and answer index; the result marks stay.
// False, changing nothing, unless both are valid.
bool swapOrderElements(QAbstractItemModel* model, const QModelIndex& source,
                       const QModelIndex& target);

// groupQuestions.cpp: group questions.
// The box is born a child of `column`, its label and list children of the box:
// a list with a style sheet of its own is polished again on every move to another
// parent, which for thousands of groups is most of their first set-up.
// The group's key stands in a badge of its own beside the name.
struct GroupView {
    explicit GroupView(QWidget* column)
        : widget(column), label(&widget), key(&widget), itemList(&widget) {}
    QWidget widget;
    QVBoxLayout vWidget;
    QHBoxLayout hName;
    QLabel label;
    QLabel key; // object name "groupKey"; hidden for a group without a key
    QScrollArea itemScroll;
    QStandardItemModel itemModel;
    MoveListView itemList;
};

extern QWidget* wGroupQuestion;
extern QHBoxLayout* hGroupQuestion;
extern QScrollArea* itemScroll;
extern QVBoxLayout* vItems;
extern QStandardItemModel* groupItemModel;
extern MoveListView* groupItemList;
extern QScrollArea* groupScroll;
extern QWidget* wGroupContainer;
extern QVBoxLayout* vGroups;
extern QSpacerItem* groupSpacer;
extern std::vector<GroupView*>& groupViews;

void makeGroupElements();
ShowAnswer setupGroupQuestion(GroupQuestion* question);
// Judges the placement on screen and paints the rows; whether every row is right.
bool judgeGroupQuestion(const GroupQuestion& question);
// The window's group list that `object` is, or null for anything else.
MoveListView* findGroupList(const QObject* object);
// Moves the element pressed in `source` to the end of `target`; false, changing
// nothing, unless `source` is another of the window's group lists with an element
// pressed.
bool moveGroupElement(const QObject* source, MoveListView* target);

// practiceSession.cpp: the run on screen, whatever handed its questions over:
// progress, the right answer after judging, the self-grade, the summary and
// the re-drill of the misses.
extern QLabel* practiceProgress;
extern QLabel* practiceSolution;
// Below the solution once the answer changed after judging, until the next set-up.
extern QLabel* practiceChanged;
// Below the question area, above the buttons: the grades and what they give.
extern QWidget* gradeBar;
extern QWidget* selfGrade;
extern QToolButton* btnKnewIt;
extern QToolButton* btnDidntKnow;
extern QToolButton* btnFinish;
extern QWidget* practiceSummary;
extern QLabel* summaryScore;
extern QLabel* summaryMissed;
extern QToolButton* btnPractiseMissed;
extern QToolButton* btnStartOver;
extern QLabel* practiceNext; // "Next review in {n} days"
// Above each grade button, what that grade would give: "in {n} days".
extern QLabel* intervalKnew;  // object name "practiceIntervalKnew"
extern QLabel* intervalDidnt; // object name "practiceIntervalDidnt"
// Below the grade buttons of a plain question graded before.
extern QLabel* practiceGraded;        // object name "practiceGraded"
extern QLabel* summaryNotGraded;      // "Not graded: {k} questions"
extern QLabel* summaryRightInTheEnd;  // "{k} came back and were right in the end"
extern QShortcut* undoShortcut;       // Ctrl+Z
extern QShortcut* spaceGradeShortcut; // Space: "I knew it" while nothing is graded
extern QLabel* practiceNotKept;       // "Answers are not being kept: {reason}"

// Builds the progress line, the solution label, the self-grading buttons, the
// summary and "Finish"; called once by initTrainWindow.
void makeSessionElements();
// Starts a new run over `questions` at the first; an empty list ends the run
// and shows the empty state. The caller keeps the questions alive.
void startSession(std::vector<Question*> questions, ComeBack comeBack = ComeBack::No);
// setQuestions for a run whose missed questions may come back.
void installQuestions(std::vector<Question*> questions, std::string file, ComeBack comeBack);
// Grades the plain answer on screen "I knew it" or not while it shows, its
// result is open and it has no grade yet; whether it did.
bool gradeIfUngraded(bool knewIt);
// Ctrl+Z: takes back the grade not yet fixed, else the run's last fixed
// result, which is on screen again; from the summary the run goes on.
void undoLast();
// Called by setupQuestion once the question on screen is set up, and by "Show
// answer" once it has shown the answer, with the judgement of a judged kind.
void onQuestionShown(Question* question);
void onAnswerShown(Question* question, std::optional<bool> right);
// Tells "changed after judging" of the ticks, swaps and moves in `model`.
void noticeChangesIn(QAbstractItemModel* model);
// Until the next judgement, changes are not told.
void hideChangedAfterJudging();
// Hides everything of the session but the question area; for the empty state.
void hideSessionElements();
// "Finish" shows in place of "Next" once the last question is judged.
void updateFinishVisibility();
void showSummary();
// Leaves the summary for the last question; false when no summary is shown.
bool leaveSummary();
// Enter and Space on the summary: the re-drill of the missed questions, or
// "Start over" when nothing was missed.
void startFromSummary();

// practiceKeys.cpp: the keys of every kind and the hint line naming them.
extern QLabel* practiceKeys;
extern QShortcut* enterShortcut;
extern QShortcut* summarySpaceShortcut;
extern QShortcut* knewItShortcut;
extern QShortcut* digitShortcuts[10];
extern QShortcut* upShortcut;
extern QShortcut* altUpShortcut;
extern QShortcut* tabShortcut;
// The list whose current element the keys act on, with its cursor drawn; null for none.
extern QListView* keyList;

inline constexpr char regularKeysText[] =
    "Space show answer \u00b7 Space, 3 or Y I knew it \u00b7 1 or N I didn't \u00b7 "
    "Enter I knew it, next \u00b7 Ctrl+Z undo \u00b7 \u2190 \u2192 previous/next";
inline constexpr char multiChoiceKeysText[] =
    "1\u20139 tick \u00b7 Space show answer \u00b7 \u2190 \u2192 previous/next";
inline constexpr char orderKeysText[] =
    "\u2191 \u2193 choose \u00b7 Alt+\u2191 Alt+\u2193 move \u00b7 Space show answer \u00b7 "
    "\u2190 \u2192 previous/next";
inline constexpr char tickHint[] = "Should be ticked";
inline constexpr char noTickHint[] = "Should not be ticked";
inline constexpr char groupKeysText[] =
    "\u2191 \u2193 choose \u00b7 Tab next list \u00b7 1\u20139 into group \u00b7 0 back \u00b7 "
    "Space show answer \u00b7 \u2190 \u2192 previous/next";

void makePracticeKeys();
// Names the keys of the question on screen; hides the line for none.
void showKeysFor(const Question* question);
void toggleChoice(int row);
// Moves the cursor of keyList by `step` rows, within the list.
void moveKeyCursor(int step);
// Swaps the order element under the cursor with its neighbour `step` rows away;
// the cursor goes along with the element.
void moveOrderElement(int step);
// The lists of the group question on screen: the unsorted one, then its groups'.
std::vector<MoveListView*> shownGroupLists();
// Tab: the cursor goes to the next list that holds an element.
void nextGroupList();
// Moves the element under the cursor into list `target` of shownGroupLists().
void moveToGroupList(size_t target);
