#pragma once

// Menus as the user reads them: an entry's text without the "&" that marks
// its mnemonic ("&Open memorybase" reads "Open memorybase").

#include <QAction>
#include <QMenu>
#include <QString>

inline QString shownText(const QString& text) {
    QString shown;
    for (int i = 0; i < text.size(); ++i) {
        if (text[i] == '&' && i + 1 < text.size()) {
            ++i; // "&&" shows one ampersand, "&x" shows x
        }
        shown += text[i];
    }
    return shown;
}

// The letter that Alt takes to the entry, lower case; 0 for none.
inline char16_t mnemonicLetter(const QString& text) {
    for (int i = 0; i + 1 < text.size(); ++i) {
        if (text[i] == '&') {
            if (text[i + 1] != '&') {
                return text[i + 1].toLower().unicode();
            }
            ++i;
        }
    }
    return 0;
}

inline QString shownText(const QAction* action) {
    return shownText(action->text());
}

// The entry of `menu` that reads `text`, or null.
inline QAction* findMenuAction(const QMenu* menu, const QString& text) {
    for (QAction* action : menu->actions()) {
        if (shownText(action) == text) {
            return action;
        }
    }
    return nullptr;
}
