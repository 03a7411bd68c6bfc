#pragma once

#include <array>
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

// How many kinds of token there are: the size of every table indexed by kind.
constexpr size_t tokenTypeCount = size_t(EndOfFile) + 1;

// The special characters and the token each makes. Any other byte is text; a
// backslash before a special character, or before a backslash, makes that one
// text too, and that is how the writer escapes them.
struct SpecialCharacter {
    char character;
    TokenType token;
};
inline constexpr SpecialCharacter specialCharacters[] = {
    {'>', QuestionEnd},          {':', MatchGroupEnd}, {'-', ElementDashStart},
    {'+', ElementPlusStart},     {'[', CooldownStart}, {']', CooldownEnd},
    {'^', ElementOrderModifier},
};
inline constexpr char escapeCharacter = '\\';

// The token of every byte that is a special character, TextFragment for the rest.
inline constexpr std::array<TokenType, 256> specialTokens = [] {
    std::array<TokenType, 256> tokens{};
    tokens.fill(TextFragment);
    for (const SpecialCharacter& special : specialCharacters) {
        tokens[static_cast<unsigned char>(special.character)] = special.token;
    }
    return tokens;
}();

constexpr TokenType specialTokenOf(char c) {
    return specialTokens[static_cast<unsigned char>(c)];
}
constexpr bool isSpecialCharacter(char c) {
    return specialTokenOf(c) != TextFragment;
}
// Whether `c` needs a backslash before it to be read as text.
constexpr bool needsEscape(char c) {
    return c == escapeCharacter || isSpecialCharacter(c);
}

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

// A token as an editor shows it: its kind, the bytes it covers in the text as
// given, and the position the lexer reports for it.
struct TokenRange {
    TokenType tokenType = TextFragment;
    uint32_t begin = 0;
    uint32_t end = 0;
    int32_t row = 0;
    int32_t column = 0;
};

// What the lexer makes of a text, in offsets of the text as given: its tokens
// (EndOfFile last, none for a blank text), the offset of every escaping
// backslash, and the lexical failure with the offset of its byte.
struct TokenScan {
    std::vector<TokenRange> tokens;
    std::vector<uint32_t> escapes;
    Result<NoneType> failure;
    uint32_t failureOffset = 0;
};

// Lexes `text` for colouring and for marking errors. Prints nothing whatever
// `debug` says and touches no shared state, so it may run on any thread.
TokenScan scanTokens(std::string_view text);

// The tokens of a question file's whole text, "\r\n" read as "\n", ending with
// one EndOfFile token (none at all for a blank text); or the first lexical
// error with its position.
Result<std::vector<Token>> tokenizeKrel(std::string_view fileRunes);
