#pragma once

// The transpiler's own view of tokens. A token's content is a slice of the
// lexed text (escapes resolved in place) instead of a string of its own, and
// the lexer makes tokens one special character at a time, so that they can be
// kept whole (for the dumps) or only a few at a time (without them).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lexer.h"
#include "parser.h"
#include "result.h"

// Offsets are 32-bit, like the rows and columns: a file is bounded to 4 GiB.
struct TokenSpan {
    uint32_t begin;
    uint32_t length;
    int32_t row;
    int32_t column;
    TokenType tokenType;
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
    Result<NoneType> failure; // on failure, `read` is the offset of the offending byte
    // When set, the offset of every escaping backslash is appended here.
    std::vector<uint32_t>* escapes = nullptr;
};

// Prepares a run over `text`, reading every "\r\n" pair as "\n". A blank text
// makes no token at all, so its run is done at once.
void startLexing(Lexer& lexer, std::string& text);
// Reads on to the next special character or the end of the text and puts the
// tokens made there (one or two) in `out`; returns how many, 0 once the run is
// done or has failed.
int lexStep(Lexer& lexer, TokenSpan out[2]);

// Every token of a text, for the dumps and the public entry points.
struct TokenList {
    std::string_view text;
    std::vector<TokenSpan> spans;

    bool has(size_t k) const { return k < spans.size(); }
    size_t size() const { return spans.size(); }
    TokenType type(size_t k) const { return spans[k].tokenType; }
    std::string_view content(size_t k) const {
        return text.substr(spans[k].begin, spans[k].length);
    }
    int32_t row(size_t k) const { return spans[k].row; }
    int32_t column(size_t k) const { return spans[k].column; }
};

// Tokenizes the whole of `text`, rewriting it in place; prints the dump when
// `debug` is on.
Result<NoneType> lexKrel(std::string& text, TokenList& tokens);
// parseQuestions over a token list made by lexKrel.
Result<ParseInfo> parseTokenList(const TokenList& tokens);
// Lexes, checks and parses `text` in one pass, holding only a few tokens at a
// time. Gives what lexKrel and parseTokenList give, the lexer's failure in
// `lexed`, but prints nothing.
Result<ParseInfo> parseInOnePass(std::string& text, Result<NoneType>& lexed);

// One line of the lexer's dump, ending with a line feed.
std::string tokenLine(TokenType type, std::string_view content, int32_t row, int32_t column);
