/*
 * Builds the help menus and the three windows they open. Each show function keeps its window in a
 * QPointer, makes it on the first request and afterwards passes the same one to raised. The
 * question language window is composed from the example text and the rules, the shortcuts window
 * from keyTable, and the About box from aboutText. The owner given to a show function matters only
 * when the window has to be made, since it becomes the parent.
 */
#include "helpWindows.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <Qsci/qsciglobal.h>

#include "desktop/closeKeys.h"
#include "keyTable.h"

// A const array at namespace scope is private to its source file unless declared extern first, so
// the header's declaration must stay included above. The doubled backslash is a single one in the
// text shown and copied.
const char questionLanguageExample[] = "03.04.2024 18\\:30\n"
                                       "- What is the capital of France? >\n"
                                       "\t- Paris\n"
                                       "- [2.5] Pick the prime numbers >\n"
                                       "\t+ 2\n"
                                       "\t+ 3\n"
                                       "\t- 4\n"
                                       "- Put in order >\n"
                                       "\t-^ one\n"
                                       "\t-^ two\n"
                                       "\t-^ three\n"
                                       "- Sort the animals >\n"
                                       "\t- Mammals:\n"
                                       "\t\t- cat\n"
                                       "\t\t- dog\n"
                                       "\t- Birds:\n"
                                       "\t\t- owl\n";

// Backticks must come in pairs within each string, since ruleHtml tells code from text by counting
// them.
QStringList questionLanguageRules() {
    return {
        "An optional first line gives the time of the last training, "
        "`day.month.year hours\\:minutes`.",
        "A question is a `-`, an optional cooldown in square brackets, the question text and `>`.",
        "Its elements follow: `- text` plain answers; `+ text` correct and `- text` wrong choices; "
        "`-^ text` elements to be put in the order written; `- name:` a group heading whose "
        "members are the `- text` elements after it.",
        "`+ - : > [ ] ^` are special characters; a backslash before one (or before another "
        "backslash) makes it text. Line breaks and indentation carry no meaning.",
    };
}

namespace {

// `code` in backticks as code, the rest as plain text.
QString ruleHtml(const QString& rule) {
    QString html;
    const QStringList parts = rule.split('`');
    for (int i = 0; i < parts.size(); ++i) {
        // Escaped piece by piece, before the tags are added, so that a `>` in a rule shows as
        // itself and the tags still work.
        const QString text = parts[i].toHtmlEscaped();
        // Splitting at backticks leaves code in the odd pieces: "is a `-`, an" gives "is a ", "-"
        // and ", an", and only piece 1 is code. A rule that starts with a backtick yields an empty
        // piece 0, so the count still holds.
        html += i % 2 == 1 ? QStringLiteral("<code>%1</code>").arg(text) : text;
    }
    return html;
}

// One window of each kind, raised when asked for again.
QWidget* raised(QWidget* window) {
    // Brings back a window that was closed but not destroyed; for one already visible it changes
    // nothing, and the two calls after it bring that window to the front.
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

// Qt::Window keeps it a window of its own although it has a parent; the parent deletes it.
QWidget* makeWindow(QWidget* owner, const QString& name, const QString& title) {
    auto* window = new QWidget(owner, Qt::Window);
    window->setObjectName(name);
    window->setWindowTitle(title);
    return window;
}

QWidget* makeQuestionLanguage(QWidget* owner) {
    QWidget* window = makeWindow(owner, QStringLiteral("questionLanguageWindow"),
                                 QStringLiteral("Question language"));
    // Set on the window at once, so each widget added to the column becomes the window's child and
    // is deleted with it.
    auto* column = new QVBoxLayout(window);
    auto* example = new QPlainTextEdit(QString::fromUtf8(questionLanguageExample));
    example->setObjectName("questionLanguageExample");
    example->setReadOnly(true);
    // Comes after setReadOnly, which sets interaction flags of its own, and adds selection by
    // keyboard.
    example->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    example->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // A tab as wide as four spaces. The font must be set before this, as both this width and the
    // height below are measured with it.
    example->setTabStopDistance(4 * example->fontMetrics().horizontalAdvance(' '));
    example->setLineWrapMode(QPlainTextEdit::NoWrap);
    const int lines = example->document()->blockCount();
    // Tall enough to show the whole example without scrolling. Wrapping is off, so a block is one
    // line; the 17 lines end in a line break, which makes an empty 18th block, and the height
    // allows for 19 lines plus the frame.
    example->setMinimumHeight(example->fontMetrics().lineSpacing() * (lines + 1) +
                              2 * example->frameWidth() + 8);
    column->addWidget(example);

    auto* copyRow = new QHBoxLayout();
    auto* copy = new QPushButton(QStringLiteral("&Copy the example"));
    copy->setObjectName("copyExample");
    // Copies the constant, not the editor's content, so the selection plays no part.
    QObject::connect(copy, &QPushButton::clicked, example, [] {
        QApplication::clipboard()->setText(QString::fromUtf8(questionLanguageExample));
    });
    copyRow->addWidget(copy);
    copyRow->addStretch(1);
    column->addLayout(copyRow);

    QString html = QStringLiteral("<ul>");
    for (const QString& rule : questionLanguageRules()) {
        html += QStringLiteral("<li>%1</li>").arg(ruleHtml(rule));
    }
    html += QStringLiteral("</ul>");
    auto* rules = new QLabel(html);
    rules->setObjectName("questionLanguageRules");
    rules->setTextFormat(Qt::RichText);
    rules->setWordWrap(true);
    rules->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(rules);
    window->resize(640, 620);
    closeOnEscapeAndCtrlW(window);
    return window;
}

QWidget* makeKeyboardShortcuts(QWidget* owner) {
    QWidget* window = makeWindow(owner, QStringLiteral("keyboardShortcutsWindow"),
                                 QStringLiteral("Keyboard shortcuts"));
    auto* column = new QVBoxLayout(window);
    auto* table = new QTableWidget(0, 3);
    table->setObjectName("keyboardShortcuts");
    table->setHorizontalHeaderLabels({"Window", "Keys", "What it does"});
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->verticalHeader()->hide();
    for (const KeyRow& row : keyTable()) {
        const int at = table->rowCount();
        // The row must exist before its items are set, because setItem needs a valid row; the
        // table then owns the items.
        table->insertRow(at);
        table->setItem(at, 0, new QTableWidgetItem(QString::fromUtf8(row.window)));
        table->setItem(at, 1, new QTableWidgetItem(row.keysText()));
        table->setItem(at, 2, new QTableWidgetItem(QString::fromUtf8(row.what)));
    }
    // Measures the cells, so it has to follow the filling; the last column then takes whatever
    // width is left.
    table->resizeColumnsToContents();
    table->horizontalHeader()->setStretchLastSection(true);
    column->addWidget(table);
    window->resize(720, 640);
    closeOnEscapeAndCtrlW(window);
    return window;
}

// These become null by themselves when a window is destroyed, for instance along with its owner,
// so the next request makes a new one instead of using a dangling pointer.
QPointer<QWidget> languageWindow;
QPointer<QWidget> keysWindow;
QPointer<QWidget> aboutWindow;

} // namespace

// The Qt version is that of the library loaded at run time, while the QScintilla one is fixed by
// the header compiled against. VANTLE_VERSION has to be a string literal, as QStringLiteral
// accepts nothing else. All three values go into one arg call, so a percent sign in one is not
// taken for a placeholder.
QString aboutText() {
    return QStringLiteral("Vantle %1\n\n"
                          "Writing and practising study questions.\n\n"
                          "Qt %2, QScintilla %3\n\n"
                          "Licensed under the GNU General Public License, version 3 or later.")
        .arg(QStringLiteral(VANTLE_VERSION), QString::fromLatin1(qVersion()),
             QStringLiteral(QSCINTILLA_VERSION_STR));
}

QWidget* showQuestionLanguage(QWidget* owner) {
    if (languageWindow == nullptr) {
        languageWindow = makeQuestionLanguage(owner);
    }
    return raised(languageWindow);
}

QWidget* showKeyboardShortcuts(QWidget* owner) {
    if (keysWindow == nullptr) {
        keysWindow = makeKeyboardShortcuts(owner);
    }
    return raised(keysWindow);
}

// Not modal: it may stay open beside the windows it tells of.
QWidget* showAbout(QWidget* owner) {
    if (aboutWindow == nullptr) {
        auto* box = new QMessageBox(QMessageBox::Information, QStringLiteral("About Vantle"),
                                    aboutText(), QMessageBox::Close, owner);
        box->setObjectName("aboutWindow");
        // Set before the box is first shown, since a change of modality has no effect on a visible
        // window.
        box->setWindowModality(Qt::NonModal);
        box->setTextInteractionFlags(Qt::TextSelectableByMouse);
        aboutWindow = box;
    }
    return raised(aboutWindow);
}

// The part both menus share; it returns the menu so that addHelpMenu can append to it. The action
// keeps a bare pointer to the owner, so the owner must live as long as the menu can be used.
static QMenu* addLanguageEntry(QMenuBar* bar, QWidget* owner) {
    QMenu* help = bar->addMenu(QStringLiteral("Help"));
    QAction* language = help->addAction(QStringLiteral("Question language"),
                                        [owner] { showQuestionLanguage(owner); });
    // keyTable lists this key under the same standard key for the main window and the file editor;
    // a change here needs one there.
    language->setShortcut(QKeySequence::HelpContents);
    return help;
}

void addLanguageHelp(QMenuBar* bar, QWidget* owner) {
    addLanguageEntry(bar, owner);
}

void addHelpMenu(QMenuBar* bar, QWidget* owner) {
    QMenu* help = addLanguageEntry(bar, owner);
    help->addAction(QStringLiteral("Keyboard shortcuts"),
                    [owner] { showKeyboardShortcuts(owner); });
    help->addSeparator();
    help->addAction(QStringLiteral("About Vantle"), [owner] { showAbout(owner); });
}
