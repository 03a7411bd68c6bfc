#include "lexer.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <fmt/format.h>

#include "config.h"
#include "messages.h"
#include "standardOutput.h"
#include "stringUtils.h"
#include "tokens.h"

namespace {

// Display names, in TokenType order.
constexpr std::array<const char*, tokenTypeCount> tokenNames = {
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

constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";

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
    classes[static_cast<unsigned char>(escapeCharacter)] = Backslash;
    for (const SpecialCharacter& special : specialCharacters) {
        classes[static_cast<unsigned char>(special.character)] = Special;
    }
    return classes;
}();

// The vector scan below compares with these bytes by hand: "[", "\", "]" and
// "^" as one range, "+", "-", ":" and ">" one by one.
static_assert([] {
    constexpr std::string_view scanned = "[\\]^+-:>";
    size_t specials = 0;
    for (const SpecialCharacter& special : specialCharacters) {
        specials += scanned.find(special.character) != std::string_view::npos;
    }
    return specials == std::size(specialCharacters) && specials + 1 == scanned.size() &&
           scanned[1] == escapeCharacter;
}());

// The end of the run of text that begins at `r`: the first line feed, backslash
// or special character, or the end of the text; and the first byte in it that
// the folding of a text would change (one below a space, or a space after a
// space), `spaceBefore` telling whether the byte before `r` is a space.
RunScan portableRun(const char* data, size_t r, size_t n, bool spaceBefore) {
    size_t foldsAt = SIZE_MAX;
    for (; r < n; ++r) {
        unsigned char c = (unsigned char)data[r];
        if ((byteClasses[c] & EndsRun) != 0) {
            break;
        }
        bool space = c == ' ';
        if (foldsAt == SIZE_MAX && (c < 0x20 || (space && spaceBefore))) {
            foldsAt = r;
        }
        spaceBefore = space;
    }
    return {r, std::min(foldsAt, r)};
}

#if defined(__SSE2__)
// Sixteen bytes at a time: "[", "\", "]" and "^" are 0x5B to 0x5E, one range;
// the other five are compared one by one. Bytes below a space and spaces after
// spaces are marked alongside; only those before the end count.
RunScan scanRun(const char* data, size_t r, size_t n) {
    const __m128i rangeLow = _mm_set1_epi8(0x5B);
    const __m128i rangeWidth = _mm_set1_epi8(3);
    const __m128i plus = _mm_set1_epi8('+');
    const __m128i dash = _mm_set1_epi8('-');
    const __m128i colon = _mm_set1_epi8(':');
    const __m128i greater = _mm_set1_epi8('>');
    const __m128i lineFeed = _mm_set1_epi8('\n');
    const __m128i space = _mm_set1_epi8(' ');
    const __m128i lastControl = _mm_set1_epi8(0x1F);
    const __m128i zero = _mm_setzero_si128();
    size_t foldsAt = SIZE_MAX;
    unsigned spaceCarry = 0;
    for (; r + 16 <= n; r += 16) {
        __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + r));
        __m128i inRange =
            _mm_cmpeq_epi8(_mm_subs_epu8(_mm_sub_epi8(bytes, rangeLow), rangeWidth), zero);
        __m128i ends = _mm_or_si128(
            _mm_or_si128(_mm_or_si128(inRange, _mm_cmpeq_epi8(bytes, plus)),
                         _mm_or_si128(_mm_cmpeq_epi8(bytes, dash), _mm_cmpeq_epi8(bytes, colon))),
            _mm_or_si128(_mm_cmpeq_epi8(bytes, greater), _mm_cmpeq_epi8(bytes, lineFeed)));
        unsigned spaces = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, space)));
        unsigned controls =
            unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(bytes, lastControl), bytes)));
        unsigned folding = controls | (spaces & ((spaces << 1) | spaceCarry));
        if (foldsAt == SIZE_MAX && folding != 0) {
            foldsAt = r + size_t(__builtin_ctz(folding));
        }
        if (unsigned mask = unsigned(_mm_movemask_epi8(ends))) {
            size_t end = r + size_t(__builtin_ctz(mask));
            return {end, std::min(foldsAt, end)};
        }
        spaceCarry = spaces >> 15;
    }
    RunScan tail = portableRun(data, r, n, spaceCarry != 0);
    return {tail.end, std::min(foldsAt, tail.foldsAt)};
}
#else
RunScan scanRun(const char* data, size_t r, size_t n) {
    return portableRun(data, r, n, false);
}
#endif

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
                       textType,        lx.foldsFrom < end};
    }
    lx.foldsFrom = SIZE_MAX;
    lx.escaped = false;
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
    DumpBuffer dump;
    fmt::format_to(fmt::appender(dump.out()), "SECTION: Lexer output:\nToken count: {}\n",
                   tokens.size());
    for (size_t k = 0; k < tokens.size(); ++k) {
        const TokenSpan& span = tokens.spans[k];
        appendTokenLine(dump.out(), span.tokenType, tokens.content(k), span.row, span.column);
        dump.maybeFlush();
    }
    dump.append("SECTION END: Lexer output\n");
}

} // namespace

std::string Token::ToString(const TokenType* type) {
    if (type == nullptr || *type < 0 || size_t(*type) >= tokenNames.size()) {
        return "unrecognized token";
    }
    return tokenNames[size_t(*type)];
}

void DumpBuffer::flush() {
    if (buffer.size() >= blockSize) {
        // A whole block changes hands; the next one needs room of its own.
        writeOut(std::move(buffer));
        buffer = fmt::memory_buffer();
        buffer.reserve(blockSize + blockSize / 4);
    } else if (buffer.size() > 0) {
        writeOut(std::string_view(buffer.data(), buffer.size()));
        buffer.clear();
    }
}

void appendTokenLine(fmt::memory_buffer& out, TokenType type, std::string_view content, int32_t row,
                     int32_t column) {
    out.append(std::string_view(tokenNames[size_t(type)]));
    out.append(std::string_view(": \""));
    if (type == TextFragment) {
        // Folding only shortens the text: it is written straight into the buffer.
        size_t at = out.size();
        out.resize(at + content.size());
        out.resize(at + foldLinesTo(out.data() + at, content));
    } else {
        out.append(content);
    }
    out.append(std::string_view("\" ("));
    fmt::format_int rowText(row);
    out.append(rowText.data(), rowText.data() + rowText.size());
    out.push_back(':');
    fmt::format_int columnText(column);
    out.append(columnText.data(), columnText.data() + columnText.size());
    out.append(std::string_view(")\n"));
}

std::string Token::ToString() const {
    fmt::memory_buffer line;
    if (tokenType < 0 || size_t(tokenType) >= tokenTypeCount) {
        fmt::format_to(fmt::appender(line), "{}: \"{}\" ({}:{})\n", Token::ToString(&tokenType),
                       content, row, column);
    } else {
        appendTokenLine(line, tokenType, content, row, column);
    }
    return fmt::to_string(line);
}

Result<NoneType> oversizedText() {
    return {{}, textTooLarge, 1, 1};
}

void startLexing(Lexer& lx, std::string& text) {
    lx = Lexer();
    if (text.size() > maxTextSize) {
        lx.failure = oversizedText();
        lx.done = true;
        return;
    }
    readLineEnds(text);
    lx.data = text.data();
    lx.size = text.size();
    // One byte-order mark, as some editors save it, is no part of the text:
    // positions count from after it, offsets stay those of the text.
    if (std::string_view(text).starts_with(byteOrderMark)) {
        lx.read = lx.write = lx.fragmentStart = byteOrderMark.size();
    }
    lx.done = text.find_first_not_of(" \n\t", lx.read) == std::string::npos;
}

RunScan scanRunEnd(const char* data, size_t r, size_t n) {
    return scanRun(data, r, n);
}

RunScan scanRunEndPortably(const char* data, size_t r, size_t n) {
    return portableRun(data, r, n, false);
}

namespace {

// text: a run of bytes that are neither blanks before the text nor line feeds,
// backslashes or special characters. It only moves the column on; behind an
// escape of this fragment its bytes move down over the dropped backslashes.
size_t readText(Lexer& lx, size_t r) {
    size_t runStart = r;
    RunScan run = scanRun(lx.data, r, lx.size);
    r = run.end;
    if (run.foldsAt < r) {
        lx.foldsFrom = std::min(lx.foldsFrom, lx.write + (run.foldsAt - runStart));
    }
    if (lx.write != runStart) {
        std::memmove(lx.data + lx.write, lx.data + runStart, r - runStart);
    }
    lx.write += r - runStart;
    lx.column += int32_t(r - runStart);
    lx.textStarted = true;
    return r;
}

// blank before the text: " " | "\t". It moves the text's start position on, a
// tab by four, and the column by one.
size_t readBlank(Lexer& lx, size_t r, uint8_t cls) {
    // Before an escape these blanks are trimmed off; after one they stay.
    if (lx.escaped) {
        lx.foldsFrom = std::min(lx.foldsFrom, lx.write);
    }
    lx.previousColumn += cls == Space ? 1 : 4;
    lx.data[lx.write++] = lx.data[r];
    lx.column += 1;
    return r + 1;
}

// line feed: a new row; before the text, its start moves to the new row too.
size_t readLineFeed(Lexer& lx, size_t r) {
    lx.row += 1;
    lx.column = 1;
    if (!lx.textStarted) {
        lx.previousRow += 1;
        lx.previousColumn = 1;
    }
    // A line feed among the blanks before the text is trimmed off.
    if (lx.textStarted || lx.escaped) {
        lx.foldsFrom = std::min(lx.foldsFrom, lx.write);
    }
    lx.data[lx.write++] = '\n';
    return r + 1;
}

// escape: "\" byte. The byte is text, whatever it is; neither byte moves the
// position on. A backslash at the very end is dropped.
size_t readEscape(Lexer& lx, size_t r) {
    if (lx.escapes != nullptr) {
        lx.escapes->push_back(uint32_t(r));
    }
    lx.escaped = true;
    if (r + 1 < lx.size) {
        char c = lx.data[r + 1];
        if ((unsigned char)c <= ' ') {
            lx.foldsFrom = std::min(lx.foldsFrom, lx.write);
        }
        lx.data[lx.write++] = c;
    }
    return r + 2;
}

// special: "+" | "-" | ":" | ">" | "[" | "]" | "^". It ends the text before it,
// which is a cooldown before "]" and a text fragment elsewhere, and makes a
// token of its own. A "]" with no "[" open fails the run.
int readSpecial(Lexer& lx, size_t r, TokenSpan out[2]) {
    TokenType type = specialTokenOf(lx.data[r]);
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

// end of input: the text left becomes the last fragment, then EndOfFile.
int readEnd(Lexer& lx, size_t r, TokenSpan out[2]) {
    lx.read = r;
    lx.done = true;
    return makeTokenWithTokenBuffer(lx, EndOfFile, lx.write, 0, TextFragment, out);
}

} // namespace

int lexStep(Lexer& lx, TokenSpan out[2]) {
    if (lx.done) {
        return 0;
    }
    size_t r = lx.read;
    while (r < lx.size) {
        uint8_t cls = byteClasses[(unsigned char)lx.data[r]];
        if (cls == Plain || (lx.textStarted && (cls & EndsRun) == 0)) {
            r = readText(lx, r);
            continue;
        }
        switch (cls) {
        case Space:
        case Tab:
            r = readBlank(lx, r, cls);
            break;
        case LineFeed:
            r = readLineFeed(lx, r);
            break;
        case Backslash:
            r = readEscape(lx, r);
            break;
        default:
            return readSpecial(lx, r, out);
        }
    }
    return readEnd(lx, r, out);
}

Result<NoneType> lexKrel(std::string& text, TokenList& tokens) {
    Lexer lx;
    startLexing(lx, text);
    tokens.text = text;
    tokens.spans.clear();
    if (lx.done) {
        return lx.failure;
    }
    tokens.spans.reserve(tokenBound(std::string_view(text).substr(lx.read)));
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
    if (fileRunes.size() > maxTextSize) {
        Result<NoneType> failure = oversizedText();
        return {{}, std::move(failure.error), failure.row, failure.column};
    }
    std::string text(fileRunes);
    TokenList list;
    Result<NoneType> lexed = lexKrel(text, list);
    Result<std::vector<Token>> result;
    result.value.reserve(list.size());
    for (size_t k = 0; k < list.size(); ++k) {
        const TokenSpan& span = list.spans[k];
        result.value.push_back(
            {span.tokenType, std::string(list.content(k)), span.row, span.column});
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
    ScannedText kept;
    return scanTokensKeeping(text, kept);
}

TokenScan scanTokensKeeping(std::string_view text, ScannedText& kept) {
    TokenScan scan;
    if (text.size() > maxTextSize) {
        scan.failure = oversizedText();
        return scan;
    }
    std::string& folded = kept.text;
    folded.assign(text);
    const LineEndShift shift = lineEndShift(text);
    Lexer lx;
    startLexing(lx, folded);
    lx.escapes = &scan.escapes;
    std::vector<TokenSpan>& spans = kept.spans;
    spans.clear();
    if (!lx.done) {
        spans.reserve(tokenBound(std::string_view(folded).substr(lx.read)));
    }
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
