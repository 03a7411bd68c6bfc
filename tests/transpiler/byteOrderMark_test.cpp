/*
 * Checks that one byte-order mark at the start of a text changes neither what is parsed nor the
 * rows and columns reported, while byte offsets still count it. The tests put the mark before
 * short texts and pass them through the whole transpiler, the tokenizer, the printed dump or the
 * raw token scan. positionsOf turns tokens into lines that compare as a list.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lexer.h"
#include "testSupport.h"

namespace {

// One leading UTF-8 byte-order mark, as some editors save a file.
const std::string mark = "\xEF\xBB\xBF";
// The backslash keeps the time's colon in the text; a bare ':' would be read as the end of a group
// heading.
const std::string file = "03.04.2024 18\\:30\n- q >\n\t- a";

std::vector<std::string> positionsOf(const std::string& text) {
    Result<std::vector<Token>> lexed = tokenizeKrel(text);
    EXPECT_EQ(lexed.error, "");
    std::vector<std::string> out;
    for (const Token& token : lexed.value) {
        out.push_back(fmt::format("{} \"{}\" {}:{}", Token::ToString(&token.tokenType),
                                  token.content, token.row, token.column));
    }
    return out;
}

TEST(ByteOrderMark, IsNoPartOfTheHeader) {
    Transpiled marked(mark + file);
    ASSERT_TRUE(marked.ok()) << marked.result.error;
    EXPECT_EQ(marked.result.value.lastTrainedAt, 1712169000); // 03.04.2024 18:30 in UTC
    ASSERT_EQ(marked.questions().size(), 1u);
    EXPECT_EQ(marked.questions()[0]->QuestionText, "q");
}

TEST(ByteOrderMark, PositionsCountFromAfterIt) {
    EXPECT_EQ(
        positionsOf(mark + "- q >\n- a"),
        (std::vector<std::string>{"dash element start \"-\" 1:1", "text fragment \"q\" 1:2",
                                  "question end symbol \">\" 1:5", "dash element start \"-\" 2:1",
                                  "text fragment \"a\" 2:2", "end of file \"\" 2:4"}));
    // The dump and the failures report the same positions.
    EXPECT_EQ(printedBy(mark + "x >"), printedBy("x >"));
    Transpiled failed(mark + "a]");
    EXPECT_EQ(failed.result.error,
              "Lexical analysis error: Cannot end identifier if it is not started");
    EXPECT_EQ(failed.result.row, 1);
    EXPECT_EQ(failed.result.column, 2);
}

TEST(ByteOrderMark, OnlyOneLeadingMarkIsSkipped) {
    // A second mark, or one later in the text, is text like any other.
    EXPECT_EQ(
        positionsOf(mark + mark + "x"),
        (std::vector<std::string>{"text fragment \"" + mark + "x\" 1:1", "end of file \"\" 1:5"}));
    // Here the mark's three bytes count a column each: x at 1, the mark at 2 to 4, the end at 5.
    EXPECT_EQ(
        positionsOf("x" + mark),
        (std::vector<std::string>{"text fragment \"x" + mark + "\" 1:1", "end of file \"\" 1:5"}));
    // A mark before blanks alone leaves a blank file: no tokens at all.
    EXPECT_EQ(positionsOf(mark + " \n"), std::vector<std::string>{});
    EXPECT_EQ(printedBy(mark), "Transpilation time: # ms\n");
}

TEST(ByteOrderMark, ScannedRangesStayOffsetsOfTheTextAsGiven) {
    // Bytes: mark 0 to 2, '-' 3, blank 4, 'a' 5, backslash 6, '-' 7, blank 8, '>' 9. The text's
    // range keeps the backslash, but columns skip the escaped pair, so '>' is at column 5.
    TokenScan scan = scanTokens(mark + "- a\\- >");
    EXPECT_EQ(scan.failure.error, "");
    ASSERT_EQ(scan.tokens.size(), 4u);
    EXPECT_EQ(scan.tokens[0].begin, 3u);
    EXPECT_EQ(scan.tokens[0].column, 1);
    EXPECT_EQ(scan.tokens[1].begin, 5u);
    EXPECT_EQ(scan.tokens[1].end, 8u);
    EXPECT_EQ(scan.tokens[2].begin, 9u);
    EXPECT_EQ(scan.tokens[2].column, 5);
    EXPECT_EQ(scan.escapes, std::vector<uint32_t>{6});
    // The offset counts the mark, the 'a' and both bytes of the line end: 3 + 1 + 2 = 6.
    TokenScan failed = scanTokens(mark + "a\r\n]");
    EXPECT_EQ(failed.failureOffset, 6u);
    EXPECT_EQ(failed.failure.row, 2);
    EXPECT_EQ(failed.failure.column, 1);
}

} // namespace
