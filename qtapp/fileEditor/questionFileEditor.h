#pragma once

#include <QFileSystemWatcher>
#include <QFutureWatcher>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QTimer>
#include <QToolBar>
#include <Qsci/qsciscintilla.h>
#include <cstdint>
#include <optional>
#include <string>

#include "fileCheck.h"
#include "fileRead.h"
#include "saveFile.h"

class QuestionLexer;

// The window in which one question file is written: its exact bytes, coloured
// by the question language and checked while typing, saved atomically, and
// watched for changes made to it by other programs.
class QuestionFileEditor : public QMainWindow {
    Q_OBJECT

  public:
    // The indicator that underlines the error and the marker beside its line.
    static constexpr int errorIndicator = 8; // the first one left to containers
    static constexpr int errorMarker = 1;
    // The same for each warning, in a colour of their own.
    static constexpr int warningIndicator = 9;
    static constexpr int warningMarker = 2;

    // The window that edits `path` (a new one, or the one already open for
    // the same file, raised); null with `error` set when the file cannot be
    // edited. A new window opens wholly on the screen of `near` when given.
    static QuestionFileEditor* open(const QString& path, QString* error,
                                    const QWidget* near = nullptr);
    // The window for a question file that is not on disk yet, empty: its
    // first Save creates the file, and closing it before leaves nothing behind.
    static QuestionFileEditor* openNew(const QString& path, const QWidget* near = nullptr);
    // The open window for `path`, or null.
    static QuestionFileEditor* find(const QString& path);

    QString filePath() const { return path; }
    // True until the first Save has created the file.
    bool isNew() const { return fresh; }
    QsciScintilla* textEdit() const { return text; }
    // The text as bytes, exactly as it will be saved.
    QByteArray bytes() const;
    // Writes the text to the file, the one last loaded or saved: asks first
    // when another file took its name or another program changed it, and
    // refuses a file that is read-only or not a regular file. False (with the
    // reason shown) when nothing was saved.
    bool save();
    // Shows the file's text again as it is on disk.
    void reload();

    ~QuestionFileEditor() override;

  signals:
    // A check of the text finished and its result is on display.
    void checked();
    // The text was written to the file, whose links are resolved in `path`.
    void fileSaved(const QString& path);
    // The same, for the file that was opened (not a link that took its name and
    // was replaced after "Save here anyway"): `before` is the text the save
    // replaced (another program's, when the user chose to overwrite it), `saved`
    // the text now on disk.
    void textSaved(const QString& path, const QByteArray& before, const QByteArray& saved);

  protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    QuestionFileEditor(const QString& path, const QString& target);
    void showFirst(const QWidget* near);
    void setTitle();
    void buildMenus();
    void buildBars();
    void buildFindBar();
    void buildGoToBar();
    void setBytes(const std::string& bytes);
    void onTextChanged();
    void fitLineNumbers();
    void startCheck();
    void showCheck();
    void markError(const TextCheck& check);
    void markWarnings(const TextCheck& check);
    void showStatus(const TextCheck& check);
    void goToProblem(bool forward);
    void showTipAt(int position, int x, int y);
    bool showMarginTip(const QPoint& at, const QPoint& globalAt);
    void showPlaceholder();
    std::optional<std::string> mayReplace(const FileFacts& now);
    bool ask(const QString& question, QMessageBox::StandardButton yes,
             const QString& yesText = QString());
    void failSave(const QString& message);
    bool watch();
    void onFileChanged();
    void onFolderChanged();
    void compareWithDisk();
    void keepMyText();
    void showCursor();
    void onMarginClicked(int margin, int line);
    void showGoToBar();
    void goToLine();
    void showFindBar();
    void showReplaceBar();
    void findNext();
    bool selectionIsMatch();
    void replaceNext();
    void replaceAll();
    void useColours();

    QString path;      // as it was opened, for the title and messages
    QString target;    // symbolic links resolved: what is written and watched
    std::string where; // `target` as the file system's bytes
    HeldFile opened;   // the file last loaded or saved: which one, its mode and owner
    QsciScintilla* text = nullptr;
    QuestionLexer* lexer = nullptr;
    QLabel* status = nullptr;
    QLabel* hint = nullptr; // the error in plain words
    QLabel* cursor = nullptr;
    QLabel* placeholder = nullptr; // the syntax in brief, greyed, over an empty text
    QToolBar* changedBar = nullptr;
    QToolBar* findBar = nullptr;
    QLineEdit* findField = nullptr;
    QLineEdit* replaceField = nullptr;
    QList<QAction*> replaceParts; // shown in the find bar by Replace only
    QToolBar* goToBar = nullptr;
    QLineEdit* goToField = nullptr;
    bool searched = false;
    bool savedElsewhere = false; // the save under way replaces a file that took the name
    bool fresh = false;          // the file is made by the first Save

    QFileSystemWatcher watcher; // the file, or its folder while the name is gone
    std::string diskBytes;      // the file as last read or saved
    // What another program put on disk since, once seen: noticed once, not
    // again for every rewrite of the same bytes.
    std::optional<std::string> theirBytes;

    QTimer debounce;
    QFutureWatcher<TextCheck> checking;
    uint64_t edits = 0;       // counts the changes of the text
    uint64_t checkedEdit = 0; // the count the running check started at
    TextCheck shown;
    bool cursorToError = true; // the first check after opening places the cursor
};
