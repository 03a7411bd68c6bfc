#include "lint.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include <fmt/format.h>

#include "api.h"
#include "messages.h"
#include "stringUtils.h"
#include "tokens.h"

namespace {

// What one lint run reads from: the scan (offsets in the text as given) and
// beside it what the lexer made of the text (contents, positions).
struct Lint {
    std::string_view text;
    TokenScan scan;
    ScannedText kept;
    ParseShape shape;
    std::vector<LintWarning> warnings;

    std::string_view content(size_t k) const {
        return std::string_view(kept.text).substr(kept.spans[k].begin, kept.spans[k].length);
    }
    void warn(size_t k, std::string message) {
        warnings.push_back({kept.spans[k].row, kept.spans[k].column, std::move(message),
                            scan.tokens[k].begin, scan.tokens[k].end});
    }
};

// A "+" or "-" right after a text on the same line: most likely a sign in the
// text that lacks its backslash.
void markersAfterText(Lint& lint) {
    const std::vector<TokenRange>& tokens = lint.scan.tokens;
    for (size_t k = 1; k < tokens.size(); ++k) {
        TokenType type = tokens[k].tokenType;
        if ((type != ElementDashStart && type != ElementPlusStart) ||
            tokens[k - 1].tokenType != TextFragment) {
            continue;
        }
        std::string_view between =
            lint.text.substr(tokens[k - 1].end, tokens[k].begin - tokens[k - 1].end);
        if (between.find('\n') == std::string_view::npos) {
            char c = type == ElementDashStart ? '-' : '+';
            lint.warn(k, fmt::format("'{0}' after text on the same line starts a new element; "
                                     "write '\\{0}' if it belongs to the text",
                                     c));
        }
    }
}

// Whether the token at k is the first byte of its line.
bool startsLine(const Lint& lint, size_t k) {
    uint32_t begin = lint.scan.tokens[k].begin;
    if (lint.kept.spans[k].column != 1) {
        return false;
    }
    return begin == 0 || lint.text[begin - 1] == '\n' ||
           (begin == 3 && lint.text.starts_with("\xEF\xBB\xBF"));
}

// An element at the start of its line under a question whose elements are
// indented: most likely a question whose ">" went missing.
void unindentedElements(Lint& lint, const QuestionShape& question) {
    const std::vector<ElementShape>& elements = lint.shape.elements;
    if (question.firstElement == question.elementEnd ||
        lint.kept.spans[elements[question.firstElement].marker].column <= 1) {
        return;
    }
    for (uint32_t e = question.firstElement + 1; e < question.elementEnd; ++e) {
        const ElementShape& element = elements[e];
        if (element.isDash && !element.isOrder && startsLine(lint, element.marker)) {
            lint.warn(element.marker,
                      fmt::format("this line is read as an answer of the question on line {}; "
                                  "is its '>' missing?",
                                  lint.kept.spans[question.dash].row));
        }
    }
}

// A cooldown whose number is only the start of its text.
void partialCooldown(Lint& lint, const QuestionShape& question) {
    if (question.cooldownStart == UINT32_MAX) {
        return;
    }
    std::string_view text = lint.content(question.cooldownStart + 1);
    std::string number;
    double value = 0;
    size_t used = readCooldownNumber(number, text, value);
    if (used > 0 && used < text.size()) {
        lint.warn(question.cooldownStart,
                  fmt::format("the cooldown '{}' is read as {}", text, value));
    }
}

// What the reader leaves out of a question, and a kind it reads otherwise.
void questionKinds(Lint& lint, const QuestionShape& question) {
    if (question.firstElement == question.elementEnd) {
        lint.warn(question.dash, "the question has no answers and is left out");
        return;
    }
    if (question.isGroup) {
        for (uint32_t e = question.firstElement; e < question.elementEnd; ++e) {
            const ElementShape& element = lint.shape.elements[e];
            if (element.isGroup) {
                break;
            }
            std::string text = cleanContent(lint.content(element.marker + 1 + element.isOrder));
            lint.warn(
                element.marker,
                fmt::format("'{}' comes before the first group heading and is left out", text));
        }
    } else if (question.isPlus && question.isOrder) {
        lint.warn(question.dash, "this question mixes '-^' with '+'; it is read as multiple "
                                 "choice and the order is ignored");
    }
}

// Whether the token at k is the first on its line, after blanks only.
bool firstOnLine(const Lint& lint, size_t k) {
    size_t at = lint.scan.tokens[k].begin;
    while (at > 0 && (lint.text[at - 1] == ' ' || lint.text[at - 1] == '\t')) {
        --at;
    }
    return at == 0 || lint.text[at - 1] == '\n' ||
           (at == 3 && lint.text.starts_with("\xEF\xBB\xBF"));
}

// An element of a group that stands where the headings stand, after a group
// with members, and has lines indented deeper after it: most likely a heading
// that lost its ':', whose members now fall to the group before it.
void headingsWithoutColon(Lint& lint, const QuestionShape& question) {
    const std::vector<ElementShape>& elements = lint.shape.elements;
    const std::vector<TokenSpan>& spans = lint.kept.spans;
    uint32_t heading = UINT32_MAX; // the last heading so far
    for (uint32_t e = question.firstElement; e < question.elementEnd; ++e) {
        const ElementShape& element = elements[e];
        if (element.isGroup) {
            heading = firstOnLine(lint, element.marker) ? e : UINT32_MAX;
            continue;
        }
        if (heading == UINT32_MAX || e == heading + 1 || e + 1 >= question.elementEnd ||
            !firstOnLine(lint, element.marker)) {
            continue;
        }
        const int32_t column = spans[element.marker].column;
        const uint32_t next = elements[e + 1].marker;
        if (column != spans[elements[heading].marker].column || !firstOnLine(lint, next) ||
            spans[next].column <= column) {
            continue;
        }
        const ElementShape& group = elements[heading];
        lint.warn(element.marker,
                  fmt::format("'{}' is read as an element of the group '{}'; is its ':' missing?",
                              cleanContent(lint.content(element.marker + 1 + element.isOrder)),
                              cleanContent(lint.content(group.marker + 1 + group.isOrder))));
    }
}

constexpr const char* headerNotATime = "the first line is not a date and time like "
                                       "03.04.2024 18\\:30, but it is read as the time of the "
                                       "last training";

// Whether a first text, followed by a token of kind `next`, is taken for the
// time of the last training but is none. A colon right after it most likely
// belongs to a time that lacks its backslash, which the error there explains.
bool headerMisread(std::string_view header, TokenType next) {
    return next != MatchGroupEnd && !isHeaderTime(header);
}

void header(Lint& lint) {
    const std::vector<TokenSpan>& spans = lint.kept.spans;
    if (lint.shape.header &&
        headerMisread(lint.content(0), spans.size() > 1 ? spans[1].tokenType : EndOfFile)) {
        lint.warnings.push_back(
            {1, 1, headerNotATime, lint.scan.tokens[0].begin, lint.scan.tokens[0].end});
    }
}

// The length of the UTF-8 sequence at `at`, 0 when it is not valid there.
size_t sequenceLength(std::string_view text, size_t at) {
    unsigned char lead = (unsigned char)text[at];
    size_t length;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead < 0x80) {
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;  // no overlong forms
        high = lead == 0xED ? 0x9F : 0xBF; // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF; // nothing past U+10FFFF
    } else {
        return 0;
    }
    if (at + length > text.size()) {
        return 0;
    }
    for (size_t k = 1; k < length; ++k) {
        unsigned char c = (unsigned char)text[at + k];
        if (c < (k == 1 ? low : 0x80) || c > (k == 1 ? high : 0xBF)) {
            return 0;
        }
    }
    return length;
}

// The offset of the first byte that is not valid UTF-8, or npos.
size_t firstInvalidByte(std::string_view text) {
    size_t at = 0;
    while (at < text.size()) {
        // Plain ASCII eight bytes at a time.
        if (at + 8 <= text.size()) {
            uint64_t word;
            std::memcpy(&word, text.data() + at, 8);
            if ((word & 0x8080808080808080ull) == 0) {
                at += 8;
                continue;
            }
        }
        size_t length = sequenceLength(text, at);
        if (length == 0) {
            return at;
        }
        at += length;
    }
    return std::string_view::npos;
}

// The row and column of the byte at `offset`, counted as the lexer counts:
// from the last special character before it, whose position is its own.
void warnAtByte(Lint& lint, size_t offset, std::string message) {
    const std::vector<TokenRange>& tokens = lint.scan.tokens;
    size_t at = lint.text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
    int32_t row = 1;
    int32_t column = 1;
    auto after = std::upper_bound(tokens.begin(), tokens.end(), offset,
                                  [](size_t o, const TokenRange& t) { return o < t.begin; });
    for (auto t = after; t != tokens.begin();) {
        --t;
        if (t->tokenType != TextFragment && t->tokenType != Cooldown && t->tokenType != EndOfFile) {
            at = t->begin;
            row = t->row;
            column = t->column;
            break;
        }
    }
    std::string_view text = lint.text;
    while (at < offset) {
        char c = text[at];
        if (c == '\\') {
            // The backslash and the byte it escapes ("\r\n" read as one) count nothing.
            at += text.substr(at + 1, 2) == "\r\n" ? 3 : 2;
            continue;
        }
        if (c == '\r' && text.substr(at + 1, 1) == "\n") {
            at += 1;
            continue;
        }
        if (c == '\n') {
            row += 1;
            column = 1;
        } else {
            column += 1;
        }
        at += 1;
    }
    lint.warnings.push_back(
        {row, column, std::move(message), uint32_t(offset), uint32_t(offset + 1)});
}

void invalidBytes(Lint& lint) {
    size_t offset = firstInvalidByte(lint.text);
    if (offset != std::string_view::npos) {
        warnAtByte(lint, offset,
                   "not valid UTF-8 here; the text is shown with replacement characters");
    }
}

} // namespace

std::vector<LintWarning> lintQuestions(std::string_view text) {
    Lint lint;
    lint.text = text;
    lint.scan = scanTokensKeeping(text, lint.kept);
    lint.shape = readShapes(lint.kept.spans, lint.kept.text);

    header(lint);
    markersAfterText(lint);
    for (const QuestionShape& question : lint.shape.questions) {
        partialCooldown(lint, question);
        if (question.finished) {
            unindentedElements(lint, question);
            questionKinds(lint, question);
            if (question.isGroup) {
                headingsWithoutColon(lint, question);
            }
        }
    }
    invalidBytes(lint);

    std::stable_sort(lint.warnings.begin(), lint.warnings.end(),
                     [](const LintWarning& a, const LintWarning& b) {
                         return a.row != b.row ? a.row < b.row : a.column < b.column;
                     });
    return std::move(lint.warnings);
}

bool misreadsHeader(std::string_view text) {
    // The first two tokens lie within the text up to its first special
    // character that no backslash escapes.
    size_t end = 0;
    constexpr std::string_view specials = "+-:>[]^";
    while (end < text.size() && specials.find(text[end]) == std::string_view::npos) {
        end += text[end] == '\\' ? 2 : 1;
    }
    ScannedText kept;
    scanTokensKeeping(text.substr(0, std::min(end + 1, text.size())), kept);
    const std::vector<TokenSpan>& spans = kept.spans;
    if (spans.empty() || spans[0].tokenType != TextFragment) {
        return false;
    }
    std::string_view header = std::string_view(kept.text).substr(spans[0].begin, spans[0].length);
    return headerMisread(header, spans.size() > 1 ? spans[1].tokenType : EndOfFile);
}

std::string_view errorHint(std::string_view message) {
    if (message.starts_with(lexicalPrefix)) {
        message.remove_prefix(lexicalPrefix.size());
    } else if (message.starts_with(parsingPrefix)) {
        message.remove_prefix(parsingPrefix.size());
    }
    for (const MessageHint& row : messageHints) {
        bool fits = row.message.ends_with("cannot precede ") ? message.starts_with(row.message)
                                                             : message == row.message;
        if (fits) {
            return row.hint;
        }
    }
    return {};
}
