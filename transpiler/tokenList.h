#pragma once

// The token list as transpile keeps it: every token's content is a slice of the
// lexed text (escapes resolved in place) instead of a string of its own, which
// keeps a large file's tokens small and free of allocations.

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

struct TokenList {
    std::string_view text;
    std::vector<TokenSpan> spans;

    size_t size() const { return spans.size(); }
    TokenType type(size_t k) const { return spans[k].tokenType; }
    std::string_view content(size_t k) const {
        return text.substr(spans[k].begin, spans[k].length);
    }
    int32_t row(size_t k) const { return spans[k].row; }
    int32_t column(size_t k) const { return spans[k].column; }
};

// Tokenizes `text`, rewriting it in place: "\r\n" pairs become "\n", escapes
// are resolved, and the tokens point into the result. Prints the dump when
// `debug` is on.
Result<NoneType> lexKrel(std::string& text, TokenList& tokens);

// parseQuestions over a token list made by lexKrel.
Result<ParseInfo> parseTokenList(const TokenList& tokens);

// One line of the lexer's dump, ending with a line feed.
std::string tokenLine(TokenType type, std::string_view content, int32_t row, int32_t column);
