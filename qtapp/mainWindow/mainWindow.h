#pragma once

#include <QFileDialog>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QLabel>
#include <QList>
#include <QMainWindow>
#include <QMenu>
#include <QModelIndex>
#include <QSettings>
#include <QSpacerItem>
#include <QString>
#include <QStringList>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <QVector>
#include <QWidget>
#include <Qsci/qsciscintilla.h>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "parser.h"

// One question card. The widgets live inside the record and sit in the card
// column at the same time; only the back labels are allocated on their own.
struct Krel {
    QWidget wKrel;
    QVBoxLayout vKrel;
    QLabel wFrontText;
    QWidget wFront;
    QHBoxLayout hFront;
    QWidget wBack;
    QVBoxLayout hBack;
    QToolButton editButton;
    QToolButton showButton;
    int32_t labelCount = 0;
    QVector<QLabel*> backLabels;
    Question* question = nullptr; // not owned
};

// One error box of the card column, pooled like the cards.
struct ErrorView {
    QWidget box;
    QVBoxLayout layout;
    QLabel label;
};

// The index range [start, end) of `questions` that one page shows.
struct Page {
    int32_t start;
    int32_t end;
};

inline constexpr int statusSeconds = 10;

// What the main window reports about files, on standard output and in its
// error boxes.
inline constexpr char memorybaseCaption[] = "memorybase: {}";
inline constexpr char krelCaption[] = "krel: {}";
inline constexpr char couldNotOpenMessage[] = "Could not open the file: {}\n";
inline constexpr char lastTrainedMessage[] = "Last trained at: {}\n";
inline constexpr char compilationErrorMessage[] = "Compilation error: {}\n";
inline constexpr char transpileErrorText[] = "Error while transpiling {}: {} ({}:{})";
inline constexpr char couldNotSaveText[] = "Could not save the file: {}";
inline constexpr char noQuestionsYetText[] = "{} has no questions yet.";
inline constexpr char deletedOnDiskText[] = "{} was deleted on disk; its cards stay as they were";
inline constexpr char reloadWaitsText[] =
    "{} changed on disk; it loads again when the practice window is closed";
inline constexpr char notSavedLine[] =
    "Edits here are not saved. To change the question, edit its file:";
inline constexpr char savedText[] = "Saved {} questions to {}";
inline constexpr char savedOneText[] = "Saved 1 question to {}";
inline constexpr char notRegularText[] = "{} is not a regular file";
inline constexpr char tooLargeText[] = "{} is larger than 64 MiB";
inline constexpr char missingMemorybaseText[] = "The memorybase folder does not exist: {}";
inline constexpr char lastTrainedText[] = "Last trained: {}";
inline constexpr char lastPractisedText[] = "Last practised %1";
inline constexpr char loadToolTip[] = "Read {} again";
inline constexpr char acquiredMessage[] = "Acquired, current pool size: {}\n";
inline constexpr char releasedMessage[] = "Released, current pool size: {}\n";

// Memorybase and the loaded file.
extern std::string currentPath;
extern std::string currentKrel;
extern QFileSystemModel* model;
extern QLabel* krelLabel;
extern QTreeView* krelList;
extern QLabel* deckListLabel;
extern std::vector<Question*> questions; // owns the questions
extern QFileDialog* fileDialog;          // null until File -> Open is first chosen
extern QLabel* lastTrainedLabel;         // in the status bar
extern QLabel* lastPractisedLabel;       // beside it: the newest review of the file's questions

// Card column.
extern QVBoxLayout* hKrelScroll;
extern QSpacerItem* krelSpacer; // always the last item of hKrelScroll
extern QList<Krel*> krels;

// Error boxes: free ones in errorPool, shown ones in errorViews.
extern std::vector<ErrorView*> errorPool;
extern std::vector<ErrorView*> errorViews;

// Page row.
extern int currentPage;
extern std::vector<Page> pages;
extern QList<QToolButton*> paginationButtons;
extern QToolButton* firstButton;
extern QToolButton* prevButton;
extern QToolButton* nextButton;
extern QToolButton* lastButton;
extern QLabel* paginationLabel;

// Top bar and editor window.
extern QToolButton* save;
extern QToolButton* load;
extern QToolButton* practice;
extern QsciScintilla* editor; // null until ensureEditorWindow
extern QMainWindow* editorWindow;
// The file and row of the question the editor window shows, for "Edit in file".
extern std::string editedFile;
extern int32_t editedRow;

// Builds the main window's widget tree into `window` and wires every control,
// with the geometry and splitter sizes a run before kept.
// The directory dialog, the editor window and the training window are made on
// their first use.
void makeMainWindow(QMainWindow& window);
// Opens the memorybase at start: the one last opened while it exists, else
// the built-in one.
void openStartMemorybase();
// Opens the memorybase given on the command line, the one the next start opens.
void openGivenMemorybase(const QString& directory);
// Destroys every widget the main window's pools hold, exactly once; called
// before `window` is destroyed.
void destroyMainWindow();
// Shows the training window with the loaded questions.
void onPractice();
// Shows `text` in the main window's status bar for `seconds` (0: until
// another message replaces it), over its other parts; clearStatus takes it
// away at once.
void showStatus(const QString& text, int seconds = statusSeconds);
void clearStatus();
QString currentStatus();
// Shows `window` and brings it to the front, where a window manager would
// otherwise leave an already open window behind the main window.
void showInFront(QWidget* window);
// Closing the main window closes the application: every other open top-level
// window is first sent a close event, and one that ignores it (a window with
// unsaved changes whose user chose Cancel) keeps every window open, the main
// window too. When none refuses, the others are hidden and the event loop ends.
void closeWithMainWindow(QMainWindow& window);

// memorybase.cpp
// The directory dialog, made on its first use.
QFileDialog* memorybaseDialog();
void onOpenMemorybase(QFileDialog* dialog);
void pickDirectory(QString directory);
void onTreeDoubleClicked(const QModelIndex& index);
// Enter on the tree's current entry does what a double click does.
void onTreeEnter();
std::string getFilename(std::string path);
void reloadKrel();
// Loads the file on display again for a change on disk: read off the GUI
// thread and shown on it, unless another load began meanwhile, the file
// changed again or the user moved on to another file.
void reloadKrelInBackground();
// Drops a background reading and waits for its thread, at the end of the program.
void endBackgroundReading();
// Tests only: runs on the reading's thread before it reads the file.
extern std::function<void(const std::string&)> backgroundReadingStarts;
// Deletes the loaded questions; the training window lets go of them first
// unless it practises a folder session. From offThreadFreeCount questions on
// they are freed off the GUI thread, and the call returns at once. A load
// frees the previous file's questions so once it is done.
void deleteLoadedQuestions();
inline constexpr size_t offThreadFreeCount = 1024;
// Returns once every question handed off to be freed is freed.
void waitForFreedQuestions();

// errorPool.cpp
ErrorView* makeErrorView();
ErrorView* acquireError();
void releaseError(ErrorView** item);
// Shows `text` in a box at the end of the card column. With an `owner`, one
// box per cause however often it recurs: the box `*owner` names while it is
// in use, else a box from the pool that `*owner` then names; `*owner` becomes
// null when its box goes back to the pool, by whichever path. `hint`, the
// error in plain words, is the box's tooltip. Returns the box.
ErrorView* showErrorBox(const std::string& text, ErrorView** owner = nullptr,
                        const std::string& hint = {});
// Hides the box `*owner` names, if any, and returns it to the pool.
void releaseShownError(ErrorView** owner);
// Hides every box in use and returns it to the pool, the last taken first.
void releaseErrorViews();
void destroyErrorViews();
// The card and the error box fix a light background in their style sheets:
// the labels on it keep dark text on a dark desktop theme too. Set on each
// label: a style sheet fixes a widget's palette as it polishes the widget,
// before the label would take its parent's.
void keepTextDark(QWidget& widget);

// treeMenu.cpp: practice across files.
// Fills the tree's context menu for the entry at `index`.
void fillTreeMenu(QMenu* menu, const QModelIndex& index);
void onTreeContextMenu(const QPoint& position);
// Adds "Practise this file" to the File menu: what the Practice button does.
void addPractiseFileAction(QMenu* fileMenu);
// Shows the file at `index` in the main window, as a double click does, and
// practises it.
void practiseFileAt(const QModelIndex& index);
// Adds "Practise the whole memorybase" to the File menu.
void addPractiseMemorybaseAction(QMenu* fileMenu);
void onPractiseMemorybase();
// Adds "Statistics" (Ctrl+T), the whole memorybase's, to the File menu.
void addStatisticsAction(QMenu* fileMenu);

// memory.cpp: the answers kept, what is due.
class QuestionFileEditor;
extern QLabel* dueTodayLabel; // in the status bar: dueTodayText
// The due questions and the new ones today's limit still lets in.
inline constexpr char dueTodayText[] = "{} due, {} new today";
// Makes the memory keeper and the status bar's due count; after the tree.
void makeMemory(QMainWindow& window);
// Keeps the answers of the memorybase just picked (none when it does not exist).
void openMemory(bool exists);
// Makes what was recorded durable; at the end.
void endMemory();
// Adds "Practise due questions" (Ctrl+D) to the File menu.
void addPractiseDueAction(QMenu* fileMenu);
// Practises the due questions of `folder` (absolute; empty for the whole memorybase).
void practiseDueIn(const QString& folder);
// Shows when the loaded questions were last practised, when they have a history.
void showLastPractised();
// Appends the carries of each save of `editor`.
void keepCarries(QuestionFileEditor* editor);

// editor.cpp
void makeEditorWindow();
// The editor window, made when a card's Edit first needs it: the editor
// component costs a tenth of the start-up.
QMainWindow* ensureEditorWindow();
void onSave();
// Opens the file of the question on display in the editor window, at its row.
void onEditInFile();
void destroyEditorWindow();
// Where "Save" writes, relative to the working directory, and the temporary
// file it writes first beside `target` (the file at the end of savePath's links).
extern const char* const savePath;
std::string saveTempPath(const std::string& target = savePath);

// settings.cpp: what a restart keeps (QSettings in ~/.config/vantle/vantle.conf).
// Looks at the settings file at the start of a run: one larger than 1 MiB,
// or not a regular file, is neither read nor written in this run, and the
// message that says so is given back (empty when the file is used).
QString checkSettingsFile();
inline constexpr char settingsTooLargeText[] =
    "The settings file %1 is larger than 1 MiB: it is not read, and no settings are kept in "
    "this run.";
inline constexpr char settingsNotAFileText[] =
    "The settings file %1 is not a regular file: it is not read, and no settings are kept in "
    "this run.";
// The store, opened for each use; one that holds and keeps nothing while
// the file is refused.
QSettings settingsStore();
QString rememberedMemorybase();
void rememberMemorybase(const QString& directory);
// The folder given on the command line: the first argument after the
// program's name (the toolkit has taken its own away), made absolute; empty for none.
QString memorybaseArgument(const QStringList& arguments);
// Where the directory dialog starts: the folder that holds the memorybase.
QString dialogStartFolder();
void restoreMainWindowLayout(QMainWindow& window);
void rememberMainWindowLayout(const QMainWindow& window);
// Gives `window` the size kept under `key`, if any, and keeps its size
// whenever it is hidden or closed.
void keepSizeOf(QWidget* window, const QString& key);
inline constexpr char editorWindowSizeKey[] = "editorWindow/size";
inline constexpr char questionFileEditorSizeKey[] = "questionFileEditor/size";

// restart.cpp: the file on display, the tree's open folders, the memorybases
// opened before and the statistics window's place, across a restart.
// Keeps the file on display and the folders open in the tree; as the main window closes.
void rememberSession();
// Opens the folders kept and shows the file kept as a double click would, when
// it lies in the memorybase open now; a file over restoredFileLimit bytes is
// only chosen in the tree.
void restoreSession();
inline constexpr qint64 restoredFileLimit = qint64(1) << 20;
// The memorybase just opened is the first of the recent ones.
void noteRecentMemorybase(const QString& directory);
// The open memorybase, then those opened before that still exist, at most
// recentMemorybaseCount.
QStringList recentMemorybases();
inline constexpr int recentMemorybaseCount = 8;
// File → "Recent memorybases".
void addRecentMemorybasesMenu(QMenu* fileMenu);
void openRecentMemorybase(const QString& directory);
// The statistics of the open memorybase, or of `folder` in it; the window
// comes back where it was and closes on Escape and Ctrl+W.
void showStatistics(const QString& folder = QString());

// fileWatch.cpp: the file on display, watched for changes by other programs.
// Builds the watcher, owned by `owner`.
void makeFileWatch(QObject* owner);
// Called by every load before it reads currentKrel: the file is watched from here on.
void watchFileOnDisplay();
// Called by Practice: the training window now practises the file on display.
void notePracticeOfFileOnDisplay();
// Whether a reload must wait for the training window, which practises the file
// on display; if so it runs once that window closes.
bool holdReloadForPractice();
// How long a change must rest before the file is loaded again.
inline constexpr int fileSettleMs = 150;

// cards.cpp
Krel* makeKrel();
void CreateKrels(std::vector<Question*>& pageQuestions);
void showBacklabels(Krel* card);
void onEdit(Krel* card);
void onShowHide(Krel* card);
// The one line the card column shows for a file without questions.
void showNoQuestionsLine(const std::string& name);
void hideNoQuestionsLine();
void destroyCards();

// pagination.cpp
void makePages();
void SwitchPage(int pageIdx);
// Leaves the page row as at start: every button hidden, no caption, page 0.
void hidePageRow();
void onFirstPage();
void onPrevPage();
void onPageNumber(QToolButton* elButton);
void onNextPage();
void onLastPage();
