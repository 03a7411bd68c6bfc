#include <QAbstractItemView>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QKeySequence>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QSizePolicy>
#include <QTimer>
#include <algorithm>
#include <utility>

#include "folderSession.h"
#include "practiceTexts.h"
#include "trainInternal.h"

QMainWindow* trainWindow = nullptr;
QWidget* trainWidget = nullptr;
QVBoxLayout* vTrainWidget = nullptr;
CustomItemDelegate* itemDelegate = nullptr;
QScrollArea* questionScroll = nullptr;
QWidget* questionContent = nullptr;
QVBoxLayout* vQuestionContent = nullptr;
QWidget* questionBox = nullptr;
QVBoxLayout* vQuestionBox = nullptr;
QLabel* lQuestionText = nullptr;
QWidget* actionButtons = nullptr;
QHBoxLayout* hButtons = nullptr;
QToolButton* btnPrev = nullptr;
QToolButton* btnTriggerAnswer = nullptr;
QToolButton* btnNext = nullptr;
QSpacerItem* leftSpacer = nullptr;
QSpacerItem* rightSpacer = nullptr;
QShortcut* prevShortcut = nullptr;
QShortcut* triggerAnswerShortcut = nullptr;
QShortcut* nextShortcut = nullptr;
QShortcut* escapeShortcut = nullptr;
QShortcut* closeShortcut = nullptr;
Run practiceRun;
const std::vector<Question*>& trainQuestions = practiceRun.questions();
UnixMs (*practiceClock)() = unixMsNow;

int32_t currentQuestionIndex() {
    return static_cast<int32_t>(practiceRun.position());
}

CustomItemDelegate::CustomItemDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

// What a judged row shows beside its colour, for eyes that cannot tell green from red.
static const QString correctGlyph = QStringLiteral("\u2713");
static const QString incorrectGlyph = QStringLiteral("\u2717");
// The style's padding of a row on either side, which the text does not get.
static constexpr int rowPadding = 5;

static int markOf(const QModelIndex& index) {
    const int mark = index.data(resultMarkRole).toInt();
    return mark < NotJudged || mark > Incorrect ? NotJudged : mark;
}

QString digitKeyOf(int position) {
    return position >= 0 && position < 9 ? QString::number(position + 1) : QString();
}

// Every row keeps the room of its mark, judged or not, so that judging moves no text.
static int markWidth(const QFontMetrics& metrics) {
    return metrics.horizontalAdvance(incorrectGlyph) + 2 * rowPadding;
}

static QString keyOf(const QStyleOptionViewItem& option, const QModelIndex& index) {
    return option.widget != nullptr && option.widget == multiChoiceList ? digitKeyOf(index.row())
                                                                        : QString();
}

static int badgeWidth(const QFontMetrics& metrics, const QString& key) {
    return key.isEmpty() ? 0 : metrics.horizontalAdvance(QStringLiteral("9")) + 4 * rowPadding;
}

static QFont badgeFont(const QStyleOptionViewItem& option) {
    QFont font = option.font;
    font.setPointSizeF(font.pointSizeF() > 0 ? font.pointSizeF() * 0.85 : font.pointSizeF());
    font.setBold(true);
    return font;
}

// The room a row keeps left of its check box and text, and right of them.
static std::pair<int, int> reservedOf(const QStyleOptionViewItem& option,
                                      const QModelIndex& index) {
    const QFontMetrics metrics(option.font);
    return {badgeWidth(metrics, keyOf(option, index)), markWidth(metrics)};
}

// The row without its badge and its mark: where the style draws the check box and the text.
static QStyleOptionViewItem textOptionOf(const QStyleOptionViewItem& option,
                                         const QModelIndex& index) {
    QStyleOptionViewItem text(option);
    const auto [left, right] = reservedOf(option, index);
    text.rect.adjust(left, 0, -right, 0);
    return text;
}

static void paintBadge(QPainter* painter, const QStyleOptionViewItem& option, const QString& key) {
    const QFontMetrics metrics(option.font);
    const int width = badgeWidth(metrics, key);
    const QFont font = badgeFont(option);
    const int height = QFontMetrics(font).height() + 2;
    const QRect badge(option.rect.left() + rowPadding, option.rect.center().y() - height / 2,
                      width - 2 * rowPadding, height);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(QColor(90, 90, 90));
    painter->drawRoundedRect(badge, 4, 4);
    painter->setPen(Qt::white);
    painter->setFont(font);
    painter->drawText(badge, Qt::AlignCenter, key);
    painter->restore();
}

static void paintMark(QPainter* painter, const QStyleOptionViewItem& option, int mark) {
    if (mark == NotJudged) {
        return;
    }
    const QFontMetrics metrics(option.font);
    QRect place = option.rect;
    place.setLeft(option.rect.right() - markWidth(metrics) + 1);
    painter->save();
    QFont font = option.font;
    font.setBold(true);
    painter->setFont(font);
    painter->setPen(mark == Correct ? QColor(0, 100, 0) : QColor(150, 0, 0));
    painter->drawText(place, Qt::AlignCenter, mark == Correct ? correctGlyph : incorrectGlyph);
    painter->restore();
}

void CustomItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
    painter->save();
    const int mark = markOf(index);
    painter->setOpacity(0.5);
    painter->fillRect(option.rect, resultMarkColors[mark]);
    painter->restore();
    QStyledItemDelegate::paint(painter, textOptionOf(option, index), index);
    if (const QString key = keyOf(option, index); !key.isEmpty()) {
        paintBadge(painter, option, key);
    }
    paintMark(painter, option, mark);
    // The keys' cursor: a frame inside the row, leaving its colour in view.
    if (keyList != nullptr && option.widget == keyList && index == keyList->currentIndex()) {
        painter->save();
        painter->setPen(QPen(QColor(0, 0, 160), 2));
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(option.rect.adjusted(1, 1, -1, -1));
        painter->restore();
    }
}

// The row's width is the one it is given, else its list's: the text wraps
// within it, less the badge, the mark and the style's padding.
QSize CustomItemDelegate::sizeHint(const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const {
    int width = option.rect.width();
    const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
    if (width <= 0 && view != nullptr) {
        width = view->viewport()->width();
    }
    QStyleOptionViewItem text(option);
    const auto [left, right] = reservedOf(option, index);
    const int reserved = left + right;
    if (width > 0) {
        text.rect.setWidth(std::max(1, width - reserved - 2 * rowPadding));
        text.features |= QStyleOptionViewItem::WrapText;
    } else {
        text.rect = QRect();
    }
    const QSize size = QStyledItemDelegate::sizeHint(text, index);
    const int badgeHeight = keyOf(option, index).isEmpty()
                                ? 0
                                : QFontMetrics(badgeFont(option)).height() + 2 + rowPadding;
    return {size.width() + reserved, std::max(size.height(), badgeHeight)};
}

bool CustomItemDelegate::editorEvent(QEvent* event, QAbstractItemModel* model,
                                     const QStyleOptionViewItem& option, const QModelIndex& index) {
    return QStyledItemDelegate::editorEvent(event, model, textOptionOf(option, index), index);
}

bool shownWithWindow(const QWidget* widget) {
    return !widget->testAttribute(Qt::WA_WState_ExplicitShowHide) || !widget->isHidden();
}

// Follows the explicit showing and hiding of some widgets; the shortcut is
// enabled while one of them shows.
namespace {
class ShortcutBinding : public QObject {
  public:
    ShortcutBinding(QShortcut* shortcut, std::vector<QWidget*> widgets)
        : QObject(shortcut), shortcut(shortcut), widgets(std::move(widgets)) {
        for (QWidget* widget : this->widgets) {
            widget->installEventFilter(this);
        }
        update();
    }

    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent) {
            update();
        }
        return false;
    }

  private:
    void update() {
        shortcut->setEnabled(std::any_of(widgets.begin(), widgets.end(), shownWithWindow));
    }

    QShortcut* shortcut;
    std::vector<QWidget*> widgets;
};
} // namespace

void bindShortcut(QShortcut* shortcut, std::vector<QWidget*> widgets) {
    new ShortcutBinding(shortcut, std::move(widgets));
}

void bindShortcut(QShortcut* shortcut, QWidget* widget) {
    bindShortcut(shortcut, std::vector<QWidget*>{widget});
}

void clickIfVisible(QToolButton* button) {
    if (button->isVisible()) {
        button->click();
    }
}

static QToolButton* makeActionButton(const char* text, Qt::Key key, QShortcut** shortcut) {
    auto* button = new QToolButton();
    button->setText(text);
    const QKeySequence sequence(key);
    button->setToolTip(QStringLiteral("%1 (%2)").arg(QString::fromUtf8(text),
                                                     sequence.toString(QKeySequence::NativeText)));
    *shortcut = new QShortcut(sequence, trainWindow);
    QObject::connect(*shortcut, &QShortcut::activated, [button] { clickIfVisible(button); });
    bindShortcut(*shortcut, button);
    return button;
}

static void makeActionButtons() {
    actionButtons = new QWidget();
    hButtons = new QHBoxLayout(actionButtons);
    btnPrev = makeActionButton("Previous", Qt::Key_Left, &prevShortcut);
    btnTriggerAnswer = makeActionButton("Show answer", Qt::Key_Space, &triggerAnswerShortcut);
    btnNext = makeActionButton("Next", Qt::Key_Right, &nextShortcut);
    // Equal spacers on both sides keep "Show answer" centred between the other two.
    leftSpacer = new QSpacerItem(50, 50, QSizePolicy::Expanding, QSizePolicy::Minimum);
    rightSpacer = new QSpacerItem(50, 50, QSizePolicy::Expanding, QSizePolicy::Minimum);
    hButtons->addWidget(btnPrev);
    hButtons->addItem(leftSpacer);
    hButtons->addWidget(btnTriggerAnswer);
    hButtons->addItem(rightSpacer);
    hButtons->addWidget(btnNext);
    QObject::connect(btnPrev, &QToolButton::clicked, onPrevious);
    QObject::connect(btnNext, &QToolButton::clicked, onNext);
}

void paintRows(QStandardItemModel& model, const std::vector<bool>& rows) {
    const int count = std::min(model.rowCount(), static_cast<int>(rows.size()));
    if (count <= 0) {
        return;
    }
    const bool wasBlocked = model.blockSignals(true);
    for (int i = 0; i < count; ++i) {
        model.item(i)->setData(rows[size_t(i)] ? Correct : Incorrect, resultMarkRole);
    }
    model.blockSignals(wasBlocked);
    emit model.dataChanged(model.index(0, 0), model.index(count - 1, 0), {resultMarkRole});
}

void placeQuestionList(QListView* list, QStandardItemModel* model) {
    list->setModel(model);
    list->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    list->setItemDelegate(itemDelegate);
    vQuestionBox->addWidget(list);
    list->hide();
}

// The question area asks for no more than the width it is given, and for the
// height it needs there: a label that wraps asks for more width than it needs,
// the area's size policy would make that its least width, wider than the
// window, and its centring would lay the area out at the height of that width.
namespace {
class QuestionBoxLayout : public QVBoxLayout {
  public:
    using QVBoxLayout::QVBoxLayout;
    QSize sizeHint() const override {
        QSize hint = QVBoxLayout::sizeHint();
        const int area = questionScroll == nullptr ? 0 : questionScroll->viewport()->width();
        if (area > 0 && hint.width() > area) {
            hint.setWidth(area);
            // An area that grows to the height it is given (the group area) needs no height.
            if (hasHeightForWidth() && !(expandingDirections() & Qt::Vertical)) {
                hint.setHeight(heightForWidth(area));
            }
        }
        return hint;
    }
};
} // namespace

// The lists of the question area are as wide as it: a new width asks them
// for their size again.
namespace {
class AreaWidthWatcher : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::Resize) {
            return false;
        }
        const auto* resize = static_cast<const QResizeEvent*>(event);
        if (resize->size().width() == resize->oldSize().width()) {
            return false;
        }
        vQuestionBox->invalidate();
        multiChoiceList->updateGeometry();
        orderList->updateGeometry();
        return false;
    }
};
} // namespace

// A drag held near the top or bottom edge of the question area scrolls it, a
// step at each tick, as a list scrolls itself, faster the longer it is held;
// it stops once the drag moves away, leaves or drops.
namespace {
constexpr int dragScrollMargin = 30;
constexpr int dragScrollStep = 20;
constexpr int dragScrollFastest = 200;
constexpr int dragScrollInterval = 50;
QTimer* dragScrollTimer = nullptr;
int dragScrollDirection = 0;
int dragScrollSpeed = dragScrollStep;

void dragScrollTick() {
    QScrollBar* bar = questionScroll->verticalScrollBar();
    const int before = bar->value();
    bar->setValue(before + dragScrollDirection * dragScrollSpeed);
    dragScrollSpeed = std::min(dragScrollFastest, dragScrollSpeed + dragScrollSpeed / 5);
    if (bar->value() == before) {
        dragScrollTimer->stop();
    }
}

class AreaDragWatcher : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
        case QEvent::DragEnter:
            // Taken, so that the moves come here; no drop lands on the area itself.
            static_cast<QDragEnterEvent*>(event)->acceptProposedAction();
            return true;
        case QEvent::DragMove: {
            auto* move = static_cast<QDragMoveEvent*>(event);
            dragMovedOverQuestionArea(questionContent->mapToGlobal(move->pos()));
            move->ignore();
            return true;
        }
        case QEvent::DragLeave:
        case QEvent::Drop:
            dragLeftQuestionArea();
            event->ignore();
            return true;
        default:
            return false;
        }
    }
};
} // namespace

void dragMovedOverQuestionArea(QPoint globalPos) {
    if (questionScroll == nullptr) {
        return;
    }
    const QWidget* viewport = questionScroll->viewport();
    const int y = viewport->mapFromGlobal(globalPos).y();
    const int margin = std::min(dragScrollMargin, viewport->height() / 4);
    dragScrollDirection = y < margin ? -1 : y >= viewport->height() - margin ? 1 : 0;
    if (dragScrollDirection == 0) {
        dragScrollTimer->stop();
    } else if (!dragScrollTimer->isActive()) {
        dragScrollSpeed = dragScrollStep;
        dragScrollTimer->start();
    }
}

void dragLeftQuestionArea() {
    if (dragScrollTimer != nullptr) {
        dragScrollTimer->stop();
    }
}

// Closing the window leaves the question on screen: the run ends there.
namespace {
class RunCloser : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Close && watched == parent()) {
            practiceRun.end();
        }
        return false;
    }
};
} // namespace

// Every widget asks to be polished as it is made, and those requests would
// polish the whole hidden window on the event loop's first turn, before the
// main window's first paint. Showing the window polishes it all anyway.
static void dropPolishRequests(QWidget* window) {
    QCoreApplication::removePostedEvents(window, QEvent::PolishRequest);
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        QCoreApplication::removePostedEvents(widget, QEvent::PolishRequest);
    }
}

void initTrainWindow() {
    seedRng();

    trainWindow = new QMainWindow();
    trainWindow->setWindowTitle("Practice");
    trainWidget = new QWidget();
    vTrainWidget = new QVBoxLayout(trainWidget);
    vTrainWidget->setAlignment(Qt::AlignCenter);
    trainWidget->setObjectName("answer-question-widget");
    trainWindow->setCentralWidget(trainWidget);

    itemDelegate = new CustomItemDelegate(nullptr);

    questionBox = new QWidget();
    vQuestionBox = new QuestionBoxLayout(questionBox);
    questionBox->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Expanding);
    vQuestionBox->setAlignment(Qt::AlignCenter);
    questionBox->setObjectName("question-box");

    // Style sheets are set once a widget sits in its parent: given a parent,
    // a widget with a style sheet is polished again, with all its children.
    lQuestionText = new QLabel("What is the capital of Latvia?");
    lQuestionText->setTextFormat(Qt::PlainText);
    lQuestionText->setWordWrap(true);
    vQuestionBox->addWidget(lQuestionText);
    lQuestionText->setStyleSheet("QLabel {font-size: 20px;}");
    lQuestionText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lQuestionText->hide();

    makeAnswerElements();
    makeOrderElements();
    makeActionButtons();
    makeGroupElements();
    makeSessionElements();
    makePracticeKeys();

    // Long texts scroll; the button row below stays in sight at any size.
    questionContent = new QWidget();
    vQuestionContent = new QVBoxLayout(questionContent);
    vQuestionContent->setContentsMargins(0, 0, 0, 0);
    vQuestionContent->addWidget(questionBox);
    questionScroll = new QScrollArea();
    questionScroll->setObjectName("questionScroll");
    questionScroll->setFrameShape(QFrame::NoFrame);
    questionScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    questionScroll->setWidgetResizable(true);
    questionScroll->setWidget(questionContent);
    questionScroll->viewport()->installEventFilter(new AreaWidthWatcher(questionScroll));
    vTrainWidget->addWidget(questionScroll);
    // The grades, their intervals and the next review stay in sight below the
    // area, however far it scrolls.
    vTrainWidget->addWidget(gradeBar);
    vTrainWidget->addWidget(actionButtons);
    // Drags over the area's labels and gaps reach it too, to scroll it near its edges.
    questionContent->setAcceptDrops(true);
    questionContent->installEventFilter(new AreaDragWatcher(questionContent));
    actionButtons->setStyleSheet("QToolButton {padding: 4px 5px;font-size: 15px;}");
    makeFolderSessionElements();
    dragScrollTimer = new QTimer(trainWindow);
    dragScrollTimer->setInterval(dragScrollInterval);
    QObject::connect(dragScrollTimer, &QTimer::timeout, dragScrollTick);
    trainWindow->installEventFilter(new RunCloser(trainWindow));
    escapeShortcut = new QShortcut(QKeySequence(Qt::Key_Escape), trainWindow);
    closeShortcut = new QShortcut(QKeySequence(int(Qt::CTRL) | int(Qt::Key_W)), trainWindow);
    for (QShortcut* shortcut : {escapeShortcut, closeShortcut}) {
        QObject::connect(shortcut, &QShortcut::activated, trainWindow, &QWidget::close);
    }
    dropPolishRequests(trainWindow);
}

void hideQuestionElements(bool keepGroupArea) {
    lQuestionText->hide();
    answerText->hide();
    orderList->hide();
    multiChoiceList->hide();
    if (!keepGroupArea) {
        wGroupQuestion->hide();
    }
    practiceSolution->hide();
    hideChangedAfterJudging();
    selfGrade->hide();
    spaceGradeShortcut->setEnabled(false);
    intervalKnew->hide();
    intervalDidnt->hide();
    practiceGraded->hide();
    practiceNext->hide();
    practiceSummary->hide();
}

// Leaves nothing that points at a question: the handler of "Show answer" goes,
// and every item returns to the pool.
void showEmptyState() {
    hideQuestionElements();
    hideSessionElements();
    QObject::disconnect(btnTriggerAnswer, &QToolButton::clicked, nullptr, nullptr);
    // Nothing out of the pool means nothing to release; the pool's report would
    // only add noise, as on the load at start-up.
    if (itemsInUse() > 0) {
        releaseAllItems();
    }
    btnPrev->hide();
    btnTriggerAnswer->hide();
    btnNext->hide();
    lQuestionText->setText(noQuestionsText);
    lQuestionText->show();
}

QMainWindow* builtTrainWindow() {
    if (trainWindow == nullptr) {
        initTrainWindow();
    }
    return trainWindow;
}

// The file of the questions handed over on their own, not by a folder session.
static std::string questionsFile;

void setQuestions(std::vector<Question*> questions, std::string file) {
    installQuestions(std::move(questions), std::move(file), ComeBack::No);
}

void installQuestions(std::vector<Question*> questions, std::string file, ComeBack comeBack) {
    // The run under way ends while its questions still name their files.
    practiceRun.end();
    questionsFile = std::move(file);
    // A window not built yet holds nothing to let go of.
    if (trainWindow == nullptr && questions.empty()) {
        return;
    }
    builtTrainWindow();
    nothingDueLabel->hide();
    startSession(std::move(questions), comeBack);
    endUnusedFolderSession();
}

void observePractice(RunObserver* observer) {
    practiceRun.addObserver(observer);
}

void stopObservingPractice(RunObserver* observer) {
    practiceRun.removeObserver(observer);
}

const std::string& questionFile(const Question* question) {
    return questionsFile.empty() ? folderSessionFileOf(question) : questionsFile;
}

void setPracticeName(const QString& name) {
    trainWindow->setWindowTitle(QString::fromStdString(practiceTitle(name.toStdString())));
}

void noticeQuestionFileReloaded() {
    if (trainWindow != nullptr && trainQuestions.empty()) {
        lQuestionText->setText(reloadedText);
    }
}

// Fills the element of the question's kind; nothing for a type it does not know.
static ShowAnswer setupElements(Question* question) {
    switch (kindOf(*question)) {
    case QuestionKind::Regular: {
        // Also what kindOf makes of a type out of range, which shows nothing.
        auto* multi = static_cast<MultiElementQuestion*>(question);
        return multi->type == Regular ? setupAnswerQuestion(multi) : ShowAnswer();
    }
    case QuestionKind::MultiChoice:
        return setupMultiChoiceQuestion(static_cast<MultiElementQuestion*>(question));
    case QuestionKind::Order:
        return setupOrderQuestion(static_cast<MultiElementQuestion*>(question));
    case QuestionKind::Groups:
        return setupGroupQuestion(static_cast<GroupQuestion*>(question));
    }
    return {};
}

void setupQuestion(Question* question) {
    // A group question after a group question keeps the group area on screen:
    // hiding it and showing it again visits every widget of every group twice.
    hideQuestionElements(kindOf(*question) == QuestionKind::Groups);
    releaseAllItems();
    // Only the clicked handler goes: the button's own wiring of its other signals stays.
    QObject::disconnect(btnTriggerAnswer, &QToolButton::clicked, nullptr, nullptr);
    btnTriggerAnswer->hide();

    ShowAnswer showAnswer = setupElements(question);
    if (showAnswer) {
        lQuestionText->setText(QString::fromStdString(question->QuestionText));
        lQuestionText->show();
        // "Show answer" works once per visit.
        QObject::connect(btnTriggerAnswer, &QToolButton::clicked, [showAnswer, question] {
            const std::optional<bool> right = showAnswer();
            btnTriggerAnswer->hide();
            onAnswerShown(question, right);
        });
        btnTriggerAnswer->show();
    }
    onQuestionShown(question);
}

void updatePaginationVisibility() {
    const size_t count = trainQuestions.size();
    const size_t at = practiceRun.position();
    btnPrev->setVisible(count > 0 && at != 0);
    btnNext->setVisible(count > 0 && at + 1 != count);
    updateFinishVisibility();
}

// The run keeps the position inside the list, even for clicks on hidden buttons.
void onPrevious() {
    if (leaveSummary()) {
        return;
    }
    if (practiceRun.previous(practiceClock())) {
        setupQuestion(practiceRun.current());
        updatePaginationVisibility();
    }
}

void onNext() {
    if (practiceRun.next(practiceClock())) {
        setupQuestion(practiceRun.current());
        updatePaginationVisibility();
    }
}
