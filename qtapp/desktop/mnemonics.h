#pragma once

#include <QString>

class QMenu;
class QMenuBar;

// Gives every menu of `bar`, and every action in them, submenus included, a
// mnemonic (Alt+letter) where its text has none: the first letter of a word
// that no earlier entry of the same menu took, else any such letter. The text
// shown stays as it was; a mnemonic set by hand is kept. Run it again after a
// menu gained entries.
void giveMnemonics(QMenuBar* bar);
void giveMnemonics(QMenu* menu);

// The letter of the mnemonic in `text` ("&File": 'f'), or 0 for none.
char16_t mnemonicOf(const QString& text);
// `text` with a mnemonic added where it has none, avoiding the letters in
// `taken` (lower case), which gains the one chosen.
QString withMnemonic(const QString& text, QString& taken);
