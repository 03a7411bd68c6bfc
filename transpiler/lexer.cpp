#include "lexer.h"

#include <array>
#include <cstring>

#include <fmt/core.h>

#include "config.h"
#include "stringUtils.h"
#include "tokenList.h"

namespace {

// Display names, in TokenType order.
constexpr std::array<const char*, 11> tokenNames = {
    "text fragment",          // TextFragment
    "question end symbol",    // QuestionEnd
    "match group end",        // MatchGroupEnd
    "dash element start",     // ElementDashStart
    "plus element start",     // ElementPlusStart
    "order element modifier", // ElementOrderModifier
    "cooldown",               // Cooldown
    "start of cooldown",      // CooldownStart
    "end of cooldown",        // CooldownEnd
    "start of the file",      // StartOfFile
    "end of file",            // EndOfFile
};

constexpr const char* unendedIdentifier = "Cannot end identifier if it is not started";

// What a byte means to the lexer. Plain, Space and Tab are ordered first so that
// a run of text is one range test.
enum ByteClass : uint8_t { Plain, Space, Tab, LineFeed, Backslash, Special };

constexpr std::array<uint8_t, 256> byteClasses = [] {
    std::array<uint8_t, 256> classes{};
    classes[' '] = Space;
    classes['\t'] = Tab;
    classes['\n'] = LineFeed;
    classes['\\'] = Backslash;
    for (unsigned char c : {'+', '-', ':', '>', '[', ']', '^'}) {
        classes[c] = Special;
    }
    return classes;
}();

constexpr TokenType specialToken(char c) {
    switch (c) {
    case '+':
        return ElementPlusStart;
    case '-':
        return ElementDashStart;
    case ':':
        return MatchGroupEnd;
    case '>':
        return QuestionEnd;
    case '[':
        return CooldownStart;
    case ']':
        return CooldownEnd;
    default:
        return ElementOrderModifier;
    }
}

// The state of one run. The bytes read since the last token are the range
// [fragmentStart, write) of the text being rewritten.
struct Lexer {
    char* data;
    TokenList& out;
    size_t write = 0;
    size_t fragmentStart = 0;
    int32_t row = 1;
    int32_t column = 1;
    int32_t previousRow = 1;
    int32_t previousColumn = 1;
    bool textStarted = false;
    bool identifierStarted = false;
};

bool isTrimmed(char c) {
    return c == ' ' || c == '\n' || c == '\t';
}

// Makes the token of kind `type` from the last `tokenLength` bytes read, after
// a fragment of kind `textType` from the bytes before them, if any are left
// once blanks are trimmed.
void makeTokenWithTokenBuffer(Lexer& lx, TokenType type, uint32_t tokenLength, TokenType textType) {
    size_t tokenStart = lx.write - tokenLength;
    size_t begin = lx.fragmentStart;
    size_t end = tokenStart;
    while (begin < end && isTrimmed(lx.data[begin])) {
        ++begin;
    }
    while (end > begin && isTrimmed(lx.data[end - 1])) {
        --end;
    }
    if (begin < end) {
        lx.out.spans.push_back(
            {uint32_t(begin), uint32_t(end - begin), lx.previousRow, lx.previousColumn, textType});
    }
    lx.out.spans.push_back({uint32_t(tokenStart), tokenLength, lx.row, lx.column, type});
    lx.previousRow = lx.row;
    lx.previousColumn = lx.column;
    lx.fragmentStart = lx.write;
}

// Reads every "\r\n" pair as "\n"; a lone "\r" stays.
void readLineEnds(std::string& text) {
    size_t r = text.find("\r\n");
    if (r == std::string::npos) {
        return;
    }
    size_t w = r;
    while (r < text.size()) {
        if (text[r] == '\r' && r + 1 < text.size() && text[r + 1] == '\n') {
            ++r;
        }
        text[w++] = text[r++];
    }
    text.resize(w);
}

// An upper bound of the token count: each special character makes at most
// itself and the fragment before it, the end of the input the same.
size_t tokenBound(std::string_view text) {
    size_t specials = 0;
    for (unsigned char c : text) {
        specials += byteClasses[c] == Special;
    }
    return 2 * specials + 2;
}

void printDump(const TokenList& tokens) {
    fmt::print("SECTION: Lexer output:\n");
    fmt::print("Token count: {}\n", tokens.size());
    for (size_t k = 0; k < tokens.size(); ++k) {
        fmt::print("{}",
                   tokenLine(tokens.type(k), tokens.content(k), tokens.row(k), tokens.column(k)));
    }
    fmt::print("SECTION END: Lexer output\n");
}

} // namespace

std::string Token::ToString(const TokenType* type) {
    if (type == nullptr || *type < 0 || size_t(*type) >= tokenNames.size()) {
        return "unrecognized token";
    }
    return tokenNames[size_t(*type)];
}

std::string tokenLine(TokenType type, std::string_view content, int32_t row, int32_t column) {
    if (type == TextFragment) {
        return fmt::format("{}: \"{}\" ({}:{})\n", Token::ToString(&type), foldLines(content), row,
                           column);
    }
    return fmt::format("{}: \"{}\" ({}:{})\n", Token::ToString(&type), content, row, column);
}

std::string Token::ToString() const {
    return tokenLine(tokenType, content, row, column);
}

Result<NoneType> lexKrel(std::string& text, TokenList& tokens) {
    readLineEnds(text);
    tokens.text = {};
    tokens.spans.clear();
    // A blank input makes no token at all, not even the end of file.
    if (text.find_first_not_of(" \n\t") == std::string::npos) {
        return {};
    }
    tokens.spans.reserve(tokenBound(text));

    Lexer lx{text.data(), tokens};
    const size_t n = text.size();
    size_t r = 0;
    while (r < n) {
        char c = lx.data[r];
        uint8_t cls = byteClasses[(unsigned char)c];
        if (cls == Plain || (lx.textStarted && cls <= Tab)) {
            // A run of text: it only moves the column on.
            size_t runStart = r;
            do {
                ++r;
            } while (r < n && byteClasses[(unsigned char)lx.data[r]] <= Tab);
            if (lx.write != runStart) {
                std::memmove(lx.data + lx.write, lx.data + runStart, r - runStart);
            }
            lx.write += r - runStart;
            lx.column += int32_t(r - runStart);
            lx.textStarted = true;
            continue;
        }
        switch (cls) {
        case Space:
        case Tab:
            // Blanks before the text move its start position on, a tab by four.
            lx.previousColumn += cls == Space ? 1 : 4;
            lx.data[lx.write++] = c;
            lx.column += 1;
            ++r;
            break;
        case LineFeed:
            lx.row += 1;
            lx.column = 1;
            if (!lx.textStarted) {
                lx.previousRow += 1;
                lx.previousColumn = 1;
            }
            lx.data[lx.write++] = c;
            ++r;
            break;
        case Backslash:
            // An escaped byte is text, whatever it is; neither byte moves the
            // position on. A backslash at the very end is dropped.
            if (r + 1 < n) {
                lx.data[lx.write++] = lx.data[r + 1];
            }
            r += 2;
            break;
        default: {
            TokenType type = specialToken(c);
            if (type == CooldownEnd && !lx.identifierStarted) {
                tokens.text = std::string_view(lx.data, lx.write);
                return {{}, unendedIdentifier, lx.row, lx.column};
            }
            lx.data[lx.write++] = c;
            makeTokenWithTokenBuffer(lx, type, 1, type == CooldownEnd ? Cooldown : TextFragment);
            // After ">" the start of the next text stays frozen at the ">".
            lx.textStarted = type == QuestionEnd;
            if (type == CooldownStart) {
                lx.identifierStarted = true;
            } else if (type == CooldownEnd) {
                lx.identifierStarted = false;
            }
            lx.column += 1;
            ++r;
        }
        }
    }
    makeTokenWithTokenBuffer(lx, EndOfFile, 0, TextFragment);
    tokens.text = std::string_view(lx.data, lx.write);

    if (debug) {
        printDump(tokens);
    }
    return {};
}

Result<std::vector<Token>> tokenizeKrel(std::string_view fileRunes) {
    std::string text(fileRunes);
    TokenList list;
    Result<NoneType> lexed = lexKrel(text, list);
    Result<std::vector<Token>> result;
    result.value.reserve(list.size());
    for (size_t k = 0; k < list.size(); ++k) {
        result.value.push_back(
            {list.type(k), std::string(list.content(k)), list.row(k), list.column(k)});
    }
    result.error = std::move(lexed.error);
    result.row = lexed.row;
    result.column = lexed.column;
    return result;
}
