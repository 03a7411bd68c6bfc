/*
 * Checks scanTokens, which describes each token by a byte range in the given text and a row and
 * column, and lists the offsets of escaping backslashes separately. A table compares complete
 * scans, with the ranges turned into strings by dumpRanges so that a mismatch is readable. A last
 * test covers a failed scan, which must report the offending byte and print nothing.
 */
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "config.h"
#include "lexer.h"
#include "standardOutput.h"

namespace {

// Each token as "kind begin-end row:column", kinds by their display names.
std::vector<std::string> dumpRanges(const TokenScan& scan) {
    std::vector<std::string> out;
    for (const TokenRange& token : scan.tokens) {
        out.push_back(fmt::format("{} {}-{} {}:{}", Token::ToString(&token.tokenType), token.begin,
                                  token.end, token.row, token.column));
    }
    return out;
}

struct ScanCase {
    const char* name;
    std::string text;
    std::vector<std::string> tokens;
    std::vector<uint32_t> escapes;
};

void PrintTo(const ScanCase& c, std::ostream* out) {
    *out << c.name;
}

class ScanTokens : public testing::TestWithParam<ScanCase> {};

TEST_P(ScanTokens, GivesRangesInTheTextAsGiven) {
    const ScanCase& c = GetParam();
    TokenScan scan = scanTokens(c.text);
    EXPECT_EQ(scan.failure.error, "");
    EXPECT_EQ(dumpRanges(scan), c.tokens);
    EXPECT_EQ(scan.escapes, c.escapes);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ScanTokens,
    testing::Values(ScanCase{"Blank", " \n\t", {}, {}},
                    ScanCase{"Question",
                             "- q >\n\t- a",
                             {"dash element start 0-1 1:1", "text fragment 2-3 1:2",
                              "question end symbol 4-5 1:5", "dash element start 7-8 2:2",
                              "text fragment 9-10 2:3", "end of file 10-10 2:5"},
                             {}},
                    // Ranges count the "\r" of every "\r\n", positions do not.
                    ScanCase{"CrLf",
                             "- q\r\n>\r\n+ a",
                             {"dash element start 0-1 1:1", "text fragment 2-3 1:2",
                              "question end symbol 5-6 2:1", "plus element start 8-9 3:1",
                              "text fragment 10-11 3:2", "end of file 11-11 3:4"},
                             {}},
                    // An escape belongs to its fragment; the backslash is listed apart.
                    ScanCase{"Escapes",
                             "- a\\-b\\\\ >",
                             {"dash element start 0-1 1:1", "text fragment 2-8 1:2",
                              "question end symbol 9-10 1:6", "end of file 10-10 1:7"},
                             {3, 6}},
                    ScanCase{"Cooldown",
                             "- [2.5] q >",
                             {"dash element start 0-1 1:1", "start of cooldown 2-3 1:3",
                              "cooldown 3-6 1:3", "end of cooldown 6-7 1:7",
                              "text fragment 8-9 1:8", "question end symbol 10-11 1:11",
                              "end of file 11-11 1:12"},
                             {}}),
    [](const testing::TestParamInfo<ScanCase>& info) { return std::string(info.param.name); });

TEST(ScanTokensFailure, GivesTheOffendingByteAndPrintsNothing) {
    debug = true; // left on by the main window's loads
    // Empties the queued output before the capture begins; otherwise lines from earlier work could
    // be taken for the scan's.
    flushOut();
    testing::internal::CaptureStdout();
    TokenScan scan = scanTokens("- q\r\n> 1]");
    // Brings out whatever the scan may have queued, so that the comparison below would see it.
    flushOut();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    debug = false;
    EXPECT_EQ(scan.failure.error, "Cannot end identifier if it is not started");
    EXPECT_EQ(scan.failure.row, 2);
    EXPECT_EQ(scan.failure.column, 4);
    // The offset counts both bytes of "\r\n": the ">" is byte 5 and the "]" byte 8, although it is
    // only the fourth column of row 2.
    EXPECT_EQ(scan.failureOffset, 8u);
}

} // namespace
