#include "questionFileEditor.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QShortcut>
#include <QStatusBar>
#include <QToolTip>
#include <QtConcurrent>
#include <algorithm>
#include <cstring>
#include <utility>

#include "desktop/mnemonics.h"
#include "fileNames/fileNameBytes.h"
#include "help/helpWindows.h"
#include "openEditor.h"
#include "questionLexer.h"
#include "readFile.h"
#include "statusLine.h"
#include "windowPlace.h"

namespace {

constexpr int errorIndicator = QuestionFileEditor::errorIndicator;
constexpr int errorMarker = QuestionFileEditor::errorMarker;
constexpr int warningIndicator = QuestionFileEditor::warningIndicator;
constexpr int warningMarker = QuestionFileEditor::warningMarker;
constexpr int markerMargin = 1;
constexpr int debounceMs = 200;
constexpr int dwellMs = 400;
constexpr int problemMessageMs = 8000;
// Amber: apart from the error's colour on light and dark backgrounds alike.
const QColor warningColour(0xD0, 0x8A, 0x00);

// Shown where an empty file's text would be; never part of the text.
constexpr char placeholderText[] = "- What is the capital of France? >\n"
                                   "    - Paris\n"
                                   "- Pick the prime numbers >\n"
                                   "    + 2\n"
                                   "    - 4\n"
                                   "- Put in order >\n"
                                   "    -^ one\n"
                                   "    -^ two\n"
                                   "\n"
                                   "Help \u2192 Question language (F1) tells the rest.";

// Scintilla's messages take unsigned and signed longs; the casts live here.
long send(QsciScintilla* text, unsigned int message, unsigned long wParam = 0, long lParam = 0) {
    return text->SendScintilla(message, wParam, lParam);
}

// One window per file, by the file's resolved path.
QHash<QString, QuestionFileEditor*>& windows() {
    static QHash<QString, QuestionFileEditor*> open;
    return open;
}

// A file not on disk yet is resolved through its folder, so that it keeps
// its key once its first Save has made it.
QString resolved(const QString& path) {
    QFileInfo file(path);
    QString canonical = file.canonicalFilePath();
    if (!canonical.isEmpty()) {
        return canonical;
    }
    QString folder = QFileInfo(file.absolutePath()).canonicalFilePath();
    return folder.isEmpty() ? file.absoluteFilePath() : QDir(folder).filePath(file.fileName());
}

QuestionFileEditor* raised(QuestionFileEditor* window) {
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

// The line end that the file uses first, for the lines typed into it.
QsciScintilla::EolMode lineEndOf(const std::string& bytes) {
    size_t lineFeed = bytes.find('\n');
    return lineFeed != std::string::npos && lineFeed > 0 && bytes[lineFeed - 1] == '\r'
               ? QsciScintilla::EolWindows
               : QsciScintilla::EolUnix;
}

QString couldNotSaveText(const QString& path, const char* reason) {
    return QStringLiteral("Could not save the file: %1: %2")
        .arg(path, QString::fromLocal8Bit(reason));
}

// Escape in `field` hides `bar` and gives the text back its focus.
void hideOnEscape(QLineEdit* field, QToolBar* bar, QWidget* text) {
    auto* hide =
        new QShortcut(QKeySequence(Qt::Key_Escape), field, nullptr, nullptr, Qt::WidgetShortcut);
    QObject::connect(hide, &QShortcut::activated, bar, &QWidget::hide);
    QObject::connect(hide, &QShortcut::activated, text, [text] { text->setFocus(); });
}

QString countText(int n, const char* one, const char* many) {
    return QStringLiteral("%1 %2").arg(n).arg(QLatin1String(n == 1 ? one : many));
}

TextCheck checkAndLocate(std::string text) {
    TextCheck check = checkText(text);
    locateError(text, check);
    return check;
}

// A place of the text that F8 moves to, with what the status bar says of it.
struct Problem {
    uint32_t begin;
    uint32_t end;
    QString message;
};

QString errorText(const TextCheck& check) {
    return QStringLiteral("Error at %1:%2: %3")
        .arg(check.row)
        .arg(check.column)
        .arg(QString::fromStdString(check.error));
}

// The error and the warnings that mark bytes, in the order of the text.
std::vector<Problem> problemsOf(const TextCheck& check) {
    std::vector<Problem> problems;
    if (check.broken() && check.errorEnd > check.errorBegin) {
        problems.push_back({check.errorBegin, check.errorEnd, errorText(check)});
    }
    for (const LintWarning& warning : check.warnings) {
        if (warning.end > warning.begin) {
            problems.push_back({warning.begin, warning.end,
                                QStringLiteral("Warning at %1:%2: %3")
                                    .arg(warning.row)
                                    .arg(warning.column)
                                    .arg(QString::fromStdString(warning.message))});
        }
    }
    std::stable_sort(problems.begin(), problems.end(),
                     [](const Problem& a, const Problem& b) { return a.begin < b.begin; });
    return problems;
}

} // namespace

QuestionFileEditor* QuestionFileEditor::find(const QString& path) {
    return windows().value(resolved(path), nullptr);
}

QuestionFileEditor* QuestionFileEditor::open(const QString& path, QString* error,
                                             const QWidget* near) {
    if (QuestionFileEditor* window = find(path)) {
        return raised(window);
    }
    FileRead read = readWholeFile(path);
    if (!read.error.isEmpty()) {
        *error = read.error;
        return nullptr;
    }
    auto* window = new QuestionFileEditor(path, resolved(path));
    window->diskBytes = std::move(read.bytes);
    window->opened.hold(window->where);
    window->setBytes(window->diskBytes);
    window->text->setEolMode(lineEndOf(window->diskBytes));
    window->fitLineNumbers();
    window->showPlaceholder();
    window->startCheck();
    window->showFirst(near);
    return window;
}

QuestionFileEditor* QuestionFileEditor::openNew(const QString& path, const QWidget* near) {
    if (QuestionFileEditor* window = find(path)) {
        return raised(window);
    }
    auto* window = new QuestionFileEditor(path, resolved(path));
    window->fresh = true;
    window->setTitle();
    window->showPlaceholder();
    window->fitLineNumbers();
    window->startCheck();
    window->showFirst(near);
    return window;
}

void QuestionFileEditor::showFirst(const QWidget* near) {
    if (near != nullptr) {
        placeOnScreenOf(this, near);
    }
    show();
    activateWindow();
    showCursor();
}

QuestionFileEditor* openQuestionFileEditor(const QString& path, QWidget* parent) {
    QString error;
    QuestionFileEditor* window = QuestionFileEditor::open(path, &error, parent);
    if (window == nullptr) {
        QMessageBox::warning(parent, QStringLiteral("Edit file"),
                             QStringLiteral("Could not open the file: %1: %2").arg(path, error));
    }
    return window;
}

QuestionFileEditor* openNewQuestionFileEditor(const QString& path, QWidget* parent) {
    return QuestionFileEditor::openNew(path, parent);
}

QuestionFileEditor::QuestionFileEditor(const QString& path, const QString& target)
    : path(path), target(target), where(QFile::encodeName(target).toStdString()) {
    setObjectName("questionFileEditor");
    setAttribute(Qt::WA_DeleteOnClose);
    setTitle();
    resize(800, 600);
    windows().insert(target, this);

    text = new QsciScintilla();
    text->setObjectName("questionFileText");
    text->setUtf8(true);
    lexer = new QuestionLexer(errorIndicator, text);
    text->setLexer(lexer);
    text->setMarginType(0, QsciScintilla::NumberMargin);
    text->setMarginType(markerMargin, QsciScintilla::SymbolMargin);
    text->setMarginWidth(markerMargin, 16);
    text->setMarginMarkerMask(markerMargin, (1 << errorMarker) | (1 << warningMarker));
    text->markerDefine(QsciScintilla::RightTriangle, errorMarker);
    text->markerDefine(QsciScintilla::Circle, warningMarker);
    text->setMarginSensitivity(markerMargin, true);
    text->indicatorDefine(QsciScintilla::SquiggleIndicator, errorIndicator);
    text->indicatorDefine(QsciScintilla::SquiggleIndicator, warningIndicator);
    send(text, QsciScintilla::SCI_SETMOUSEDWELLTIME, dwellMs);
    useColours();
    setCentralWidget(text);
    placeholder = new QLabel(QString::fromUtf8(placeholderText), text->viewport());
    placeholder->setObjectName("questionFilePlaceholder");
    placeholder->setTextFormat(Qt::PlainText);
    placeholder->setAttribute(Qt::WA_TransparentForMouseEvents);
    placeholder->setFont(lexer->defaultFont(0));
    QPalette grey = placeholder->palette();
    grey.setColor(QPalette::WindowText, grey.color(QPalette::Disabled, QPalette::Text));
    placeholder->setPalette(grey);
    placeholder->hide();
    text->viewport()->installEventFilter(this);

    status = new QLabel();
    status->setObjectName("questionFileStatus");
    hint = new QLabel();
    hint->setObjectName("questionFileHint");
    hint->hide();
    placeStatusTexts(statusBar(), status, hint);
    cursor = new QLabel();
    cursor->setObjectName("questionFileCursor");
    statusBar()->addPermanentWidget(cursor);
    buildMenus();
    buildBars();

    debounce.setSingleShot(true);
    debounce.setInterval(debounceMs);
    connect(&debounce, &QTimer::timeout, this, &QuestionFileEditor::startCheck);
    connect(&checking, &QFutureWatcher<TextCheck>::finished, this, &QuestionFileEditor::showCheck);
    connect(text, &QsciScintilla::textChanged, this, &QuestionFileEditor::onTextChanged);
    connect(text, &QsciScintilla::textChanged, this, &QuestionFileEditor::showPlaceholder);
    connect(text, &QsciScintilla::modificationChanged, this, &QWidget::setWindowModified);
    connect(text, &QsciScintilla::SCN_DWELLSTART, this, &QuestionFileEditor::showTipAt);
    connect(text, &QsciScintilla::SCN_DWELLEND, this, [] { QToolTip::hideText(); });
    connect(text, &QsciScintilla::cursorPositionChanged, this, &QuestionFileEditor::showCursor);
    connect(text, &QsciScintilla::marginClicked, this, &QuestionFileEditor::onMarginClicked);
    connect(&watcher, &QFileSystemWatcher::fileChanged, this, &QuestionFileEditor::onFileChanged);
    connect(&watcher, &QFileSystemWatcher::directoryChanged, this,
            &QuestionFileEditor::onFolderChanged);
    watch();
}

QuestionFileEditor::~QuestionFileEditor() {
    windows().remove(target);
}

void QuestionFileEditor::setTitle() {
    setWindowTitle(shownFileName(QFileInfo(path).fileName()) +
                   (fresh ? QStringLiteral(" (new)") : QString()) + "[*]");
}

void QuestionFileEditor::buildMenus() {
    QMenu* file = menuBar()->addMenu("File");
    QAction* saveAction = file->addAction("Save", this, [this] { save(); });
    saveAction->setShortcut(QKeySequence::Save);
    QAction* closeAction = file->addAction("Close", this, [this] { close(); });
    closeAction->setShortcut(QKeySequence::Close);

    // The text's own keys, shown here: while the text has the focus, the key
    // reaches the action or the text, never both.
    QMenu* edit = menuBar()->addMenu("Edit");
    edit->addAction("Undo", text, &QsciScintilla::undo)->setShortcut(QKeySequence::Undo);
    edit->addAction("Redo", text, &QsciScintilla::redo)
        ->setShortcuts(
            {QKeySequence(QStringLiteral("Ctrl+Shift+Z")), QKeySequence(QStringLiteral("Ctrl+Y"))});
    edit->addSeparator();
    edit->addAction("Cut", text, &QsciScintilla::cut)->setShortcut(QKeySequence::Cut);
    edit->addAction("Copy", text, &QsciScintilla::copy)->setShortcut(QKeySequence::Copy);
    edit->addAction("Paste", text, &QsciScintilla::paste)->setShortcut(QKeySequence::Paste);
    edit->addAction("Select all", text, [this] { text->selectAll(); })
        ->setShortcut(QKeySequence::SelectAll);
    edit->addSeparator();
    edit->addAction("Find", this, &QuestionFileEditor::showFindBar)
        ->setShortcut(QKeySequence::Find);
    edit->addAction("Find next", this, &QuestionFileEditor::findNext)
        ->setShortcut(QKeySequence(Qt::Key_F3));
    edit->addAction("Replace", this, &QuestionFileEditor::showReplaceBar)
        ->setShortcut(QKeySequence(QStringLiteral("Ctrl+H")));
    edit->addAction("Go to line", this, &QuestionFileEditor::showGoToBar)
        ->setShortcut(QKeySequence(QStringLiteral("Ctrl+G")));
    edit->addSeparator();
    edit->addAction("Next problem", this, [this] { goToProblem(true); })
        ->setShortcut(QKeySequence(Qt::Key_F8));
    edit->addAction("Previous problem", this, [this] { goToProblem(false); })
        ->setShortcut(QKeySequence(int(Qt::SHIFT) | int(Qt::Key_F8)));
    // The language at hand where it is written.
    addLanguageHelp(menuBar(), this);
    giveMnemonics(menuBar());
}

void QuestionFileEditor::buildBars() {
    changedBar = new QToolBar("Changed on disk");
    changedBar->setObjectName("questionFileChangedBar");
    changedBar->setMovable(false);
    changedBar->addWidget(new QLabel("The file changed on disk."));
    changedBar->addAction("Reload", this, &QuestionFileEditor::reload);
    changedBar->addAction("Keep my text", this, &QuestionFileEditor::keepMyText);
    addToolBar(Qt::TopToolBarArea, changedBar);
    changedBar->hide();
    buildFindBar();
    buildGoToBar();
}

void QuestionFileEditor::buildFindBar() {
    findBar = new QToolBar("Find");
    findBar->setObjectName("questionFileFindBar");
    findBar->setMovable(false);
    findField = new QLineEdit();
    findField->setObjectName("questionFileFind");
    findField->setPlaceholderText("Find");
    findBar->addWidget(findField);
    replaceField = new QLineEdit();
    replaceField->setObjectName("questionFileReplace");
    replaceField->setPlaceholderText("Replace with");
    replaceParts << findBar->addWidget(replaceField)
                 << findBar->addAction("Replace", this, &QuestionFileEditor::replaceNext)
                 << findBar->addAction("Replace all", this, &QuestionFileEditor::replaceAll);
    addToolBar(Qt::BottomToolBarArea, findBar);
    findBar->hide();
    connect(findField, &QLineEdit::returnPressed, this, &QuestionFileEditor::findNext);
    connect(findField, &QLineEdit::textEdited, this, [this] { searched = false; });
    connect(replaceField, &QLineEdit::returnPressed, this, &QuestionFileEditor::replaceNext);
    hideOnEscape(findField, findBar, text);
    hideOnEscape(replaceField, findBar, text);
}

void QuestionFileEditor::buildGoToBar() {
    goToBar = new QToolBar("Go to line");
    goToBar->setObjectName("questionFileGoToBar");
    goToBar->setMovable(false);
    goToBar->addWidget(new QLabel("Go to line:"));
    goToField = new QLineEdit();
    goToField->setObjectName("questionFileGoToLine");
    goToField->setValidator(
        new QRegularExpressionValidator(QRegularExpression("[0-9]{0,9}"), goToField));
    goToBar->addWidget(goToField);
    addToolBar(Qt::BottomToolBarArea, goToBar);
    goToBar->hide();
    connect(goToField, &QLineEdit::returnPressed, this, &QuestionFileEditor::goToLine);
    hideOnEscape(goToField, goToBar, text);
}

QByteArray QuestionFileEditor::bytes() const {
    auto length = int(text->SendScintilla(QsciScintilla::SCI_GETLENGTH));
    auto* data =
        reinterpret_cast<const char*>(text->SendScintilla(QsciScintilla::SCI_GETCHARACTERPOINTER));
    return QByteArray(data, length);
}

// Given to Scintilla as bytes, not as a QString, so that bytes which are not
// UTF-8 stay as they are (shown as hex blobs) and are saved back unchanged.
void QuestionFileEditor::setBytes(const std::string& bytes) {
    text->SendScintilla(QsciScintilla::SCI_CLEARALL);
    text->SendScintilla(QsciScintilla::SCI_APPENDTEXT, bytes.size(), bytes.data());
    text->SendScintilla(QsciScintilla::SCI_EMPTYUNDOBUFFER);
    text->setModified(false);
}

void QuestionFileEditor::onTextChanged() {
    ++edits;
    debounce.start();
    fitLineNumbers();
}

void QuestionFileEditor::fitLineNumbers() {
    int digits = QString::number(text->lines()).size();
    text->setMarginWidth(0, QString(digits + 1, '9'));
}

// Off the GUI thread: a large file takes longer than a frame to check.
void QuestionFileEditor::startCheck() {
    debounce.stop();
    checkedEdit = edits;
    checking.setFuture(QtConcurrent::run(checkAndLocate, bytes().toStdString()));
}

void QuestionFileEditor::showCheck() {
    // A newer edit makes this result stale; its own check is on the way.
    if (checkedEdit != edits) {
        return;
    }
    shown = checking.result();
    markError(shown);
    markWarnings(shown);
    showStatus(shown);
    if (cursorToError && shown.broken() && shown.errorEnd > shown.errorBegin) {
        send(text, QsciScintilla::SCI_GOTOPOS, shown.errorBegin);
    }
    cursorToError = false;
    emit checked();
}

void QuestionFileEditor::markError(const TextCheck& check) {
    auto length = int(text->SendScintilla(QsciScintilla::SCI_GETLENGTH));
    // The old span loses its Error style, the new one gets it.
    int oldBegin = send(text, QsciScintilla::SCI_INDICATORVALUEAT, errorIndicator, 0) != 0
                       ? 0
                       : int(send(text, QsciScintilla::SCI_INDICATOREND, errorIndicator, 0));
    int oldEnd = int(send(text, QsciScintilla::SCI_INDICATOREND, errorIndicator, oldBegin));
    send(text, QsciScintilla::SCI_SETINDICATORCURRENT, errorIndicator);
    send(text, QsciScintilla::SCI_INDICATORCLEARRANGE, 0, length);
    text->markerDeleteAll(errorMarker);
    if (oldBegin < oldEnd && oldBegin < length) {
        text->recolor(oldBegin, oldEnd);
    }
    if (check.errorEnd <= check.errorBegin || int(check.errorEnd) > length) {
        return;
    }
    send(text, QsciScintilla::SCI_INDICATORFILLRANGE, check.errorBegin,
         long(check.errorEnd - check.errorBegin));
    int line = int(send(text, QsciScintilla::SCI_LINEFROMPOSITION, check.errorBegin));
    text->markerAdd(line, errorMarker);
    text->recolor(int(check.errorBegin), int(check.errorEnd));
}

void QuestionFileEditor::markWarnings(const TextCheck& check) {
    auto length = long(text->SendScintilla(QsciScintilla::SCI_GETLENGTH));
    send(text, QsciScintilla::SCI_SETINDICATORCURRENT, warningIndicator);
    send(text, QsciScintilla::SCI_INDICATORCLEARRANGE, 0, length);
    text->markerDeleteAll(warningMarker);
    for (const LintWarning& warning : check.warnings) {
        if (warning.end <= warning.begin || long(warning.end) > length) {
            continue;
        }
        send(text, QsciScintilla::SCI_INDICATORFILLRANGE, warning.begin,
             long(warning.end - warning.begin));
        int line = int(send(text, QsciScintilla::SCI_LINEFROMPOSITION, warning.begin));
        text->markerAdd(line, warningMarker);
    }
}

void QuestionFileEditor::showStatus(const TextCheck& check) {
    status->setText(check.broken() ? errorText(check)
                                   : QString::fromStdString(questionAndWarningText(check)));
    hint->setText(QString::fromStdString(check.hint));
    hint->setVisible(check.broken() && !check.hint.empty());
}

// To the next (or previous) problem after (before) the cursor, round the end
// of the text, its message in the status bar for a while.
void QuestionFileEditor::goToProblem(bool forward) {
    // While a newer check runs, the marks on show are the ones moved to.
    std::vector<Problem> problems = problemsOf(shown);
    if (problems.empty()) {
        statusBar()->showMessage(QStringLiteral("No problems"), problemMessageMs);
        return;
    }
    auto caret = uint32_t(send(text, QsciScintilla::SCI_GETCURRENTPOS));
    const Problem* target = nullptr;
    if (forward) {
        auto next = std::find_if(problems.begin(), problems.end(),
                                 [caret](const Problem& p) { return p.begin > caret; });
        target = next != problems.end() ? &*next : &problems.front();
    } else {
        auto previous = std::find_if(problems.rbegin(), problems.rend(),
                                     [caret](const Problem& p) { return p.begin < caret; });
        target = previous != problems.rend() ? &*previous : &problems.back();
    }
    send(text, QsciScintilla::SCI_GOTOPOS, target->begin);
    statusBar()->showMessage(target->message, problemMessageMs);
}

// Where the first letter of the text would stand, while there is none.
void QuestionFileEditor::showPlaceholder() {
    const bool empty = text->length() == 0;
    if (empty) {
        const auto x = int(send(text, QsciScintilla::SCI_POINTXFROMPOSITION, 0, 0));
        const auto y = int(send(text, QsciScintilla::SCI_POINTYFROMPOSITION, 0, 0));
        placeholder->adjustSize();
        placeholder->move(x, y);
    }
    placeholder->setVisible(empty);
}

bool QuestionFileEditor::eventFilter(QObject* watched, QEvent* event) {
    if (watched == text->viewport() && event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        if (showMarginTip(help->pos(), help->globalPos())) {
            return true;
        }
    } else if (watched == text->viewport() && event->type() == QEvent::Resize) {
        showPlaceholder();
    }
    return QMainWindow::eventFilter(watched, event);
}

// Over a problem's mark in the margin: the messages of the line's problems,
// as resting on the marked text shows them.
bool QuestionFileEditor::showMarginTip(const QPoint& at, const QPoint& globalAt) {
    int margins = 0;
    for (int margin = 0; margin < text->margins(); ++margin) {
        margins += text->marginWidth(margin);
    }
    if (at.x() >= margins || checkedEdit != edits) {
        return false;
    }
    const long position = send(text, QsciScintilla::SCI_POSITIONFROMPOINT, margins, at.y());
    const long line = send(text, QsciScintilla::SCI_LINEFROMPOSITION, position);
    const long lineStart = send(text, QsciScintilla::SCI_POSITIONFROMLINE, line);
    const long top = send(text, QsciScintilla::SCI_POINTYFROMPOSITION, 0, lineStart);
    const long height = send(text, QsciScintilla::SCI_TEXTHEIGHT, line);
    if (at.y() < top || at.y() >= top + height ||
        (text->markersAtLine(int(line)) & ((1 << errorMarker) | (1 << warningMarker))) == 0) {
        return false;
    }
    QStringList messages;
    for (const Problem& problem : problemsOf(shown)) {
        if (send(text, QsciScintilla::SCI_LINEFROMPOSITION, problem.begin) == line) {
            messages << problem.message;
        }
    }
    if (messages.isEmpty()) {
        return false;
    }
    QToolTip::showText(globalAt, messages.join('\n'), text->viewport());
    return true;
}

// The message of the mark the mouse rests on.
void QuestionFileEditor::showTipAt(int position, int x, int y) {
    if (position < 0 || checkedEdit != edits) {
        return;
    }
    for (const Problem& problem : problemsOf(shown)) {
        if (uint32_t(position) >= problem.begin && uint32_t(position) < problem.end) {
            QToolTip::showText(text->viewport()->mapToGlobal(QPoint(x, y)), problem.message, text);
            return;
        }
    }
}

bool QuestionFileEditor::save() {
    FileFacts now = factsAt(where);
    if (now.error != 0) {
        failSave(couldNotSaveText(path, strerror(now.error)));
        return false;
    }
    // A link that took the name would be replaced, not followed; but one to a
    // FIFO or a device says plainly that this is no place for the text.
    Refusal refusal = refusalOf(now.isLink() ? factsThrough(where) : now);
    if (refusal == Refusal::ReadOnly && now.isLink()) {
        refusal = Refusal::None;
    }
    if (refusal == Refusal::ReadOnly) {
        failSave(QStringLiteral("%1 is read-only.").arg(QFileInfo(path).fileName()));
        return false;
    } else if (refusal != Refusal::None) {
        failSave(couldNotSaveText(path, refusalReason(refusal).c_str()));
        return false;
    }
    savedElsewhere = false;
    // What the save replaces: for carries, the text on disk just before it.
    std::optional<std::string> replaced = mayReplace(now);
    if (!replaced.has_value()) {
        return false;
    }
    QByteArray data = bytes();
    const QByteArray before = QByteArray::fromStdString(*replaced);
    removeStaleTemporaries(where);
    // A link or nothing at the name: the new file takes the mode and owner of
    // the one that was opened.
    SaveOutcome outcome = replaceFile(where, temporaryPathFor(where),
                                      std::string_view(data.data(), size_t(data.size())),
                                      now.isRegular() ? now : opened.facts());
    if (outcome.replaced) {
        opened = std::move(outcome.written);
        if (fresh) {
            fresh = false;
            setTitle();
        }
        diskBytes = data.toStdString();
        theirBytes.reset();
        changedBar->hide();
        // The rename put a new file in place; the watch follows the name.
        watch();
    }
    if (outcome.error != 0) {
        failSave(couldNotSaveText(path, strerror(outcome.error)));
        return false;
    }
    text->setModified(false);
    if (checkedEdit == edits && shown.broken()) {
        statusBar()->showMessage(
            QStringLiteral("Saved, with an error at %1:%2").arg(shown.row).arg(shown.column), 5000);
    } else {
        statusBar()->showMessage(QStringLiteral("Saved"), 5000);
    }
    emit fileSaved(target);
    if (!savedElsewhere) {
        emit textSaved(target, before, data);
    }
    return true;
}

// The text the save replaces when the file at the name may be replaced, else
// nothing. No question when it holds the bytes last loaded or saved (also when
// another program wrote the same text anew, in place or by rename) or when the
// name holds nothing. Other bytes in a regular file are another program's save,
// whichever way it wrote them; only a link that took the name is another file.
std::optional<std::string> QuestionFileEditor::mayReplace(const FileFacts& now) {
    if (!now.exists) {
        return diskBytes;
    }
    std::optional<std::string> onDisk;
    if (now.isRegular()) {
        Result<std::string> read = readQuestionFile(where);
        if (read.error.empty()) {
            if (read.value == diskBytes) {
                return diskBytes;
            }
            onDisk = std::move(read.value);
        }
    }
    QString name = QFileInfo(path).fileName();
    if (fresh) {
        if (!ask(QStringLiteral("%1 already exists. Replace it?").arg(name), QMessageBox::Save,
                 QStringLiteral("Replace"))) {
            return std::nullopt;
        }
        return diskBytes;
    }
    if (!now.isRegular()) {
        savedElsewhere = true;
        if (!ask(QStringLiteral("%1 is no longer the file that was opened. Save here anyway?")
                     .arg(name),
                 QMessageBox::Save)) {
            return std::nullopt;
        }
        return diskBytes;
    }
    if (!ask(QStringLiteral("%1 was changed by another program. Overwrite it?").arg(name),
             QMessageBox::Save, QStringLiteral("Overwrite"))) {
        return std::nullopt;
    }
    // Unreadable just now: the text last seen stands for it.
    return onDisk.value_or(diskBytes);
}

// Cancel is the default: a key pressed in passing keeps the file on disk.
bool QuestionFileEditor::ask(const QString& question, QMessageBox::StandardButton yes,
                             const QString& yesText) {
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Save"), question,
                    yes | QMessageBox::Cancel, this);
    if (!yesText.isEmpty()) {
        box.button(yes)->setText(yesText);
    }
    box.setDefaultButton(QMessageBox::Cancel);
    return box.exec() == yes;
}

void QuestionFileEditor::failSave(const QString& message) {
    statusBar()->showMessage(message);
    QMessageBox::warning(this, QStringLiteral("Save"), message);
}

void QuestionFileEditor::reload() {
    FileRead read = readWholeFile(target);
    changedBar->hide();
    if (!read.error.isEmpty()) {
        statusBar()->showMessage(
            QStringLiteral("Could not read the file: %1: %2").arg(path, read.error));
        return;
    }
    int line = 0;
    int index = 0;
    text->getCursorPosition(&line, &index);
    diskBytes = std::move(read.bytes);
    opened.hold(where);
    theirBytes.reset();
    // A file made at the name of a new one is now the file edited.
    if (fresh) {
        fresh = false;
        setTitle();
    }
    setBytes(diskBytes);
    text->setCursorPosition(std::min(line, text->lines() - 1), 0);
}

void QuestionFileEditor::keepMyText() {
    changedBar->hide();
}

// Watches the file by its name; while the name holds nothing, its folder, for
// the name to come back. True when the file is watched.
bool QuestionFileEditor::watch() {
    if (!watcher.files().isEmpty()) {
        watcher.removePaths(watcher.files());
    }
    QString folder = QFileInfo(target).absolutePath();
    if (!watcher.addPath(target)) {
        if (!watcher.directories().contains(folder)) {
            watcher.addPath(folder);
        }
        // Made again before the folder was watched: no notice would come.
        if (!QFileInfo::exists(target) || !watcher.addPath(target)) {
            return false;
        }
    }
    if (!watcher.directories().isEmpty()) {
        watcher.removePaths(watcher.directories());
    }
    return true;
}

// A notice comes for every change, the editor's own saves included, and after
// an atomic replace or a deletion the watch is gone and has to be set again.
void QuestionFileEditor::onFileChanged() {
    if (watch()) {
        compareWithDisk();
    }
}

void QuestionFileEditor::onFolderChanged() {
    if (QFileInfo::exists(target) && watch()) {
        compareWithDisk();
    }
}

// Bytes, not times: a rewrite of the same text (a touch, a checkout, a sync)
// is no change, and neither reloads nor shows the bar.
void QuestionFileEditor::compareWithDisk() {
    FileRead read = readWholeFile(target);
    if (!read.error.isEmpty()) {
        return;
    }
    if (read.bytes == diskBytes) {
        // Whatever file holds them now holds what was loaded: Save may replace it.
        if (factsAt(where).isRegular()) {
            opened.hold(where);
        }
        theirBytes.reset();
        changedBar->hide();
        return;
    }
    if (theirBytes == read.bytes) {
        return;
    }
    if (!text->isModified()) {
        reload();
        return;
    }
    theirBytes = std::move(read.bytes);
    changedBar->show();
}

void QuestionFileEditor::closeEvent(QCloseEvent* event) {
    if (!text->isModified()) {
        event->accept();
        return;
    }
    QMessageBox::StandardButton answer = QMessageBox::question(
        this, QStringLiteral("Unsaved changes"),
        QStringLiteral("Save the changes to %1?").arg(QFileInfo(path).fileName()),
        QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Save);
    if (answer == QMessageBox::Discard || (answer == QMessageBox::Save && save())) {
        event->accept();
    } else {
        event->ignore();
    }
}

void QuestionFileEditor::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange && lexer != nullptr) {
        useColours();
    }
    QMainWindow::changeEvent(event);
}

void QuestionFileEditor::useColours() {
    const QPalette& colours = palette();
    lexer->usePalette(colours);
    text->setCaretForegroundColor(colours.color(QPalette::Text));
    text->setMarginsBackgroundColor(colours.color(QPalette::Window));
    text->setMarginsForegroundColor(colours.color(QPalette::WindowText));
    text->setSelectionBackgroundColor(colours.color(QPalette::Highlight));
    text->setSelectionForegroundColor(colours.color(QPalette::HighlightedText));
    QColor error = lexer->color(QuestionLexer::Error);
    text->setIndicatorForegroundColor(error, errorIndicator);
    text->setMarkerBackgroundColor(error, errorMarker);
    text->setMarkerForegroundColor(error, errorMarker);
    text->setIndicatorForegroundColor(warningColour, warningIndicator);
    text->setMarkerBackgroundColor(warningColour, warningMarker);
    text->setMarkerForegroundColor(warningColour, warningMarker);
}

// Lines and columns from 1, the column in characters: a tab or a letter
// written in several bytes is one.
void QuestionFileEditor::showCursor() {
    long at = send(text, QsciScintilla::SCI_GETCURRENTPOS);
    long line = send(text, QsciScintilla::SCI_LINEFROMPOSITION, at);
    long lineStart = send(text, QsciScintilla::SCI_POSITIONFROMLINE, line);
    long column = send(text, QsciScintilla::SCI_COUNTCHARACTERS, lineStart, at);
    cursor->setText(QStringLiteral("Line %1, Column %2").arg(line + 1).arg(column + 1));
}

// A click on a problem's mark takes the cursor to the first problem of the
// line, its message in the status bar as F8 shows it; on a line without one
// it selects the line, as the margin did before it took clicks.
void QuestionFileEditor::onMarginClicked(int margin, int line) {
    if (margin != markerMargin) {
        return;
    }
    text->setFocus();
    if ((text->markersAtLine(line) & ((1 << errorMarker) | (1 << warningMarker))) != 0) {
        for (const Problem& problem : problemsOf(shown)) {
            if (send(text, QsciScintilla::SCI_LINEFROMPOSITION, problem.begin) == line) {
                send(text, QsciScintilla::SCI_GOTOPOS, problem.begin);
                statusBar()->showMessage(problem.message, problemMessageMs);
                return;
            }
        }
    }
    text->setSelection(line, 0, line + 1, 0);
}

void QuestionFileEditor::showGoToBar() {
    goToField->setPlaceholderText(QStringLiteral("1 to %1").arg(text->lines()));
    goToBar->show();
    goToField->setFocus();
    goToField->selectAll();
}

// A number past the end goes to the last line, as a slip of the key should.
void QuestionFileEditor::goToLine() {
    bool number = false;
    long line = goToField->text().toLong(&number);
    if (!number) {
        return;
    }
    line = std::clamp(line, 1L, long(text->lines()));
    send(text, QsciScintilla::SCI_GOTOLINE, line - 1);
    goToBar->hide();
    text->setFocus();
}

void QuestionFileEditor::showFindBar() {
    for (QAction* part : replaceParts) {
        part->setVisible(false);
    }
    findBar->show();
    findField->setFocus();
    findField->selectAll();
}

// The find field first while it is empty: there is nothing to replace yet.
void QuestionFileEditor::showReplaceBar() {
    for (QAction* part : replaceParts) {
        part->setVisible(true);
    }
    findBar->show();
    QLineEdit* field = findField->text().isEmpty() ? findField : replaceField;
    field->setFocus();
    field->selectAll();
}

void QuestionFileEditor::findNext() {
    if (findField->text().isEmpty()) {
        showFindBar();
        return;
    }
    if (searched) {
        searched = text->findNext();
    } else {
        searched = text->findFirst(findField->text(), false, false, false, true);
    }
    if (!searched) {
        statusBar()->showMessage(QStringLiteral("Not found: %1").arg(findField->text()), 3000);
    }
}

// Whether the selection is a match of the find field, as Find would select
// it: the cursor may have moved since the last search.
bool QuestionFileEditor::selectionIsMatch() {
    long begin = send(text, QsciScintilla::SCI_GETSELECTIONSTART);
    long end = send(text, QsciScintilla::SCI_GETSELECTIONEND);
    if (begin == end) {
        return false;
    }
    QByteArray wanted = findField->text().toUtf8();
    send(text, QsciScintilla::SCI_SETSEARCHFLAGS, 0);
    send(text, QsciScintilla::SCI_SETTARGETRANGE, begin, end);
    return send(text, QsciScintilla::SCI_SEARCHINTARGET, wanted.size(),
                reinterpret_cast<long>(wanted.constData())) == begin &&
           send(text, QsciScintilla::SCI_GETTARGETEND) == end;
}

// Replaces the match that is selected, if it is one, and selects the next.
void QuestionFileEditor::replaceNext() {
    if (findField->text().isEmpty()) {
        showReplaceBar();
        return;
    }
    if (selectionIsMatch()) {
        text->replaceSelectedText(replaceField->text());
    }
    searched = false;
    findNext();
}

// Every match, from the start, as one step that Undo takes back; a
// replacement that holds the text found is not searched again.
void QuestionFileEditor::replaceAll() {
    if (findField->text().isEmpty()) {
        showReplaceBar();
        return;
    }
    QByteArray wanted = findField->text().toUtf8();
    QByteArray replacement = replaceField->text().toUtf8();
    send(text, QsciScintilla::SCI_SETSEARCHFLAGS, 0);
    int replaced = 0;
    long from = 0;
    text->beginUndoAction();
    for (;;) {
        send(text, QsciScintilla::SCI_SETTARGETRANGE, from,
             send(text, QsciScintilla::SCI_GETLENGTH));
        if (send(text, QsciScintilla::SCI_SEARCHINTARGET, wanted.size(),
                 reinterpret_cast<long>(wanted.constData())) < 0) {
            break;
        }
        send(text, QsciScintilla::SCI_REPLACETARGET, replacement.size(),
             reinterpret_cast<long>(replacement.constData()));
        from = send(text, QsciScintilla::SCI_GETTARGETEND);
        ++replaced;
    }
    text->endUndoAction();
    searched = false;
    statusBar()->showMessage(
        replaced == 0 ? QStringLiteral("Not found: %1").arg(findField->text())
                      : QStringLiteral("Replaced %1").arg(countText(replaced, "match", "matches")),
        3000);
}
