#include "questionLexer.h"

#include <QFontDatabase>
#include <Qsci/qsciscintilla.h>
#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace {

constexpr std::array<const char*, QuestionLexer::StyleCount> styleNames = {
    "Default",    "Question mark", "Question text", "Cooldown",    "Correct choice", "Plain choice",
    "Order mark", "Group heading", "Escape",        "Header time", "Error",
};

// The style of each token kind that does not depend on its neighbours.
QuestionLexer::Style tokenStyle(const std::vector<TokenRange>& tokens, size_t k,
                                bool fromFileStart) {
    auto typeAt = [&](size_t i) { return i < tokens.size() ? tokens[i].tokenType : EndOfFile; };
    switch (tokens[k].tokenType) {
    case TextFragment:
        if (k == 0 && fromFileStart) {
            return QuestionLexer::HeaderTime; // text before the first special character
        }
        if (typeAt(k + 1) == QuestionEnd) {
            return QuestionLexer::QuestionText;
        }
        return typeAt(k + 1) == MatchGroupEnd ? QuestionLexer::GroupHeading
                                              : QuestionLexer::Default;
    case QuestionEnd:
        return QuestionLexer::QuestionMark;
    case MatchGroupEnd:
        return QuestionLexer::GroupHeading;
    case ElementDashStart: {
        // A question's dash leads, past its cooldown and its text, to ">".
        size_t i = k + 1;
        if (typeAt(i) == CooldownStart) {
            i += typeAt(i + 1) == Cooldown ? 3 : 2;
        }
        if (typeAt(i) == TextFragment) {
            ++i;
        }
        return typeAt(i) == QuestionEnd ? QuestionLexer::QuestionMark : QuestionLexer::Plain;
    }
    case ElementPlusStart:
        return QuestionLexer::Correct;
    case ElementOrderModifier:
        return QuestionLexer::OrderMark;
    case Cooldown:
    case CooldownStart:
    case CooldownEnd:
        return QuestionLexer::Cooldown;
    default:
        return QuestionLexer::Default;
    }
}

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

// Whether the line that starts at `line` opens with "-" or "+" after blanks:
// a question or an element. The lexer is in the same state at that character
// whatever came before (short of a cooldown left open over lines), so a scan
// from there gives the tokens a scan of the whole text gives.
bool opensWithElement(const char* text, size_t line, size_t length, size_t* dash) {
    size_t at = line;
    while (at < length && isBlank(text[at])) {
        ++at;
    }
    *dash = at;
    if (at >= length) {
        return false;
    }
    const TokenType token = specialTokenOf(text[at]);
    return token == ElementDashStart || token == ElementPlusStart;
}

// The element line's dash at or before `at`, or the start of the text.
size_t elementLineBefore(const char* text, size_t at) {
    size_t line = at;
    while (true) {
        while (line > 0 && text[line - 1] != '\n') {
            --line;
        }
        size_t dash = 0;
        if (opensWithElement(text, line, at, &dash) && dash <= at) {
            return dash;
        }
        if (line == 0) {
            return 0;
        }
        --line;
    }
}

// The end of the first element line that starts after `at`: far enough that
// every token before `at` has the tokens after it that decide its style.
size_t elementLineAfter(const char* text, size_t length, size_t at) {
    auto lineEnd = [&](size_t from) {
        const void* feed = std::memchr(text + from, '\n', length - from);
        return feed == nullptr ? length : size_t(static_cast<const char*>(feed) - text);
    };
    for (size_t line = lineEnd(at); line < length; line = lineEnd(line + 1)) {
        size_t dash = 0;
        if (opensWithElement(text, line + 1, length, &dash)) {
            return lineEnd(dash);
        }
    }
    return length;
}

int utf8Length(unsigned char lead) {
    if (lead >= 0xF0) {
        return 4;
    }
    if (lead >= 0xE0) {
        return 3;
    }
    return lead >= 0xC0 ? 2 : 1;
}

// Paints `style` over the part of [begin, end) that falls in the window.
void paint(std::vector<char>& styles, int start, uint32_t begin, uint32_t end, int style) {
    int from = std::max(int(begin) - start, 0);
    int to = std::min(int(end) - start, int(styles.size()));
    if (from < to) {
        std::fill(styles.begin() + from, styles.begin() + to, char(style));
    }
}

QColor pick(bool dark, const char* light, const char* onDark) {
    return QColor(dark ? onDark : light);
}

} // namespace

QuestionLexer::QuestionLexer(int errorIndicator, QObject* parent)
    : QsciLexerCustom(parent), errorIndicator(errorIndicator) {}

const char* QuestionLexer::language() const {
    return "Question file";
}

QString QuestionLexer::description(int style) const {
    if (style < 0 || style >= StyleCount) {
        return QString();
    }
    return QString::fromLatin1(styleNames[size_t(style)]);
}

void QuestionLexer::styleText(int start, int end) {
    QsciScintilla* text = editor();
    if (text == nullptr || end <= start) {
        return;
    }
    auto length = size_t(text->SendScintilla(QsciScintilla::SCI_GETLENGTH));
    auto* document =
        reinterpret_cast<const char*>(text->SendScintilla(QsciScintilla::SCI_GETCHARACTERPOINTER));
    // Only the stretch between the element lines around [start, end) is lexed,
    // so a keystroke in a large file costs a few lines, not the whole text.
    const size_t from = elementLineBefore(document, size_t(start));
    const size_t to = elementLineAfter(document, length, size_t(end));
    TokenScan scan = scanTokens(std::string_view(document + from, to - from));
    for (TokenRange& token : scan.tokens) {
        token.begin += uint32_t(from);
        token.end += uint32_t(from);
    }
    for (uint32_t& escape : scan.escapes) {
        escape += uint32_t(from);
    }

    std::vector<char> styles(size_t(end - start), char(Default));
    const std::vector<TokenRange>& tokens = scan.tokens;
    auto first = std::upper_bound(tokens.begin(), tokens.end(), uint32_t(start),
                                  [](uint32_t at, const TokenRange& t) { return at < t.end; });
    for (auto t = first; t != tokens.end() && t->begin < uint32_t(end); ++t) {
        paint(styles, start, t->begin, t->end,
              tokenStyle(tokens, size_t(t - tokens.begin()), from == 0));
    }
    auto* bytes = reinterpret_cast<const char*>(
        text->SendScintilla(QsciScintilla::SCI_GETRANGEPOINTER, start, end - start));
    auto escape = std::lower_bound(scan.escapes.begin(), scan.escapes.end(),
                                   uint32_t(std::max(start - 4, 0)));
    for (; escape != scan.escapes.end() && *escape < uint32_t(end); ++escape) {
        // The escaped character is kept whole, though the lexer takes one byte.
        uint32_t next = *escape + 1;
        int length = 1;
        if (next >= uint32_t(start) && next < uint32_t(end)) {
            length = utf8Length(static_cast<unsigned char>(bytes[next - uint32_t(start)]));
        }
        paint(styles, start, *escape, next + uint32_t(length), Escape);
    }
    for (int at = start; at < end;) {
        int runEnd = int(text->SendScintilla(QsciScintilla::SCI_INDICATOREND, errorIndicator, at));
        if (runEnd <= at) {
            runEnd = end;
        }
        if (text->SendScintilla(QsciScintilla::SCI_INDICATORVALUEAT, errorIndicator, at) != 0) {
            paint(styles, start, uint32_t(at), uint32_t(runEnd), Error);
        }
        at = runEnd;
    }

    startStyling(start);
    for (size_t i = 0; i < styles.size();) {
        size_t j = i + 1;
        while (j < styles.size() && styles[j] == styles[i]) {
            ++j;
        }
        setStyling(int(j - i), styles[i]);
        i = j;
    }
}

void QuestionLexer::usePalette(const QPalette& palette) {
    const bool dark = palette.color(QPalette::Base).lightness() < 128;
    setDefaultPaper(palette.color(QPalette::Base));
    setPaper(palette.color(QPalette::Base), -1);
    setDefaultColor(palette.color(QPalette::Text));
    setColor(palette.color(QPalette::Text), Default);
    setColor(palette.color(QPalette::Text), QuestionText);
    setColor(pick(dark, "#0b5cad", "#6cb6ff"), QuestionMark);
    setColor(pick(dark, "#a0307a", "#f778ba"), Cooldown);
    setColor(pick(dark, "#1a7f37", "#56d364"), Correct);
    setColor(pick(dark, "#6e40c9", "#d2a8ff"), Plain);
    setColor(pick(dark, "#0a7b83", "#39c5cf"), OrderMark);
    setColor(pick(dark, "#953800", "#ffa657"), GroupHeading);
    setColor(pick(dark, "#6a737d", "#8b949e"), Escape);
    setColor(pick(dark, "#6f6300", "#d4c35a"), HeaderTime);
    setColor(pick(dark, "#cf222e", "#ff7b72"), Error);

    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    for (int style = 0; style < StyleCount; ++style) {
        QFont styled = font;
        styled.setBold(style == QuestionMark || style == QuestionText || style == Correct ||
                       style == OrderMark || style == GroupHeading || style == Error);
        styled.setItalic(style == HeaderTime);
        setFont(styled, style);
    }
}
