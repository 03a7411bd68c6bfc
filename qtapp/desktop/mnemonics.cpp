/*
 * Adds "&" marks to menu texts so that the entries of one menu get different letters while there
 * are some left. giveActions() first gathers the letters already set, then marks the other entries
 * through withMnemonic() and goes down into submenus, each of which starts with no letters taken.
 */
#include "mnemonics.h"

#include <QAction>
#include <QList>
#include <QMenu>
#include <QMenuBar>
#include <QString>

char16_t mnemonicOf(const QString& text) {
    // Stops one short, so that a lone "&" at the end is no mnemonic. "Save && E&xit" gives 'x'.
    for (int i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '&') {
            continue;
        }
        if (text[i + 1] == '&') {
            ++i; // a literal ampersand
            continue;
        }
        return text[i + 1].toLower().unicode();
    }
    return 0;
}

QString withMnemonic(const QString& text, QString& taken) {
    if (char16_t given = mnemonicOf(text); given != 0) {
        taken += QChar(given);
        return text;
    }
    auto usable = [&](int i) {
        QChar c = text[i];
        return c.isLetterOrNumber() && !taken.contains(c.toLower()) &&
               (i == 0 || text[i - 1] != '&');
    };
    int chosen = -1;
    // Word starts first: they read as the word's own key.
    for (int i = 0; i < text.size() && chosen < 0; ++i) {
        // With "s" taken, "Save as" becomes "Save &as"; with "sa" taken no word start is left and
        // the next loop gives "Sa&ve".
        if ((i == 0 || !text[i - 1].isLetterOrNumber()) && usable(i)) {
            chosen = i;
        }
    }
    for (int i = 0; i < text.size() && chosen < 0; ++i) {
        if (usable(i)) {
            chosen = i;
        }
    }
    if (chosen < 0) {
        // No usable letter is left, so the entry goes without a mnemonic.
        return text;
    }
    taken += text[chosen].toLower();
    QString marked = text;
    marked.insert(chosen, '&');
    return marked;
}

namespace {

void giveActions(const QList<QAction*>& actions) {
    QString taken;
    // Those set by hand first, so that no earlier entry takes their letter.
    for (QAction* action : actions) {
        if (char16_t given = mnemonicOf(action->text()); given != 0) {
            taken += QChar(given);
        }
    }
    for (QAction* action : actions) {
        if (action->isSeparator() || action->text().isEmpty()) {
            continue;
        }
        action->setText(withMnemonic(action->text(), taken));
        if (QMenu* submenu = action->menu()) {
            giveMnemonics(submenu);
        }
    }
}

} // namespace

void giveMnemonics(QMenuBar* bar) {
    giveActions(bar->actions());
}

void giveMnemonics(QMenu* menu) {
    giveActions(menu->actions());
}
