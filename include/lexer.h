#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "result.h"

// Kinds of token. The display names in lexer.cpp are kept in this same order.
enum TokenType : int32_t {
    TextFragment,         // text between special characters
    QuestionEnd,          // >
    MatchGroupEnd,        // :
    ElementDashStart,     // -
    ElementPlusStart,     // +
    ElementOrderModifier, // ^
    Cooldown,             // text directly before ]
    CooldownStart,        // [
    CooldownEnd,          // ]
    StartOfFile,          // never made by the lexer; a row of the grammar table only
    EndOfFile,            // end of the input
};

struct Token {
    TokenType tokenType = TextFragment;
    std::string content;
    int32_t row = 0;
    int32_t column = 0;

    // Display name of a token kind ("unrecognized token" for unknown values).
    static std::string ToString(const TokenType* type);
    // One line of the lexer's diagnostic dump, ending with a line feed.
    std::string ToString() const;
};

// The tokens of a question file's whole text, "\r\n" read as "\n", ending with
// one EndOfFile token (none at all for a blank text); or the first lexical
// error with its position.
Result<std::vector<Token>> tokenizeKrel(std::string_view fileRunes);
