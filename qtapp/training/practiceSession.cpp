#include <QHBoxLayout>

#include <fmt/core.h>

#include "due.h"
#include "practiceTexts.h"
#include "trainInternal.h"

QLabel* practiceProgress = nullptr;
QLabel* practiceSolution = nullptr;
QLabel* practiceChanged = nullptr;
QWidget* gradeBar = nullptr;
QWidget* selfGrade = nullptr;
QToolButton* btnKnewIt = nullptr;
QToolButton* btnDidntKnow = nullptr;
QToolButton* btnFinish = nullptr;
QWidget* practiceSummary = nullptr;
QLabel* summaryScore = nullptr;
QLabel* summaryMissed = nullptr;
QToolButton* btnPractiseMissed = nullptr;
QToolButton* btnStartOver = nullptr;
QLabel* practiceNext = nullptr;
QLabel* practiceNotKept = nullptr;
QLabel* intervalKnew = nullptr;
QLabel* intervalDidnt = nullptr;
QLabel* practiceGraded = nullptr;
QLabel* summaryNotGraded = nullptr;
QLabel* summaryRightInTheEnd = nullptr;
std::function<std::optional<int32_t>(const Question&, int, int64_t)> nextReviewDays;

// Whether "Show answer" was used on the question on screen during this visit.
static bool answerShownThisVisit = false;
static bool summaryShown = false;
// Whether the question on screen was judged in this visit, its colours on show.
static bool judgedThisVisit = false;

static QToolButton* makeButton(const char* text) {
    auto* button = new QToolButton();
    button->setText(text);
    return button;
}

static QLabel* makeTextLabel(const char* objectName) {
    auto* label = new QLabel();
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// The buttons show the grade the question stands at; once its result is fixed,
// or the run is over, they show it and take no other.
static void showGrade() {
    const Outcome outcome = practiceRun.shownOutcome();
    btnKnewIt->setChecked(outcome == Outcome::KnewIt);
    btnDidntKnow->setChecked(outcome == Outcome::DidNotKnow);
    const bool open = practiceRun.resultOpen();
    btnKnewIt->setEnabled(open);
    btnDidntKnow->setEnabled(open);
    // A come-back is a visit of its own, open again: only a look back says this.
    const std::string graded = open ? std::string() : gradedText(practiceRun.shownOutcome());
    practiceGraded->setText(QString::fromStdString(graded));
    practiceGraded->setVisible(!graded.empty());
    spaceGradeShortcut->setEnabled(open && practiceRun.shownOutcome() == Outcome::NotJudged);
}

// What each grade would give, while the grade can still be chosen.
static void showIntervals() {
    std::optional<int32_t> knew;
    std::optional<int32_t> didnt;
    if (nextReviewDays && practiceRun.resultOpen()) {
        const UnixMs now = practiceClock();
        knew = nextReviewDays(*practiceRun.current(), gradeOf(Outcome::KnewIt), now);
        didnt = nextReviewDays(*practiceRun.current(), gradeOf(Outcome::DidNotKnow), now);
    }
    for (auto [label, days] : {std::pair{intervalKnew, knew}, std::pair{intervalDidnt, didnt}}) {
        label->setVisible(days.has_value());
        if (days.has_value()) {
            label->setText(QString::fromStdString(intervalText(*days)));
        }
    }
}

// What the scheduler makes of the answer the question on screen stands at.
static void showNextReview() {
    const Outcome outcome = practiceRun.shownOutcome();
    std::optional<int32_t> days;
    // A result fixed already is in the history: nothing an answer now would change.
    if (nextReviewDays && practiceRun.resultOpen() && outcome != Outcome::NotJudged) {
        days = nextReviewDays(*practiceRun.current(), gradeOf(outcome), practiceClock());
    }
    practiceNext->setVisible(days.has_value());
    if (days.has_value()) {
        practiceNext->setText(QString::fromStdString(nextReviewText(*days)));
    }
}

// Each handler refuses while its button is hidden, as a click cannot reach it then.
static void grade(bool knewIt) {
    if (selfGrade->isHidden()) {
        return;
    }
    practiceRun.graded(knewIt, practiceClock());
    showGrade();
    showNextReview();
}

bool gradeIfUngraded(bool knewIt) {
    if (!selfGrade->isVisible() || !practiceRun.resultOpen() ||
        practiceRun.shownOutcome() != Outcome::NotJudged) {
        return false;
    }
    grade(knewIt);
    return true;
}

void undoLast() {
    if (trainQuestions.empty()) {
        return;
    }
    const bool fromSummary = summaryShown;
    switch (practiceRun.undo(practiceClock())) {
    case Undone::Nothing:
        return;
    case Undone::Grade:
        // A plain answer stays shown; a judged kind is shown afresh, to be judged again.
        if (selfGrade->isVisible()) {
            showGrade();
            showNextReview();
            showIntervals();
            return;
        }
        break;
    case Undone::Result:
        if (fromSummary) {
            summaryShown = false;
            practiceSummary->hide();
        }
        break;
    }
    setupQuestion(practiceRun.current());
    updatePaginationVisibility();
}

void showAnswersNotKept(const std::string& reason) {
    builtTrainWindow();
    practiceNotKept->setText(
        QString::fromStdString(fmt::format("Answers are not being kept: {}", reason)));
    practiceNotKept->show();
}

void hideAnswersNotKept() {
    if (practiceNotKept != nullptr) {
        practiceNotKept->hide();
    }
}

static void practiseMissed() {
    if (practiceSummary->isHidden()) {
        return;
    }
    startSession(practiceRun.missed());
}

static void startOver() {
    if (practiceSummary->isHidden()) {
        return;
    }
    // Each question once, though some came back.
    startSession(practiceRun.practised());
}

void startFromSummary() {
    clickIfVisible(btnPractiseMissed->isVisible() ? btnPractiseMissed : btnStartOver);
}

void makeSessionElements() {
    practiceProgress = new QLabel();
    practiceProgress->setObjectName("practiceProgress");
    practiceProgress->setTextFormat(Qt::PlainText);
    vTrainWidget->addWidget(practiceProgress);
    practiceProgress->hide();

    // Below every kind's element.
    practiceSolution = makeTextLabel("practiceSolution");
    vQuestionBox->addWidget(practiceSolution);
    practiceSolution->hide();
    practiceChanged = makeTextLabel("practiceChanged");
    practiceChanged->setText(QString::fromUtf8(practiceChangedText));
    vQuestionBox->addWidget(practiceChanged);
    practiceChanged->hide();
    for (QAbstractItemModel* model : {static_cast<QAbstractItemModel*>(multiChoiceModel),
                                      static_cast<QAbstractItemModel*>(orderModel),
                                      static_cast<QAbstractItemModel*>(groupItemModel)}) {
        noticeChangesIn(model);
    }

    // What the user says of a plain answer; each press replaces the last.
    selfGrade = new QWidget();
    auto* hSelfGrade = new QHBoxLayout(selfGrade);
    btnKnewIt = makeButton("I knew it");
    btnDidntKnow = makeButton("I didn't");
    btnKnewIt->setToolTip("I knew it (Y)");
    btnDidntKnow->setToolTip("I didn't (N)");
    // What each grade gives stands above its button, as Anki shows it.
    intervalKnew = makeTextLabel("practiceIntervalKnew");
    intervalDidnt = makeTextLabel("practiceIntervalDidnt");
    for (auto [button, interval] :
         {std::pair{btnKnewIt, intervalKnew}, std::pair{btnDidntKnow, intervalDidnt}}) {
        button->setCheckable(true);
        auto* column = new QVBoxLayout();
        column->setSpacing(2);
        interval->setWordWrap(false);
        interval->setAlignment(Qt::AlignHCenter);
        column->addWidget(interval, 0, Qt::AlignHCenter);
        column->addWidget(button, 0, Qt::AlignHCenter);
        hSelfGrade->addLayout(column);
        interval->setStyleSheet("QLabel {color: gray;}");
        interval->hide();
    }
    hSelfGrade->addStretch();
    QObject::connect(btnKnewIt, &QToolButton::clicked, [] { grade(true); });
    QObject::connect(btnDidntKnow, &QToolButton::clicked, [] { grade(false); });
    gradeBar = new QWidget();
    gradeBar->setObjectName("practiceGradeBar");
    auto* vGradeBar = new QVBoxLayout(gradeBar);
    vGradeBar->setContentsMargins(0, 0, 0, 0);
    vGradeBar->addWidget(selfGrade);
    selfGrade->hide();
    practiceGraded = makeTextLabel("practiceGraded");
    vGradeBar->addWidget(practiceGraded);
    practiceGraded->hide();

    practiceNext = makeTextLabel("practiceNext");
    vGradeBar->addWidget(practiceNext);
    practiceNext->hide();

    // Above the question, as long as answers are not being kept.
    practiceNotKept = makeTextLabel("practiceNotKept");
    vTrainWidget->insertWidget(0, practiceNotKept);
    practiceNotKept->setStyleSheet("QLabel {color: #a00000;}");
    practiceNotKept->hide();

    practiceSummary = new QWidget();
    practiceSummary->setObjectName("practiceSummary");
    // It takes the focus while it shows, so that no button of the window holds
    // it and Space goes to the summary's own key.
    practiceSummary->setFocusPolicy(Qt::StrongFocus);
    auto* vSummary = new QVBoxLayout(practiceSummary);
    summaryScore = makeTextLabel("practiceScore");
    summaryMissed = makeTextLabel("practiceMissed");
    summaryRightInTheEnd = makeTextLabel("practiceRightInTheEnd");
    summaryNotGraded = makeTextLabel("practiceNotGraded");
    auto* summaryButtons = new QHBoxLayout();
    btnPractiseMissed = makeButton("");
    btnStartOver = makeButton("Start over");
    summaryButtons->addWidget(btnPractiseMissed);
    summaryButtons->addWidget(btnStartOver);
    summaryButtons->addStretch();
    vSummary->addWidget(summaryScore);
    summaryScore->setStyleSheet("QLabel {font-size: 20px;}");
    vSummary->addWidget(summaryMissed);
    vSummary->addWidget(summaryRightInTheEnd);
    vSummary->addWidget(summaryNotGraded);
    vSummary->addLayout(summaryButtons);
    QObject::connect(btnPractiseMissed, &QToolButton::clicked, practiseMissed);
    QObject::connect(btnStartOver, &QToolButton::clicked, startOver);
    vQuestionBox->addWidget(practiceSummary);
    practiceSummary->hide();

    // In place of "Next", at the end of the button row.
    btnFinish = makeButton("Finish");
    btnFinish->setToolTip("Finish (Enter, Right)");
    hButtons->addWidget(btnFinish);
    QObject::connect(btnFinish, &QToolButton::clicked, [] {
        if (btnFinish->isHidden()) {
            return;
        }
        // A last answer that was wrong may bring its question back: the run goes on.
        practiceRun.fix();
        if (practiceRun.position() + 1 < trainQuestions.size()) {
            onNext();
        } else {
            showSummary();
        }
    });
    btnFinish->hide();
}

// The colours stay as judged; the line says that they no longer match the answer.
static void changedAfterJudging() {
    if (judgedThisVisit) {
        practiceChanged->show();
    }
}

// Judging paints the marks and sets hints; only ticks, texts and rows are answers.
void noticeChangesIn(QAbstractItemModel* model) {
    QObject::connect(model, &QAbstractItemModel::dataChanged,
                     [](const QModelIndex&, const QModelIndex&, const QVector<int>& roles) {
                         if (roles.isEmpty() || roles.contains(Qt::CheckStateRole) ||
                             roles.contains(Qt::EditRole) || roles.contains(Qt::DisplayRole)) {
                             changedAfterJudging();
                         }
                     });
    QObject::connect(model, &QAbstractItemModel::rowsInserted, changedAfterJudging);
}

void hideChangedAfterJudging() {
    judgedThisVisit = false;
    practiceChanged->hide();
}

void startSession(std::vector<Question*> questions, ComeBack comeBack) {
    practiceRun.start(std::move(questions), practiceClock(), comeBack);
    summaryShown = false;
    if (trainQuestions.empty()) {
        showEmptyState();
        return;
    }
    updatePaginationVisibility();
    setupQuestion(practiceRun.current());
}

void hideSessionElements() {
    practiceProgress->hide();
    practiceKeys->hide();
    btnFinish->hide();
    summaryShown = false;
}

void onQuestionShown(Question* question) {
    answerShownThisVisit = false;
    practiceProgress->setText(
        QString::fromStdString(progressText(practiceRun.position(), trainQuestions.size())));
    practiceProgress->show();
    btnKnewIt->setChecked(false);
    btnDidntKnow->setChecked(false);
    showKeysFor(question);
    updateFinishVisibility();
}

void onAnswerShown(Question* question, std::optional<bool> right) {
    answerShownThisVisit = true;
    if (right.has_value()) {
        judgedThisVisit = true;
        practiceRun.judged(*right, practiceClock());
        practiceSolution->setText(QString::fromStdString(solutionText(*question)));
        practiceSolution->show();
        showNextReview();
    } else {
        // The user says whether they knew it.
        showGrade();
        selfGrade->show();
        showIntervals();
    }
    updateFinishVisibility();
}

void updateFinishVisibility() {
    const size_t count = trainQuestions.size();
    const size_t at = practiceRun.position();
    const bool onLast = count > 0 && at + 1 == count;
    btnFinish->setVisible(onLast && !summaryShown &&
                          (answerShownThisVisit || practiceRun.outcome(at) != Outcome::NotJudged));
}

// The last question's items stay in their hidden lists until the next set-up
// returns them, so the summary adds no release of its own.
void showSummary() {
    practiceRun.finish();
    hideQuestionElements();
    btnTriggerAnswer->hide();
    btnNext->hide();
    practiceProgress->hide();
    practiceKeys->hide();
    summaryShown = true;
    btnFinish->hide();

    const Summary summary = practiceRun.summary();
    summaryScore->setText(QString::fromStdString(scoreText(summary)));
    summaryMissed->setText(QString::fromStdString(missedText(summary)));
    summaryMissed->setVisible(!summary.missed.empty());
    for (auto [label, text] : {std::pair{summaryRightInTheEnd, rightInTheEndText(summary)},
                               std::pair{summaryNotGraded, notGradedText(summary)}}) {
        label->setText(QString::fromStdString(text));
        label->setVisible(!text.empty());
    }
    btnPractiseMissed->setText(QString::fromStdString(practiseMissedText(summary)));
    btnPractiseMissed->setVisible(!summary.missed.empty());
    practiceSummary->show();
    btnPrev->show();
    practiceSummary->setFocus();
}

bool leaveSummary() {
    if (!summaryShown || trainQuestions.empty()) {
        return false;
    }
    summaryShown = false;
    practiceSummary->hide();
    practiceRun.goTo(practiceRun.position(), practiceClock());
    setupQuestion(practiceRun.current());
    updatePaginationVisibility();
    return true;
}
