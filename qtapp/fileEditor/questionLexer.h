#pragma once

#include <QPalette>
#include <Qsci/qscilexercustom.h>

#include "lexer.h"

// Colours the question language from the transpiler's own tokens, so that the
// colouring can never read a text differently from the transpiler. The error
// span is wherever the editor's error indicator lies.
class QuestionLexer : public QsciLexerCustom {
    Q_OBJECT

  public:
    enum Style {
        Default = 0,  // element texts and blanks
        QuestionMark, // the question's "-" and its ">"
        QuestionText,
        Cooldown,     // "[", the cooldown and "]"
        Correct,      // "+"
        Plain,        // an element's "-"
        OrderMark,    // "^"
        GroupHeading, // a group's heading text and its ":"
        Escape,       // "\" and the byte it escapes
        HeaderTime,
        Error,
        StyleCount
    };

    // `errorIndicator` is the indicator whose runs get the Error style.
    explicit QuestionLexer(int errorIndicator, QObject* parent = nullptr);

    const char* language() const override;
    QString description(int style) const override;
    void styleText(int start, int end) override;

    // Picks every style's colours from `palette`, for light and dark themes.
    void usePalette(const QPalette& palette);

  private:
    int errorIndicator;
};
