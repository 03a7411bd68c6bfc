#include "questionFileEditor.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QHash>
#include <QMenuBar>
#include <QMessageBox>
#include <QSaveFile>
#include <QShortcut>
#include <QStatusBar>
#include <QtConcurrent>
#include <utility>

#include "openEditor.h"
#include "questionLexer.h"

namespace {

constexpr int errorIndicator = QuestionFileEditor::errorIndicator;
constexpr int errorMarker = QuestionFileEditor::errorMarker;
constexpr int markerMargin = 1;
constexpr int debounceMs = 200;

// Scintilla's messages take unsigned and signed longs; the casts live here.
long send(QsciScintilla* text, unsigned int message, unsigned long wParam = 0, long lParam = 0) {
    return text->SendScintilla(message, wParam, lParam);
}

// One window per file, by the file's resolved path.
QHash<QString, QuestionFileEditor*>& windows() {
    static QHash<QString, QuestionFileEditor*> open;
    return open;
}

QString resolved(const QString& path) {
    QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QFileInfo(path).absoluteFilePath() : canonical;
}

// The line end that the file uses first, for the lines typed into it.
QsciScintilla::EolMode lineEndOf(const std::string& bytes) {
    size_t lineFeed = bytes.find('\n');
    return lineFeed != std::string::npos && lineFeed > 0 && bytes[lineFeed - 1] == '\r'
               ? QsciScintilla::EolWindows
               : QsciScintilla::EolUnix;
}

TextCheck checkAndLocate(std::string text) {
    TextCheck check = checkText(text);
    locateError(text, check);
    return check;
}

} // namespace

QuestionFileEditor* QuestionFileEditor::find(const QString& path) {
    return windows().value(resolved(path), nullptr);
}

QuestionFileEditor* QuestionFileEditor::open(const QString& path, QString* error) {
    if (QuestionFileEditor* window = find(path)) {
        window->show();
        window->raise();
        window->activateWindow();
        return window;
    }
    FileRead read = readWholeFile(path);
    if (!read.error.isEmpty()) {
        *error = read.error;
        return nullptr;
    }
    auto* window = new QuestionFileEditor(path, resolved(path));
    window->diskBytes = std::move(read.bytes);
    window->setBytes(window->diskBytes);
    window->text->setEolMode(lineEndOf(window->diskBytes));
    window->fitLineNumbers();
    window->startCheck();
    window->show();
    window->activateWindow();
    return window;
}

QuestionFileEditor* openQuestionFileEditor(const QString& path, QWidget* parent) {
    QString error;
    QuestionFileEditor* window = QuestionFileEditor::open(path, &error);
    if (window == nullptr) {
        QMessageBox::warning(parent, QStringLiteral("Edit file"),
                             QStringLiteral("Could not open the file: %1: %2").arg(path, error));
    }
    return window;
}

QuestionFileEditor::QuestionFileEditor(const QString& path, const QString& target)
    : path(path), target(target) {
    setObjectName("questionFileEditor");
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QFileInfo(path).fileName() + "[*]");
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
    text->setMarginMarkerMask(markerMargin, 1 << errorMarker);
    text->markerDefine(QsciScintilla::RightTriangle, errorMarker);
    text->indicatorDefine(QsciScintilla::SquiggleIndicator, errorIndicator);
    useColours();
    setCentralWidget(text);

    status = new QLabel();
    status->setObjectName("questionFileStatus");
    statusBar()->addPermanentWidget(status);
    buildMenus();
    buildBars();

    debounce.setSingleShot(true);
    debounce.setInterval(debounceMs);
    connect(&debounce, &QTimer::timeout, this, &QuestionFileEditor::startCheck);
    connect(&checking, &QFutureWatcher<TextCheck>::finished, this, &QuestionFileEditor::showCheck);
    connect(text, &QsciScintilla::textChanged, this, &QuestionFileEditor::onTextChanged);
    connect(text, &QsciScintilla::modificationChanged, this, &QWidget::setWindowModified);
    connect(&watcher, &QFileSystemWatcher::fileChanged, this, &QuestionFileEditor::onFileChanged);
    watcher.addPath(target);
}

QuestionFileEditor::~QuestionFileEditor() {
    windows().remove(target);
}

void QuestionFileEditor::buildMenus() {
    QMenu* file = menuBar()->addMenu("File");
    QAction* saveAction = file->addAction("Save", this, [this] { save(); });
    saveAction->setShortcut(QKeySequence::Save);
    QAction* closeAction = file->addAction("Close", this, [this] { close(); });
    closeAction->setShortcut(QKeySequence::Close);

    QMenu* edit = menuBar()->addMenu("Edit");
    // Their keys are the text's own; shortcuts here would take them twice.
    edit->addAction("Undo", text, &QsciScintilla::undo);
    edit->addAction("Redo", text, &QsciScintilla::redo);
    edit->addSeparator();
    edit->addAction("Find", this, &QuestionFileEditor::showFindBar)
        ->setShortcut(QKeySequence::Find);
    edit->addAction("Find next", this, &QuestionFileEditor::findNext)
        ->setShortcut(QKeySequence(Qt::Key_F3));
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

    findBar = new QToolBar("Find");
    findBar->setObjectName("questionFileFindBar");
    findBar->setMovable(false);
    findField = new QLineEdit();
    findField->setObjectName("questionFileFind");
    findField->setPlaceholderText("Find");
    findBar->addWidget(findField);
    addToolBar(Qt::BottomToolBarArea, findBar);
    findBar->hide();
    connect(findField, &QLineEdit::returnPressed, this, &QuestionFileEditor::findNext);
    connect(findField, &QLineEdit::textEdited, this, [this] { searched = false; });
    auto* hide = new QShortcut(QKeySequence(Qt::Key_Escape), findField, nullptr, nullptr,
                               Qt::WidgetShortcut);
    connect(hide, &QShortcut::activated, findBar, &QWidget::hide);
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
    status->setText(shown.broken() ? QStringLiteral("Error at %1:%2: %3")
                                         .arg(shown.row)
                                         .arg(shown.column)
                                         .arg(QString::fromStdString(shown.error))
                                   : QString::fromStdString(questionCountText(shown.questions)));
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

bool QuestionFileEditor::save() {
    QByteArray data = bytes();
    QSaveFile file(target);
    bool written = file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
    if (!written || !file.commit()) {
        QString message =
            QStringLiteral("Could not save the file: %1: %2").arg(path, file.errorString());
        statusBar()->showMessage(message);
        QMessageBox::warning(this, QStringLiteral("Save"), message);
        return false;
    }
    diskBytes = data.toStdString();
    text->setModified(false);
    changedBar->hide();
    // The rename put a new file in place; the watch follows the path.
    watcher.removePath(target);
    watcher.addPath(target);
    if (checkedEdit == edits && shown.broken()) {
        statusBar()->showMessage(
            QStringLiteral("Saved, with an error at %1:%2").arg(shown.row).arg(shown.column));
    } else {
        statusBar()->showMessage(QStringLiteral("Saved"), 5000);
    }
    emit fileSaved(target);
    return true;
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
    setBytes(diskBytes);
    text->setCursorPosition(std::min(line, text->lines() - 1), 0);
}

void QuestionFileEditor::keepMyText() {
    changedBar->hide();
}

// A notice comes for every change, the editor's own saves included, and after
// an atomic replace the watch is gone and has to be set again.
void QuestionFileEditor::onFileChanged() {
    if (!watcher.files().contains(target)) {
        watcher.addPath(target);
    }
    FileRead read = readWholeFile(target);
    if (!read.error.isEmpty() || read.bytes == diskBytes) {
        return;
    }
    if (!text->isModified()) {
        reload();
        return;
    }
    diskBytes = std::move(read.bytes);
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
}

void QuestionFileEditor::showFindBar() {
    findBar->show();
    findField->setFocus();
    findField->selectAll();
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
