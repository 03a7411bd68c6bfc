#include <QHBoxLayout>
#include <algorithm>
#include <fmt/core.h>

#include "trainInternal.h"

QLabel* practiceProgress = nullptr;
QLabel* practiceSolution = nullptr;
QWidget* selfGrade = nullptr;
QToolButton* btnKnewIt = nullptr;
QToolButton* btnDidntKnow = nullptr;
QToolButton* btnFinish = nullptr;
QWidget* practiceSummary = nullptr;
QLabel* summaryScore = nullptr;
QLabel* summaryMissed = nullptr;
QToolButton* btnPractiseMissed = nullptr;
QToolButton* btnStartOver = nullptr;
std::vector<Verdict> verdicts;

// Whether "Show answer" was used on the question on screen during this visit.
static bool judgedThisVisit = false;
static bool summaryShown = false;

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

// Each handler refuses while its button is hidden, as a click cannot reach it then.
static void record(Verdict verdict) {
    if (selfGrade->isHidden()) {
        return;
    }
    if (currentQuestionIndex >= 0 && size_t(currentQuestionIndex) < verdicts.size()) {
        verdicts[currentQuestionIndex] = verdict;
    }
    btnKnewIt->setChecked(verdict == Right);
    btnDidntKnow->setChecked(verdict == Wrong);
}

static void practiseMissed() {
    if (practiceSummary->isHidden()) {
        return;
    }
    startSession(missedQuestions());
}

static void startOver() {
    if (practiceSummary->isHidden()) {
        return;
    }
    startSession(trainQuestions);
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

    // What the user says of a plain answer; each press replaces the last.
    selfGrade = new QWidget();
    auto* hSelfGrade = new QHBoxLayout(selfGrade);
    btnKnewIt = makeButton("I knew it");
    btnDidntKnow = makeButton("I didn't");
    btnKnewIt->setToolTip("I knew it (Y)");
    btnDidntKnow->setToolTip("I didn't (N)");
    for (QToolButton* button : {btnKnewIt, btnDidntKnow}) {
        button->setCheckable(true);
        hSelfGrade->addWidget(button);
    }
    hSelfGrade->addStretch();
    QObject::connect(btnKnewIt, &QToolButton::clicked, [] { record(Right); });
    QObject::connect(btnDidntKnow, &QToolButton::clicked, [] { record(Wrong); });
    vQuestionBox->addWidget(selfGrade);
    selfGrade->hide();

    practiceSummary = new QWidget();
    practiceSummary->setObjectName("practiceSummary");
    auto* vSummary = new QVBoxLayout(practiceSummary);
    summaryScore = makeTextLabel("practiceScore");
    summaryMissed = makeTextLabel("practiceMissed");
    auto* summaryButtons = new QHBoxLayout();
    btnPractiseMissed = makeButton("");
    btnStartOver = makeButton("Start over");
    summaryButtons->addWidget(btnPractiseMissed);
    summaryButtons->addWidget(btnStartOver);
    summaryButtons->addStretch();
    vSummary->addWidget(summaryScore);
    summaryScore->setStyleSheet("QLabel {font-size: 20px;}");
    vSummary->addWidget(summaryMissed);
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
        if (!btnFinish->isHidden()) {
            showSummary();
        }
    });
    btnFinish->hide();
}

void startSession(std::vector<Question*> questions) {
    trainQuestions = std::move(questions);
    verdicts.assign(trainQuestions.size(), Missed);
    summaryShown = false;
    if (trainQuestions.empty()) {
        showEmptyState();
        return;
    }
    currentQuestionIndex = 0;
    updatePaginationVisibility();
    setupQuestion(trainQuestions[0]);
}

void hideSessionElements() {
    practiceProgress->hide();
    practiceKeys->hide();
    btnFinish->hide();
    summaryShown = false;
}

void onQuestionShown(Question* question) {
    judgedThisVisit = false;
    practiceProgress->setText(QString::fromStdString(
        fmt::format(progressPattern, currentQuestionIndex + 1, trainQuestions.size())));
    practiceProgress->show();
    btnKnewIt->setChecked(false);
    btnDidntKnow->setChecked(false);
    showKeysFor(question);
    updateFinishVisibility();
}

static bool isRegular(const Question* question) {
    const auto* multi = dynamic_cast<const MultiElementQuestion*>(question);
    return multi != nullptr && multi->type == Regular;
}

void onAnswerShown(Question* question) {
    judgedThisVisit = true;
    if (isRegular(question)) {
        // The user says whether they knew it; until then it keeps what it had,
        // and the buttons show it.
        btnKnewIt->setChecked(verdicts[currentQuestionIndex] == Right);
        btnDidntKnow->setChecked(verdicts[currentQuestionIndex] == Wrong);
        selfGrade->show();
    } else {
        verdicts[currentQuestionIndex] = noRowIncorrect() ? Right : Wrong;
        practiceSolution->setText(QString::fromStdString(solutionText(*question)));
        practiceSolution->show();
    }
    updateFinishVisibility();
}

void updateFinishVisibility() {
    const auto count = static_cast<int32_t>(trainQuestions.size());
    const bool onLast = count > 0 && currentQuestionIndex == count - 1;
    btnFinish->setVisible(onLast && !summaryShown &&
                          (judgedThisVisit || verdicts[currentQuestionIndex] != Missed));
}

// The last question's items stay in their hidden lists until the next set-up
// returns them, so the summary adds no release of its own.
void showSummary() {
    hideQuestionElements();
    btnTriggerAnswer->hide();
    btnNext->hide();
    practiceProgress->hide();
    practiceKeys->hide();
    summaryShown = true;
    btnFinish->hide();

    const std::vector<Question*> missed = missedQuestions();
    summaryScore->setText(
        QString::fromStdString(fmt::format(scorePattern, rightCount(), trainQuestions.size())));
    std::string missedTexts;
    for (const Question* question : missed) {
        if (!missedTexts.empty()) {
            missedTexts += '\n';
        }
        missedTexts += question->QuestionText;
    }
    summaryMissed->setText(QString::fromStdString(missedTexts));
    summaryMissed->setVisible(!missed.empty());
    btnPractiseMissed->setText(
        QString::fromStdString(fmt::format(practiseMissedPattern, missed.size())));
    btnPractiseMissed->setVisible(!missed.empty());
    practiceSummary->show();
    btnPrev->show();
}

bool leaveSummary() {
    if (!summaryShown || trainQuestions.empty()) {
        return false;
    }
    summaryShown = false;
    practiceSummary->hide();
    setupQuestion(trainQuestions[currentQuestionIndex]);
    updatePaginationVisibility();
    return true;
}

// The solution names elements until it is this long, then ends in "…": a label
// of a whole long list could not be read, and laying it out would cost more than
// the list itself.
static constexpr size_t solutionBudget = 2000;
static constexpr char ellipsis[] = "\u2026";

// Elements joined by ", " as the file lists them, while the budget lasts.
template <typename Texts, typename TextOf>
static void appendJoined(std::string& out, const Texts& texts, TextOf textOf) {
    bool first = true;
    for (const auto& text : texts) {
        if (!first) {
            out += ", ";
        }
        if (out.size() > solutionBudget) {
            out += ellipsis;
            return;
        }
        out += textOf(text);
        first = false;
    }
}

std::string solutionText(const Question& question) {
    std::string text;
    if (const auto* group = dynamic_cast<const GroupQuestion*>(&question)) {
        for (const Group& g : group->Groups) {
            if (!text.empty()) {
                text += '\n';
            }
            if (text.size() > solutionBudget) {
                text += ellipsis;
                break;
            }
            text += g.name;
            text += ": ";
            appendJoined(text, g.elements, [](const std::string& e) { return e; });
        }
        return text;
    }
    const auto* multi = dynamic_cast<const MultiElementQuestion*>(&question);
    if (multi == nullptr) {
        return text;
    }
    if (multi->type == Order) {
        text = "Correct order: ";
        appendJoined(text, multi->Choices, [](const Choice& c) { return c.Answer; });
    } else if (multi->type == MultiChoice) {
        std::vector<const std::string*> correct;
        for (const Choice& choice : multi->Choices) {
            if (choice.IsCorrect) {
                correct.push_back(&choice.Answer);
            }
        }
        text = "Correct: ";
        if (correct.empty()) {
            text += "none";
        } else {
            appendJoined(text, correct, [](const std::string* c) { return *c; });
        }
    }
    return text;
}

static bool anyIncorrect(const QStandardItemModel& model) {
    for (int i = 0; i < model.rowCount(); ++i) {
        if (model.item(i)->data(resultMarkRole).toInt() == Incorrect) {
            return true;
        }
    }
    return false;
}

bool noRowIncorrect() {
    if (anyIncorrect(*multiChoiceModel) || anyIncorrect(*orderModel) ||
        anyIncorrect(*groupItemModel)) {
        return false;
    }
    for (const GroupView* view : groupViews) {
        if (anyIncorrect(view->itemModel)) {
            return false;
        }
    }
    return true;
}

int rightCount() {
    return static_cast<int>(std::count(verdicts.begin(), verdicts.end(), Right));
}

std::vector<Question*> missedQuestions() {
    std::vector<Question*> missed;
    for (size_t i = 0; i < trainQuestions.size(); ++i) {
        if (verdicts[i] != Right) {
            missed.push_back(trainQuestions[i]);
        }
    }
    return missed;
}
