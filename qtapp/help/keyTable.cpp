/*
 * Holds the list of keyboard shortcuts and turns its rows into key sequences or display text.
 * makeTable fills the rows through small helpers, and keyTable builds the list once and hands out
 * the same one afterwards. A row names its keys outright or refers to a platform's standard key,
 * which is looked up only when allKeys or keysText is called. The order of the rows is the order
 * readers of the table get.
 */
#include "keyTable.h"

namespace {

// Portable text is read the same in every language, so the table's "Ctrl" and "Shift" need no
// translation.
QKeySequence key(const char* portable) {
    return QKeySequence(QString::fromLatin1(portable), QKeySequence::PortableText);
}

QList<QKeySequence> keys(std::initializer_list<const char*> portable) {
    QList<QKeySequence> list;
    for (const char* text : portable) {
        list << key(text);
    }
    return list;
}

// Relies on Qt numbering its digit keys in sequence: digits(1, 9) gives the keys 1 to 9, and
// digits(0, 0) the key 0 alone. Both bounds must lie within 0 to 9.
QList<QKeySequence> digits(int from, int to) {
    QList<QKeySequence> list;
    for (int digit = from; digit <= to; ++digit) {
        list << QKeySequence(Qt::Key_0 + digit);
    }
    return list;
}

// Leaves the row's own keys empty, so the platform's bindings are all it stands for.
KeyRow standard(const char* window, QKeySequence::StandardKey which, const char* what) {
    return KeyRow{window, {}, what, which};
}

// Values follow the order of KeyRow's members, so a row that sets `shown` must also give
// UnknownKey before it. Return and Enter are listed separately because Qt has a key code for each,
// the second being the keypad's. A key may stand in several rows of one window: in training, 1 and
// 3 judge an answer and also belong to the range 1 to 9, so a key alone does not identify a row.
std::vector<KeyRow> makeTable() {
    return {
        {mainWindowKeys, keys({"Ctrl+O"}), "Open a memorybase"},
        {mainWindowKeys, keys({"Ctrl+P"}), "Practise the file on display"},
        {mainWindowKeys, keys({"Ctrl+Shift+P"}), "Practise the whole memorybase"},
        {mainWindowKeys, keys({"Ctrl+D"}), "Practise the due questions"},
        {mainWindowKeys, keys({"Ctrl+T"}), "Statistics of the memorybase"},
        {mainWindowKeys, keys({"Ctrl+E"}), "Edit the file on display"},
        {mainWindowKeys, keys({"Ctrl+N"}), "New question file"},
        {mainWindowKeys, keys({"Return", "Enter"}), "In the tree: show the chosen file"},
        standard(mainWindowKeys, QKeySequence::HelpContents, "The question language in brief"),
        {mainWindowKeys, keys({"Ctrl+Q"}), "Quit"},

        standard(fileEditorKeys, QKeySequence::Save, "Save"),
        standard(fileEditorKeys, QKeySequence::Close, "Close the window"),
        standard(fileEditorKeys, QKeySequence::Undo, "Undo"),
        {fileEditorKeys, keys({"Ctrl+Shift+Z", "Ctrl+Y"}), "Redo"},
        standard(fileEditorKeys, QKeySequence::Cut, "Cut"),
        standard(fileEditorKeys, QKeySequence::Copy, "Copy"),
        standard(fileEditorKeys, QKeySequence::Paste, "Paste"),
        standard(fileEditorKeys, QKeySequence::SelectAll, "Select all"),
        standard(fileEditorKeys, QKeySequence::Find, "Find"),
        {fileEditorKeys, keys({"F3"}), "Find the next match"},
        {fileEditorKeys, keys({"Ctrl+H"}), "Replace"},
        {fileEditorKeys, keys({"Ctrl+G"}), "Go to a line"},
        {fileEditorKeys, keys({"F8"}), "Go to the next error or warning"},
        {fileEditorKeys, keys({"Shift+F8"}), "Go to the previous error or warning"},
        {fileEditorKeys, keys({"Esc"}), "In the find or go-to bar: hide it"},
        standard(fileEditorKeys, QKeySequence::HelpContents, "The question language in brief"),

        {trainingKeys, keys({"Return", "Enter"}),
         "Judge the answer (a shown answer: I knew it), then go on"},
        {trainingKeys, keys({"Space"}),
         "Show the answer, then: I knew it; in the summary: practise again"},
        {trainingKeys, keys({"Left"}), "Previous question"},
        {trainingKeys, keys({"Right"}), "Next question, or finish at the last"},
        {trainingKeys, keys({"Y", "3"}), "I knew it"},
        {trainingKeys, keys({"N", "1"}), "I didn't know it"},
        {trainingKeys, digits(1, 9), "Tick a choice; in a group question: move into that group",
         QKeySequence::UnknownKey, "1–9"},
        {trainingKeys, keys({"Ctrl+Z"}), "Take back the last result"},
        {trainingKeys, digits(0, 0), "In a group question: move back to the list"},
        {trainingKeys, keys({"Up", "Down"}), "Choose an element"},
        {trainingKeys, keys({"Alt+Up", "Alt+Down"}), "Move the chosen element up or down"},
        {trainingKeys, keys({"Tab"}), "In a group question: the next list"},
        {trainingKeys, keys({"Esc", "Ctrl+W"}), "Close the window"},

        {cardEditorKeys, keys({"Esc", "Ctrl+W"}), "Close the window"},

        {statisticsKeys, keys({"Ctrl+S"}), "Export the figures"},
        standard(statisticsKeys, QKeySequence::Close, "Close the window"),
        {statisticsKeys, keys({"Esc"}), "Close the window"},

        {helpKeys, keys({"Esc", "Ctrl+W"}), "Close the window"},
    };
}

} // namespace

QList<QKeySequence> KeyRow::allKeys() const {
    QList<QKeySequence> all = keys;
    if (standard != QKeySequence::UnknownKey) {
        // Adds however many bindings the platform has, possibly none, after the row's own keys.
        all << QKeySequence::keyBindings(standard);
    }
    return all;
}

QString KeyRow::keysText() const {
    // Replaces the whole text: the row for 1 to 9 would otherwise read as nine keys with commas
    // between them. The range's dash is not ASCII, hence UTF-8.
    if (shown != nullptr) {
        return QString::fromUtf8(shown);
    }
    QStringList texts;
    // Empty when the platform has no binding for the key, which leaves an empty text in the list.
    if (standard != QKeySequence::UnknownKey) {
        // The first binding only: the others are a platform's leftovers (F20 for Cut).
        texts << QKeySequence(standard).toString(QKeySequence::NativeText);
    }
    // Native text follows the platform's own way of writing keys, unlike the portable text they
    // were read from.
    for (const QKeySequence& sequence : keys) {
        texts << sequence.toString(QKeySequence::NativeText);
    }
    return texts.join(QStringLiteral(", "));
}

const std::vector<KeyRow>& keyTable() {
    // Built on the first call and never changed, so references to it and its rows stay valid until
    // the program ends.
    static const std::vector<KeyRow> table = makeTable();
    return table;
}

QList<QString> keyTableWindows() {
    QList<QString> windows;
    for (const KeyRow& row : keyTable()) {
        // Adds a window at its first row only. Rows of one window that stand apart in the table
        // still give a single entry, at the place of the earliest.
        if (!windows.contains(QString::fromUtf8(row.window))) {
            windows << QString::fromUtf8(row.window);
        }
    }
    return windows;
}
