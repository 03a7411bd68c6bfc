#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lexer.h"
#include "testSupport.h"

namespace {

// Tokens written as "kind content row:col", the content exactly as stored.
std::vector<std::string> tokensOf(std::string_view text) {
    Result<std::vector<Token>> lexed = tokenizeKrel(text);
    EXPECT_EQ(lexed.error, "");
    EXPECT_EQ(lexed.row, -1);
    EXPECT_EQ(lexed.column, -1);
    std::vector<std::string> out;
    for (const Token& token : lexed.value) {
        out.push_back(fmt::format("{} \"{}\" {}:{}", Token::ToString(&token.tokenType),
                                  token.content, token.row, token.column));
    }
    return out;
}

struct LexCase {
    const char* name;
    std::string input;
    std::vector<std::string> tokens;
};

void PrintTo(const LexCase& c, std::ostream* os) {
    printCase(c.name, c.input, os);
}

class Lexing : public testing::TestWithParam<LexCase> {};

TEST_P(Lexing, MakesTokensWithPositions) {
    EXPECT_EQ(tokensOf(GetParam().input), GetParam().tokens);
}

const LexCase lexCases[] = {
    {"QuestionLine",
     "- q >",
     {"dash element start \"-\" 1:1", "text fragment \"q\" 1:2", "question end symbol \">\" 1:5",
      "end of file \"\" 1:6"}},
    {"TextAlone", "x", {"text fragment \"x\" 1:1", "end of file \"\" 1:2"}},
    {"EverySpecialCharacter",
     "+a:b^c>d[e]",
     {"plus element start \"+\" 1:1", "text fragment \"a\" 1:1", "match group end \":\" 1:3",
      "text fragment \"b\" 1:3", "order element modifier \"^\" 1:5", "text fragment \"c\" 1:5",
      "question end symbol \">\" 1:7", "text fragment \"d\" 1:7", "start of cooldown \"[\" 1:9",
      "cooldown \"e\" 1:9", "end of cooldown \"]\" 1:11", "end of file \"\" 1:12"}},
    // Tabs count four for a text's start but one for the column; after ">" the
    // start stays frozen at the ">", across lines too.
    {"TabsLinesAndFrozenStart",
     "-\ta\n  b >\n\tc",
     {"dash element start \"-\" 1:1", "text fragment \"a\n  b\" 1:5",
      "question end symbol \">\" 2:5", "text fragment \"c\" 2:5", "end of file \"\" 3:3"}},
    // A tab before a text counts four for the text's start, but one column for
    // what follows it; a line feed before a text starts its column afresh.
    {"TabBeforeText",
     "-\ta >",
     {"dash element start \"-\" 1:1", "text fragment \"a\" 1:5", "question end symbol \">\" 1:5",
      "end of file \"\" 1:6"}},
    {"LineFeedBeforeText",
     "-   \n  x",
     {"dash element start \"-\" 1:1", "text fragment \"x\" 2:3", "end of file \"\" 2:4"}},
    {"BlankLinesBeforeText", "\n\n  x", {"text fragment \"x\" 3:3", "end of file \"\" 3:4"}},
    {"EndsWithLineFeed", "x\n", {"text fragment \"x\" 1:1", "end of file \"\" 2:1"}},
    // Escaped bytes are text and move neither the column nor, for a line feed, the row.
    {"Escapes",
     "\\-a\\\\\\\nb-",
     {"text fragment \"-a\\\nb\" 1:1", "dash element start \"-\" 1:3", "end of file \"\" 1:4"}},
    {"EscapedBlanksAreTrimmed",
     "- \\ a\\ ",
     {"dash element start \"-\" 1:1", "text fragment \"a\" 1:2", "end of file \"\" 1:4"}},
    {"TrailingBackslashDropped", "ab\\", {"text fragment \"ab\" 1:1", "end of file \"\" 1:3"}},
    {"EmptyCooldown",
     "[]",
     {"start of cooldown \"[\" 1:1", "end of cooldown \"]\" 1:2", "end of file \"\" 1:3"}},
    {"OnlyTheLastTextIsTheCooldown",
     "[1-2]",
     {"start of cooldown \"[\" 1:1", "text fragment \"1\" 1:1", "dash element start \"-\" 1:3",
      "cooldown \"2\" 1:3", "end of cooldown \"]\" 1:5", "end of file \"\" 1:6"}},
    {"CarriageReturnIsText",
     "- a\r-",
     {"dash element start \"-\" 1:1", "text fragment \"a\r\" 1:2", "dash element start \"-\" 1:5",
      "end of file \"\" 1:6"}},
    // Windows line ends: a "\r\n" pair is one line feed, and counts no column.
    {"WindowsLineEnds",
     "- a\r\n- b\r\r\n",
     {"dash element start \"-\" 1:1", "text fragment \"a\" 1:2", "dash element start \"-\" 2:1",
      "text fragment \"b\r\" 2:2", "end of file \"\" 3:1"}},
    {"EmptyInput", "", {}},
    {"BlanksOnly", " \n\t\r\n ", {}},
};

INSTANTIATE_TEST_SUITE_P(Lexer, Lexing, testing::ValuesIn(lexCases), CaseName());

TEST(Lexer, UnopenedCooldownEndFails) {
    Result<std::vector<Token>> lexed = tokenizeKrel("- a\n  b]");
    EXPECT_EQ(lexed.error, "Cannot end identifier if it is not started");
    EXPECT_EQ(lexed.row, 2);
    EXPECT_EQ(lexed.column, 4);
}

TEST(Lexer, EveryRunStartsAfresh) {
    EXPECT_EQ(tokenizeKrel("[x").error, "");
    EXPECT_EQ(tokenizeKrel("x]").error, "Cannot end identifier if it is not started");
    EXPECT_EQ(tokensOf("x"),
              (std::vector<std::string>{"text fragment \"x\" 1:1", "end of file \"\" 1:2"}));
}

TEST(Lexer, DisplayNames) {
    const std::vector<std::string> names = {
        "text fragment",      "question end symbol",    "match group end", "dash element start",
        "plus element start", "order element modifier", "cooldown",        "start of cooldown",
        "end of cooldown",    "start of the file",      "end of file",
    };
    for (int32_t value = TextFragment; value <= EndOfFile; ++value) {
        TokenType type = TokenType(value);
        EXPECT_EQ(Token::ToString(&type), names[size_t(value)]);
    }
    TokenType unknown = TokenType(11);
    EXPECT_EQ(Token::ToString(&unknown), "unrecognized token");
    EXPECT_EQ(Token::ToString(nullptr), "unrecognized token");
}

// The dump shows a text fragment without line feeds and with runs of white
// space folded; a lone tab stays, and other contents are shown as they are.
TEST(Lexer, DumpFoldsTextFragments) {
    EXPECT_EQ(printedBy("a\n \n b\tc \v- [ 1\n\n2 ]"), "SECTION: Lexer output:\n"
                                                       "Token count: 6\n"
                                                       "text fragment: \"a b\tc \" (1:1)\n"
                                                       "dash element start: \"-\" (3:7)\n"
                                                       "start of cooldown: \"[\" (3:9)\n"
                                                       "cooldown: \"1\n\n2\" (3:10)\n"
                                                       "end of cooldown: \"]\" (5:3)\n"
                                                       "end of file: \"\" (5:4)\n"
                                                       "SECTION END: Lexer output\n");
}

TEST(Lexer, TokenToStringIsADumpLine) {
    Token token{TextFragment, "a\n  b", 2, 3};
    EXPECT_EQ(token.ToString(), "text fragment: \"a b\" (2:3)\n");
    Token cooldown{Cooldown, "1\n 2", 1, 2};
    EXPECT_EQ(cooldown.ToString(), "cooldown: \"1\n 2\" (1:2)\n");
}

} // namespace
