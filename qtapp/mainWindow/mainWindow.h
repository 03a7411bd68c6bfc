#pragma once

#include <QFileDialog>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QLabel>
#include <QList>
#include <QMainWindow>
#include <QMenu>
#include <QModelIndex>
#include <QSpacerItem>
#include <QString>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <QVector>
#include <QWidget>
#include <Qsci/qsciscintilla.h>
#include <cstdint>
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

// What the main window reports about files, on standard output and in its
// error boxes.
inline constexpr char memorybaseCaption[] = "memorybase: {}";
inline constexpr char krelCaption[] = "krel: {}";
inline constexpr char couldNotOpenMessage[] = "Could not open the file: {}\n";
inline constexpr char lastTrainedMessage[] = "Last trained at: {}\n";
inline constexpr char compilationErrorMessage[] = "Compilation error: {}\n";
inline constexpr char transpileErrorText[] = "Error while transpiling {}: {} ({}:{})";
inline constexpr char couldNotSaveText[] = "Could not save the file: {}";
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
extern QFileDialog* fileDialog;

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
extern QsciScintilla* editor;
extern QMainWindow* editorWindow;

// Builds the main window's widget tree, the editor window and the training
// window into `window`, and wires every control.
void buildMainWindow(QMainWindow& window);
// Opens the built-in memorybase in the tree.
void openStartMemorybase();
// Releases every widget the main window's pools hold, exactly once; called
// before `window` is destroyed.
void releaseMainWindow();
// Shows the training window with the loaded questions.
void onPractice();

// memorybase.cpp
void onOpenMemorybase(QFileDialog* dialog);
void pickDirectory(QString directory);
void onTreeDoubleClicked(const QModelIndex& index);
std::string getFilename(std::string path);
void reloadKrel();
// Deletes the loaded questions; the training window lets go of them first
// unless it practises a folder session.
void releaseQuestions();

// errorPool.cpp
ErrorView* makeErrorView();
ErrorView* acquireError();
void releaseError(ErrorView** item);
// Shows `text` in a box from the pool at the end of the card column.
void showErrorBox(const std::string& text);
void releaseErrorViews();

// treeMenu.cpp: practice across files.
// Fills the tree's context menu for the entry at `index`.
void fillTreeMenu(QMenu* menu, const QModelIndex& index);
void onTreeContextMenu(const QPoint& position);
// Adds "Practise the whole memorybase" to the File menu.
void addPractiseMemorybaseAction(QMenu* fileMenu);
void onPractiseMemorybase();

// editor.cpp
void buildEditorWindow();
void onSave();
void releaseEditorWindow();
// Where "Save" writes, relative to the working directory, and the temporary
// file it writes first.
extern const char* const savePath;
std::string saveTempPath();

// cards.cpp
Krel* makeKrel();
void CreateKrels(std::vector<Question*>& pageQuestions);
void showBacklabels(Krel* card);
void onEdit(Krel* card);
void onShowHide(Krel* card);
void releaseCards();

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
