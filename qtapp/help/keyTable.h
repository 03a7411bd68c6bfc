#pragma once

#include <QKeySequence>
#include <QList>
#include <QString>
#include <vector>

// Every key of the windows, in one place: the "Keyboard shortcuts" window
// shows this table, and a test holds each window's actions and shortcuts to it.
// A key given to a window's action or shortcut is listed here too.

inline constexpr char mainWindowKeys[] = "Main window";
inline constexpr char fileEditorKeys[] = "Question file editor";
inline constexpr char trainingKeys[] = "Training window";
inline constexpr char cardEditorKeys[] = "Question window (a card's Edit)";
inline constexpr char statisticsKeys[] = "Statistics window";
inline constexpr char helpKeys[] = "Help windows";

struct KeyRow {
    const char* window; // one of the names above
    QList<QKeySequence> keys;
    const char* what;
    // A platform's key for it: every binding of it counts, the first is shown.
    QKeySequence::StandardKey standard = QKeySequence::UnknownKey;
    const char* shown = nullptr; // in place of the keys, for a range such as "1–9"

    // The keys the row stands for, the standard one's every binding included.
    QList<QKeySequence> allKeys() const;
    // As the window shows them: "Ctrl+Shift+Z, Ctrl+Y".
    QString keysText() const;
};

const std::vector<KeyRow>& keyTable();
// The windows in the order the table lists them.
QList<QString> keyTableWindows();
