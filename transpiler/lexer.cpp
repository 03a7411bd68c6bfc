#include "lexer.h"

#include <algorithm>
#include <array>
#include <cstring>

#include <fmt/core.h>

#include "config.h"
#include "stringUtils.h"
#include "tokens.h"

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

// What a byte means to the lexer. The classes that end a run of text carry the
// EndsRun bit.
enum ByteClass : uint8_t {
    Plain,
    Space,
    Tab,
    EndsRun = 0x80,
    LineFeed = EndsRun | 1,
    Backslash = EndsRun | 2,
    Special = EndsRun | 3,
};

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

bool isTrimmed(char c) {
    return c == ' ' || c == '\n' || c == '\t';
}

// Makes the token of kind `type` from `tokenLength` bytes at `tokenBegin`, after
// a fragment of kind `textType` from the bytes read before it, if any are left
// once blanks are trimmed. Returns how many tokens it put in `out`.
int makeTokenWithTokenBuffer(Lexer& lx, TokenType type, size_t tokenBegin, uint32_t tokenLength,
                             TokenType textType, TokenSpan out[2]) {
    int made = 0;
    size_t begin = lx.fragmentStart;
    size_t end = lx.write;
    while (begin < end && isTrimmed(lx.data[begin])) {
        ++begin;
    }
    while (end > begin && isTrimmed(lx.data[end - 1])) {
        --end;
    }
    if (begin < end) {
        out[made++] = {uint32_t(begin), uint32_t(end - begin), lx.previousRow, lx.previousColumn,
                       textType};
    }
    out[made++] = {uint32_t(tokenBegin), tokenLength, lx.row, lx.column, type};
    lx.previousRow = lx.row;
    lx.previousColumn = lx.column;
    return made;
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

void startLexing(Lexer& lx, std::string& text) {
    readLineEnds(text);
    lx = Lexer();
    lx.data = text.data();
    lx.size = text.size();
    lx.done = text.find_first_not_of(" \n\t") == std::string::npos;
}

// The end of the run of text that begins at `r`: the first line feed, backslash
// or special character, or the end of the text.
size_t runEnd(const char* data, size_t r, size_t n) {
    while (r < n && (byteClasses[(unsigned char)data[r]] & EndsRun) == 0) {
        ++r;
    }
    return r;
}

int lexStep(Lexer& lx, TokenSpan out[2]) {
    if (lx.done) {
        return 0;
    }
    char* data = lx.data;
    const size_t n = lx.size;
    size_t r = lx.read;
    while (r < n) {
        char c = data[r];
        uint8_t cls = byteClasses[(unsigned char)c];
        if (cls == Plain || (lx.textStarted && (cls & EndsRun) == 0)) {
            // A run of text only moves the column on. Behind an escape of this
            // fragment its bytes move down over the dropped backslashes.
            size_t runStart = r;
            r = runEnd(data, r + 1, n);
            if (lx.write != runStart) {
                std::memmove(data + lx.write, data + runStart, r - runStart);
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
            data[lx.write++] = c;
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
            data[lx.write++] = c;
            ++r;
            break;
        case Backslash:
            // An escaped byte is text, whatever it is; neither byte moves the
            // position on. A backslash at the very end is dropped.
            if (lx.escapes != nullptr) {
                lx.escapes->push_back(uint32_t(r));
            }
            if (r + 1 < n) {
                data[lx.write++] = data[r + 1];
            }
            r += 2;
            break;
        default: {
            TokenType type = specialToken(c);
            if (type == CooldownEnd && !lx.identifierStarted) {
                lx.failure = {{}, unendedIdentifier, lx.row, lx.column};
                lx.read = r;
                lx.done = true;
                return 0;
            }
            int made = makeTokenWithTokenBuffer(lx, type, r, 1,
                                                type == CooldownEnd ? Cooldown : TextFragment, out);
            // After ">" the start of the next text stays frozen at the ">".
            lx.textStarted = type == QuestionEnd;
            if (type == CooldownStart) {
                lx.identifierStarted = true;
            } else if (type == CooldownEnd) {
                lx.identifierStarted = false;
            }
            lx.column += 1;
            lx.read = lx.write = lx.fragmentStart = r + 1;
            return made;
        }
        }
    }
    lx.read = r;
    lx.done = true;
    return makeTokenWithTokenBuffer(lx, EndOfFile, lx.write, 0, TextFragment, out);
}

Result<NoneType> lexKrel(std::string& text, TokenList& tokens) {
    Lexer lx;
    startLexing(lx, text);
    tokens.text = text;
    tokens.spans.clear();
    if (lx.done) {
        return {};
    }
    tokens.spans.reserve(tokenBound(text));
    TokenSpan made[2];
    while (int count = lexStep(lx, made)) {
        tokens.spans.insert(tokens.spans.end(), made, made + count);
    }
    if (!lx.failure.error.empty()) {
        return lx.failure;
    }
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

namespace {

// Where the bytes of the folded text stood in the text as given: every "\r\n"
// read as "\n" moves the later bytes one on.
struct LineEndShift {
    std::vector<uint32_t> foldedLineFeeds; // folded offsets of the "\n" of each dropped pair

    uint32_t original(uint32_t folded) const {
        auto past = std::upper_bound(foldedLineFeeds.begin(), foldedLineFeeds.end(), folded);
        return folded + uint32_t(past - foldedLineFeeds.begin());
    }
};

LineEndShift lineEndShift(std::string_view text) {
    LineEndShift shift;
    for (size_t at = text.find("\r\n"); at != std::string_view::npos;
         at = text.find("\r\n", at + 2)) {
        shift.foldedLineFeeds.push_back(uint32_t(at - shift.foldedLineFeeds.size()));
    }
    return shift;
}

} // namespace

TokenScan scanTokens(std::string_view text) {
    TokenScan scan;
    if (text.size() > UINT32_MAX) {
        scan.failure = {{}, "the text is larger than 4 GiB", 1, 1};
        return scan;
    }
    std::string folded(text);
    const LineEndShift shift = lineEndShift(text);
    Lexer lx;
    startLexing(lx, folded);
    lx.escapes = &scan.escapes;
    std::vector<TokenSpan> spans;
    TokenSpan made[2];
    while (int count = lexStep(lx, made)) {
        spans.insert(spans.end(), made, made + count);
    }
    for (uint32_t& escape : scan.escapes) {
        escape = shift.original(escape);
    }
    if (!lx.failure.error.empty()) {
        scan.failure = std::move(lx.failure);
        scan.failureOffset = shift.original(uint32_t(lx.read));
    }
    // A special character covers its own byte; a fragment runs on to the next
    // token, less the blanks the lexer trimmed off its end.
    scan.tokens.reserve(spans.size());
    for (size_t k = 0; k < spans.size(); ++k) {
        const TokenSpan& span = spans[k];
        uint32_t begin = shift.original(span.begin);
        uint32_t end = begin + span.length;
        if (span.tokenType == TextFragment || span.tokenType == Cooldown) {
            end = k + 1 < spans.size() ? shift.original(spans[k + 1].begin) : uint32_t(text.size());
            while (end > begin && (isTrimmed(text[end - 1]) || text[end - 1] == '\r')) {
                --end;
            }
        } else if (span.tokenType == EndOfFile) {
            begin = end = uint32_t(text.size());
        }
        scan.tokens.push_back({span.tokenType, begin, end, span.row, span.column});
    }
    return scan;
}
