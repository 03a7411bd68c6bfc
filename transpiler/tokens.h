#pragma once

// The transpiler's own view of tokens. A token's content is a slice of the
// lexed text (escapes resolved in place) instead of a string of its own, and
// the lexer makes tokens one special character at a time, so that they can be
// kept whole (for the dumps) or only a few at a time (without them).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "lexer.h"
#include "parser.h"
#include "result.h"

// Offsets are 32-bit, like the rows and columns: a longer text fails to lex.
constexpr size_t maxTextSize = UINT32_MAX;
// The lexer's failure for such a text, at 1:1.
Result<NoneType> oversizedText();

struct TokenSpan {
    uint32_t begin;
    uint32_t length;
    int32_t row;
    int32_t column;
    TokenType tokenType;
    // A text whose folding (cleanContent) may change it; when false it is
    // already as folded.
    bool folds = false;
};

// The state of one lexer run. The bytes read since the last token, escapes
// resolved, are [fragmentStart, write) of the text being rewritten.
struct Lexer {
    char* data = nullptr;
    size_t size = 0;
    size_t read = 0;
    size_t write = 0;
    size_t fragmentStart = 0;
    int32_t row = 1;
    int32_t column = 1;
    int32_t previousRow = 1;
    int32_t previousColumn = 1;
    bool textStarted = false;
    bool identifierStarted = false;
    bool done = false;
    // The first byte of the fragment read since the last token that folding
    // (cleanContent) might change, SIZE_MAX for none; whether an escape
    // stands in it. Blanks trimmed off its end change nothing.
    size_t foldsFrom = SIZE_MAX;
    bool escaped = false;
    Result<NoneType> failure; // on failure, `read` is the offset of the offending byte
    // When set, the offset of every escaping backslash is appended here.
    std::vector<uint32_t>* escapes = nullptr;
};

// Prepares a run over `text`, reading every "\r\n" pair as "\n" and skipping
// one leading byte-order mark. A blank text makes no token at all, so its run
// is done at once; a text over maxTextSize fails at once.
void startLexing(Lexer& lexer, std::string& text);
// Reads on to the next special character or the end of the text and puts the
// tokens made there (one or two) in `out`; returns how many, 0 once the run is
// done or has failed.
int lexStep(Lexer& lexer, TokenSpan out[2]);

// The end of the run of text from `r`: the first line feed, backslash or
// special character at or after it, or `n`; and the first byte before that
// end which folding would change (a byte below a space, or the second of two
// spaces), or the end itself. The lexer's scan (SSE2 where there is SSE2) and
// the byte-at-a-time scan it must agree with.
struct RunScan {
    size_t end;
    size_t foldsAt;
};
RunScan scanRunEnd(const char* data, size_t r, size_t n);
RunScan scanRunEndPortably(const char* data, size_t r, size_t n);

// Every token of a text, for tokenizeKrel.
struct TokenList {
    std::string_view text;
    std::vector<TokenSpan> spans;

    size_t size() const { return spans.size(); }
    std::string_view content(size_t k) const {
        return text.substr(spans[k].begin, spans[k].length);
    }
};

// Output of the dumps, formatted into one large buffer and written to standard
// output in big blocks (a line at a time costs more than the parse itself).
// Whatever is left is written when it goes.
class DumpBuffer {
  public:
    DumpBuffer() { buffer.reserve(blockSize + blockSize / 4); }
    DumpBuffer(const DumpBuffer&) = delete;
    DumpBuffer& operator=(const DumpBuffer&) = delete;
    ~DumpBuffer() { flush(); }

    fmt::memory_buffer& out() { return buffer; }
    void append(std::string_view text) { buffer.append(text.data(), text.data() + text.size()); }
    // Writes the buffer out once it holds a block.
    void maybeFlush() {
        if (buffer.size() >= blockSize) {
            flush();
        }
    }
    void flush();

  private:
    static constexpr size_t blockSize = size_t{1} << 20;
    fmt::memory_buffer buffer;
};

// Appends one line of the lexer's dump, ending with a line feed.
void appendTokenLine(fmt::memory_buffer& out, TokenType type, std::string_view content, int32_t row,
                     int32_t column);

// Tokenizes the whole of `text`, rewriting it in place; prints the dump when
// `debug` is on.
Result<NoneType> lexKrel(std::string& text, TokenList& tokens);
// scanTokens(text), keeping what the lexer read on its way: the text as it
// rewrote it (line ends read, escapes resolved) and, for each token of the
// scan, its span in that text.
struct ScannedText {
    std::string text;
    std::vector<TokenSpan> spans;
};
TokenScan scanTokensKeeping(std::string_view text, ScannedText& kept);

// Where a question's tokens stand, as the parser read them; indices into the
// scanned tokens.
struct ElementShape {
    uint32_t marker; // its "-" or "+"
    bool isDash;
    bool isGroup;
    bool isOrder;
};
struct QuestionShape {
    uint32_t dash = 0;                   // its "-"
    uint32_t cooldownStart = UINT32_MAX; // its "[", when it has a cooldown
    uint32_t firstElement = 0;           // its elements: [firstElement, elementEnd)
    uint32_t elementEnd = 0;             //   of ParseShape::elements
    bool isOrder = false;
    bool isGroup = false;
    bool isPlus = false;
    // Read to its end (the next question or the end of the file), not cut
    // short by a failure.
    bool finished = false;
};
struct ParseShape {
    std::vector<QuestionShape> questions;
    std::vector<ElementShape> elements;
    bool header = false; // the first token was read as the header
    bool failed = false; // the parser failed after the grammar check
};
// Reads scanned tokens as parseQuestions does, recording where each question
// and element stands instead of building questions. What comes after the
// first pair the grammar refuses is not read.
ParseShape readShapes(const std::vector<TokenSpan>& spans, std::string_view text);

// Reads a cooldown's text as the parser does; returns how many bytes of it
// form the number, 0 when none or out of range.
size_t readCooldownNumber(std::string& number, std::string_view text, double& value);
// Whether a header is, as a whole, a date that exists, with or without a time.
bool isHeaderTime(std::string_view text);

// Lexes, checks and parses `text` in one pass, holding only a few tokens at a
// time; the lexer's failure comes back in `lexed`. With `dumps` it prints the
// lexer's and the parser's dumps as transpile does, streamed: the tokens are
// counted first, over a copy, and listed as the parser asks for them.
Result<ParseInfo> parseInOnePass(std::string& text, Result<NoneType>& lexed, bool dumps,
                                 HeaderTime headerTime = HeaderTime::Read);
