#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QScrollArea>
#include <QShortcut>
#include <QSplitter>
#include <QStatusBar>

#include "checkedModel.h"
#include "desktop/elidedLabel.h"
#include "desktop/mnemonics.h"
#include "fileEditorEntries.h"
#include "fileNames/fileNameBytes.h"
#include "help/helpWindows.h"
#include "mainWindow.h"
#include "statistics/openStatistics.h"
#include "statistics/statisticsWindow.h"
#include "trainWindow.h"

QToolButton* save = nullptr;
QToolButton* load = nullptr;
QToolButton* practice = nullptr;
QFileDialog* fileDialog = nullptr;
QLabel* lastTrainedLabel = nullptr;
QLabel* lastPractisedLabel = nullptr;
static QStatusBar* mainStatusBar = nullptr;

static const QString captionStyle = "font-size: 17px;font-weight: 400;";

// Set once the label sits in its parent: a widget with a style sheet is
// polished again each time it is given a parent, while one that already has
// its parent is first polished as it is shown.
static void setCaptionStyle(QLabel* label) {
    label->setStyleSheet(captionStyle);
}

static QToolButton* makeToolButton(const QString& text) {
    auto* button = new QToolButton();
    button->setText(text);
    return button;
}

// Adds a page-row button, hidden: a page switch shows the navigation buttons
// that lead to a page and the numbered ones it fills (at most the first five).
static QToolButton* addPageButton(QHBoxLayout* row, const QString& text) {
    QToolButton* button = makeToolButton(text);
    row->addWidget(button);
    button->hide();
    return button;
}

// The directory dialog is made when "Open memorybase" is first chosen: making
// it costs a fifth of the start-up.
static void makeMenu(QMainWindow& window) {
    auto* menuBar = new QMenuBar();
    QMenu* menu = menuBar->addMenu("File");
    QAction* actionOpen = menu->addAction("Open memorybase");
    actionOpen->setShortcut(QKeySequence("Ctrl+O"));
    QObject::connect(actionOpen, &QAction::triggered, [] { onOpenMemorybase(memorybaseDialog()); });
    addRecentMemorybasesMenu(menu);
    addPractiseFileAction(menu);
    addPractiseMemorybaseAction(menu);
    addPractiseDueAction(menu);
    addStatisticsAction(menu);
    addFileEditorActions(menu, window);

    menu->addSeparator();
    QAction* actionQuit = menu->addAction("Quit");
    actionQuit->setShortcut(QKeySequence("Ctrl+Q"));
    QObject::connect(actionQuit, &QAction::triggered, &window, &QWidget::close);
    addHelpMenu(menuBar, &window);
    window.setMenuBar(menuBar);
}

// The name column takes what the others leave; each other column shown is as
// wide as its contents, whichever columns the model has.
static void fitTreeColumns() {
    QHeaderView* header = krelList->header();
    header->setStretchLastSection(false);
    for (int column = 0; column < header->count(); ++column) {
        header->setSectionResizeMode(column, column == 0 ? QHeaderView::Stretch
                                                         : QHeaderView::ResizeToContents);
    }
}

static QWidget* makeLeftPane() {
    auto* leftWidget = new QWidget();
    auto* leftLayout = new QVBoxLayout(leftWidget);

    auto* leftTop = new QWidget();
    auto* vLeftTop = new QVBoxLayout(leftTop);
    leftTop->setMinimumSize(0, 40);
    krelLabel = new QLabel();
    krelLabel->setTextFormat(Qt::PlainText);
    vLeftTop->addWidget(krelLabel);
    setCaptionStyle(krelLabel);
    leftLayout->addWidget(leftTop);

    krelList = new QTreeView();
    model = new CheckedModel();
    krelList->setModel(model);
    // Every row is one line: a mark on a row far down then costs no layout of
    // the rows above it.
    krelList->setUniformRowHeights(true);
    QObject::connect(krelList, &QTreeView::doubleClicked, onTreeDoubleClicked);
    // Not the view's activated signal: a double click emits that one as well.
    for (int key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* enter =
            new QShortcut(QKeySequence(key), krelList, nullptr, nullptr, Qt::WidgetShortcut);
        QObject::connect(enter, &QShortcut::activated, onTreeEnter);
    }
    krelList->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(krelList, &QTreeView::customContextMenuRequested, onTreeContextMenu);
    // Only the name column: size, type and date say nothing about a question file.
    // The header hides them without the view's hideColumn, which lays out
    // the whole view (and loads its fonts) once per column; the view is laid
    // out once when it is first shown.
    // The due counts come after them.
    auto* checked = static_cast<CheckedModel*>(model);
    for (int column = 1; column < checked->dueColumn(); ++column) {
        krelList->header()->hideSection(column);
    }
    fitTreeColumns();
    QObject::connect(krelList->header(), &QHeaderView::sectionCountChanged, fitTreeColumns);
    leftLayout->addWidget(krelList);
    return leftWidget;
}

static QWidget* makeTopBar() {
    auto* top = new QWidget();
    auto* hTop = new QHBoxLayout(top);
    top->setMinimumSize(0, 40);
    deckListLabel = new QLabel();
    deckListLabel->setTextFormat(Qt::PlainText);
    hTop->addWidget(deckListLabel);
    setCaptionStyle(deckListLabel);
    hTop->addStretch(1);
    save = makeToolButton("Save");
    load = makeToolButton("Load");
    practice = makeToolButton("Practice");
    hTop->addWidget(save);
    hTop->addWidget(load);
    hTop->addWidget(practice);
    QObject::connect(save, &QToolButton::clicked, onSave);
    QObject::connect(load, &QToolButton::clicked, reloadKrel);
    return top;
}

static QScrollArea* makeCardColumn() {
    auto* krelScroll = new QScrollArea();
    auto* krelContainer = new QWidget();
    hKrelScroll = new QVBoxLayout(krelContainer);
    krelScroll->setWidget(krelContainer);
    krelScroll->setWidgetResizable(true);
    hKrelScroll->addItem(krelSpacer);
    return krelScroll;
}

static QWidget* makePageRow() {
    auto* pagination = new QWidget();
    auto* hPagination = new QHBoxLayout(pagination);
    firstButton = addPageButton(hPagination, "<<");
    prevButton = addPageButton(hPagination, "<");
    for (int i = 0; i < 8; ++i) {
        QToolButton* elButton = addPageButton(hPagination, QString("%1").arg(i + 1));
        QObject::connect(elButton, &QToolButton::clicked, [elButton] { onPageNumber(elButton); });
        paginationButtons.append(elButton);
    }
    nextButton = addPageButton(hPagination, ">");
    lastButton = addPageButton(hPagination, ">>");
    QObject::connect(firstButton, &QToolButton::clicked, onFirstPage);
    QObject::connect(prevButton, &QToolButton::clicked, onPrevPage);
    QObject::connect(nextButton, &QToolButton::clicked, onNextPage);
    QObject::connect(lastButton, &QToolButton::clicked, onLastPage);
    hPagination->addStretch(1);
    paginationLabel = new QLabel();
    hPagination->addWidget(paginationLabel);
    return pagination;
}

void makeMainWindow(QMainWindow& window) {
    // Before the tree lists a folder, so that every name in it shows.
    keepFileNameBytes();
    makeMenu(window);
    auto* hSplitter = new QSplitter(Qt::Horizontal);
    QWidget* leftWidget = makeLeftPane();

    krelSpacer = new QSpacerItem(50, 50, QSizePolicy::Minimum, QSizePolicy::Expanding);
    auto* rightWidget = new QWidget();
    auto* rightLayout = new QVBoxLayout(rightWidget);
    rightLayout->addWidget(makeTopBar());
    rightLayout->addWidget(makeCardColumn());

    hSplitter->addWidget(leftWidget);
    hSplitter->addWidget(rightWidget);
    hSplitter->setStretchFactor(0, 1);
    hSplitter->setStretchFactor(1, 3);
    rightLayout->addWidget(makePageRow());

    QObject::connect(practice, &QToolButton::clicked, onPractice);
    window.setCentralWidget(hSplitter);

    mainStatusBar = window.statusBar();
    lastTrainedLabel = new QLabel();
    lastTrainedLabel->setTextFormat(Qt::PlainText);
    mainStatusBar->addWidget(lastTrainedLabel);
    lastPractisedLabel = new QLabel();
    lastPractisedLabel->setObjectName("lastPractised");
    lastPractisedLabel->setTextFormat(Qt::PlainText);
    mainStatusBar->addWidget(lastPractisedLabel);
    // Before the due count, so that it stays beside a message.
    elideMessagesOf(mainStatusBar, QStringLiteral("statusMessage"));
    makeFileWatch(&window);
    makeMemory(window);
    closeWithMainWindow(window);
    if (const QString refused = checkSettingsFile(); !refused.isEmpty()) {
        showStatus(refused, 0);
    }
    restoreMainWindowLayout(window);
    giveMnemonics(window.menuBar());
}

void openGivenMemorybase(const QString& directory) {
    // One that does not exist says so in the card column, as any missing folder.
    if (QFileInfo(directory).isDir()) {
        rememberMemorybase(directory);
    }
    pickDirectory(directory);
    restoreSession();
}

void openStartMemorybase() {
    QString remembered = rememberedMemorybase();
    if (!remembered.isEmpty() && QFileInfo(remembered).isDir()) {
        pickDirectory(remembered);
    } else if (!currentPath.empty()) {
        pickDirectory(QString::fromStdString(currentPath));
    }
    restoreSession();
}

void onPractice() {
    builtTrainWindow();
    setPracticeName(QFile::decodeName(getFilename(currentKrel).c_str()));
    trainWindow->show();
    trainWindow->resize(600, 300);
    setQuestions(questions, currentKrel);
    notePracticeOfFileOnDisplay();
    showInFront(trainWindow);
}

void showStatus(const QString& text, int seconds) {
    mainStatusBar->showMessage(text, seconds * 1000);
}

QString currentStatus() {
    return mainStatusBar->currentMessage();
}

void clearStatus() {
    mainStatusBar->clearMessage();
}

void showInFront(QWidget* window) {
    window->show();
    window->raise();
    window->activateWindow();
}

void destroyMainWindow() {
    endBackgroundReading();
    endFolderSession();
    endMemory();
    deleteLoadedQuestions();
    waitForFreedQuestions();
    // Cards and error boxes go before the window: their widgets are also
    // children of the card column, which would otherwise delete them first.
    destroyCards();
    destroyErrorViews();
    destroyEditorWindow();
    delete statisticsWindow();
    // The page row's buttons went with the window.
    paginationButtons.clear();
    delete fileDialog;
    fileDialog = nullptr;
    delete model;
    model = nullptr;
}
