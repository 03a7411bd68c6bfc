/*
 * Checks which warnings the linter gives for question texts, and that failure messages have a
 * hint. One table pairs texts with their exact warnings, which warningsOf flattens to a string so
 * that a missing, extra or reordered warning fails; the same texts check the quick header test
 * against the full lint. Further tests check the byte ranges of warnings and expect silence on
 * shipped files and on text the writer produced. A second table makes the transpiler fail and
 * passes the message it gave to errorHint, and the last tests feed errorHint with refused token
 * pairs and literal messages.
 */
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "api.h"
#include "lexer.h"
#include "lint.h"
#include "parser.h"
#include "testSupport.h"

namespace {

namespace fs = std::filesystem;

// The warnings of a text, one "row:column: message" line each.
std::string warningsOf(std::string_view text) {
    std::string out;
    for (const LintWarning& warning : lintQuestions(text)) {
        out += fmt::format("{}:{}: {}\n", warning.row, warning.column, warning.message);
    }
    return out;
}

struct LintCase {
    const char* name;
    std::string text;
    std::string warnings; // empty for a clean text
};

// GoogleTest finds this overload through the type of its argument, so it has to stay in the
// namespace of LintCase; without it a failing case would be shown as raw bytes.
void PrintTo(const LintCase& c, std::ostream* os) {
    printCase(c.name, c.text, os);
}

// Both tests below run over the whole Rules table, so a text added there for one rule also checks
// misreadsHeader.
class LintRules : public testing::TestWithParam<LintCase> {};

TEST_P(LintRules, WarnsExactlyWhereTheReaderTakesAnotherWay) {
    EXPECT_EQ(warningsOf(GetParam().text), GetParam().warnings);
}

// The main window asks only whether the first line draws the header's
// warning, reading no further than it needs: the same answer.
TEST_P(LintRules, HeaderAloneAgreesWithTheWholeLint) {
    bool warned = false;
    for (const LintWarning& warning : lintQuestions(GetParam().text)) {
        // Matched by the start of the message. If the linter's wording changes, this prefix has to
        // change along with notAHeader, or warned stays false for a misread header.
        warned = warned || warning.message.starts_with("the first line is not a date");
    }
    EXPECT_EQ(misreadsHeader(GetParam().text), warned);
}

// The expected messages are spelled out here and not taken from the linter, so a change of wording
// there has to be repeated here. In the literal, '\\+' is one backslash and a plus.
constexpr const char* plusAfterText =
    "'+' after text on the same line starts a new element; write '\\+' if it belongs to the text";
constexpr const char* dashAfterText =
    "'-' after text on the same line starts a new element; write '\\-' if it belongs to the text";
// 31.02.2024 draws this because there is no such day, and 25\:30 because there is no such hour; a
// date without a time is accepted.
constexpr const char* notAHeader = "the first line is not a date and time like 03.04.2024 18\\:30, "
                                   "but it is read as the time of the last training";
// Reported at the question's own marker, not at the element that clashes: "- q >\n  -^ a\n  + b\n"
// is warned about at 1:1. It makes no difference whether '-^' or '+' comes first.
constexpr const char* mixed =
    "this question mixes '-^' with '+'; it is read as multiple choice and the order is ignored";
constexpr const char* noAnswers = "the question has no answers and is left out";
// Given once per text, at the first bad byte. In "  - caf\xE9 \xE9" that is column 8; in "  -
// a\\+b\xFF" it is column 7, because the escaped pair takes no column. Overlong forms and
// surrogates count as invalid too.
constexpr const char* notUtf8 =
    "not valid UTF-8 here; the text is shown with replacement characters";

// text is the element that looks like a heading, group the heading it falls under. In the case
// HeadingWithoutColon, 'B' stands at the column of 'A:' and deeper elements follow it, so the
// warning is at 4:3. An element at that column with nothing deeper after it is clean.
std::string missingColon(std::string_view text, std::string_view group) {
    return fmt::format("'{}' is read as an element of the group '{}'; is its ':' missing?", text,
                       group);
}

// Builds one expected line in the layout of warningsOf, line feed included, so that several can be
// joined with + in order of position. For example, line(1, 13, plusAfterText) is about the '+' in
// "- What is 3 + 4? >", which stands in column 13.
std::string line(int row, int column, std::string_view message) {
    return fmt::format("{}:{}: {}\n", row, column, message);
}

std::string answerOf(int questionRow) {
    return fmt::format("this line is read as an answer of the question on line {}; is its '>' "
                       "missing?",
                       questionRow);
}

// Each rule's slip, then the texts beside it that look alike but are clean.
INSTANTIATE_TEST_SUITE_P(
    Rules, LintRules,
    testing::Values(
        // A sign in a text that lacks its backslash.
        LintCase{"PlusInQuestionText", "- What is 3 + 4? >\n  - 7\n", line(1, 13, plusAfterText)},
        LintCase{"DashInElementText", "- Spell it >\n  - well-known\n", line(2, 9, dashAfterText)},
        LintCase{"TwoElementsOnOneLine", "- q >\n  - a - b\n", line(2, 7, dashAfterText)},
        LintCase{"EscapedPlusIsClean", "- What is 3 \\+ 4? >\n  - 7\n", ""},
        LintCase{"CompactStyleIsClean",
                 "- Capital of Peru? > - Lima\n- Capital of Chile? > - "
                 "Santiago\n",
                 ""},
        LintCase{"MarkerOnTheNextLineIsClean", "- q >\n  - a\n  + b\n", ""},
        LintCase{"EscapedLineFeedBeforeMarkerIsClean", "- q >\n  - a\\\n  - b\n", ""},

        // A question line that lost its ">".
        LintCase{"QuestionLineWithoutEnd", "- q1 >\n  - a\n- q2\n  - b\n", line(3, 1, answerOf(1))},
        LintCase{"TabIndentedElements", "- q1 >\n\t- a\n- q2\n\t- b\n- q3 >\n\t- c\n",
                 line(3, 1, answerOf(1))},
        LintCase{"CompactQuestionThenLostEnd", "- q > - a\n- r\n", line(2, 1, answerOf(1))},
        LintCase{"UnindentedElementsAreClean", "- q1 >\n- a\n- b\n", ""},
        LintCase{"IndentedLineIsClean", "- q1 >\n  - a\n  - b\n- q2 >\n  - c\n", ""},
        LintCase{"PlusAtLineStartIsClean", "- q >\n  - a\n+ b\n", ""},
        LintCase{"OrderElementAtLineStartIsClean", "- q >\n  -^ a\n-^ b\n", ""},

        // A cooldown that is not a number as a whole.
        LintCase{"CooldownWithComma", "- [2,5] q >\n  - a\n",
                 line(1, 3, "the cooldown '2,5' is read as 2")},
        LintCase{"CooldownWithUnit", "- [3 days] q >\n  - a\n",
                 line(1, 3, "the cooldown '3 days' is read as 3")},
        LintCase{"CooldownShortestForm", "- [1.50x] q >\n  - a\n",
                 line(1, 3, "the cooldown '1.50x' is read as 1.5")},
        LintCase{"DecimalPointIsClean", "- [2.5] q >\n  - a\n", ""},
        LintCase{"BlanksAroundNumberAreClean", "- [ 2 ] q >\n  - a\n", ""},
        LintCase{"EscapedPointIsClean", "- [2\\.5] q >\n  - a\n", ""},

        // A question the reader leaves out.
        LintCase{"QuestionWithoutAnswers", "- q1 >\n- q2 >\n  - a\n", line(1, 1, noAnswers)},
        LintCase{"QuestionWithAnswersIsClean", "- q1 >\n  - a\n- q2 >\n  - b\n", ""},

        // Group elements before the first heading.
        LintCase{"ElementBeforeHeading", "- Sort >\n  - loose  end\n  - A:\n    - x\n",
                 line(2, 3, "'loose end' comes before the first group heading and is left out")},
        LintCase{"OrderElementBeforeHeading", "- Sort >\n  -^ first\n  - A:\n    - x\n",
                 line(2, 3, "'first' comes before the first group heading and is left out")},
        LintCase{"HeadingFirstIsClean", "- Sort >\n  - A:\n    - x\n  - B:\n    - y\n", ""},

        // A heading after the first group that lost its ':'.
        LintCase{"HeadingWithoutColon", "- Sort >\n  - A:\n    - x\n  - B\n    - y\n    - z\n",
                 line(4, 3, missingColon("B", "A"))},
        LintCase{"HeadingWithoutColonBeforeAnother",
                 "- Sort >\n\t- Mammals:\n\t\t- cat\n\t- Fish and frogs\n\t\t- trout\n"
                 "\t- Birds:\n\t\t- owl\n",
                 line(4, 2, missingColon("Fish and frogs", "Mammals"))},
        LintCase{"LastElementAtHeadingsColumnIsClean", "- Sort >\n  - A:\n    - x\n  - y\n", ""},
        LintCase{"ElementAtHeadingsColumnThenSameColumnIsClean",
                 "- Sort >\n  - A:\n    - x\n  - y\n  - z\n", ""},
        LintCase{"ElementRightAfterHeadingIsClean", "- Sort >\n  - A:\n  - x\n    - y\n", ""},
        LintCase{"DeeperMembersAreClean", "- Sort >\n  - A:\n    - x\n    - y\n      - z\n", ""},
        LintCase{"UnindentedGroupsAreClean", "- Sort >\n- A:\n- x\n- B:\n- y\n", ""},
        LintCase{"NextQuestionAfterIsClean", "- Sort >\n  - A:\n    - x\n  - y\n- q >\n  - a\n",
                 ""},

        // Order elements among choices.
        LintCase{"OrderMixedWithPlus", "- q >\n  -^ a\n  + b\n", line(1, 1, mixed)},
        LintCase{"PlusMixedWithOrder", "- q >\n  + a\n  -^ b\n", line(1, 1, mixed)},
        LintCase{"OrderAloneIsClean", "- q >\n  -^ a\n  -^ b\n", ""},
        LintCase{"ChoicesAloneAreClean", "- q >\n  + a\n  - b\n", ""},

        // A first line that is no time of training.
        LintCase{"HeaderOfWords", "hello world\n- q >\n  - a\n", line(1, 1, notAHeader)},
        LintCase{"HeaderDayThatDoesNotExist", "31.02.2024\n- q >\n  - a\n", line(1, 1, notAHeader)},
        LintCase{"HeaderWithTrailingWords", "03.04.2024 18\\:30 or so\n- q >\n  - a\n",
                 line(1, 1, notAHeader)},
        LintCase{"HeaderHourOutOfRange", "03.04.2024 25\\:30\n- q >\n  - a\n",
                 line(1, 1, notAHeader)},
        LintCase{"DateAndTimeIsClean", "03.04.2024 18\\:30\n- q >\n  - a\n", ""},
        LintCase{"DateAloneIsClean", "03.04.2024\n- q >\n  - a\n", ""},
        LintCase{"LeapDayIsClean", "29.02.2024 07\\:05\n- q >\n  - a\n", ""},
        LintCase{"CarriageReturnLinesAreClean", "03.04.2024\r\n- q >\r\n  - a\r\n", ""},
        // The unescaped colon of a time is the error's to explain.
        LintCase{"UnescapedTimeColonLeftToTheError", "03.04.2024 18:30\n- q >\n  - a\n", ""},

        // Bytes that are not UTF-8: once, at the first.
        LintCase{"InvalidByte", "- q >\n  - caf\xE9 \xE9\n", line(2, 8, notUtf8)},
        LintCase{"InvalidByteAfterEscapes", "- q >\n  - a\\+b\xFF\n", line(2, 7, notUtf8)},
        LintCase{"TruncatedSequenceAtEnd", "- q >\n  - \xC3", line(2, 5, notUtf8)},
        LintCase{"OverlongForm", "- q >\n  - \xC0\xAF\n", line(2, 5, notUtf8)},
        LintCase{"OverlongThreeBytes", "- q >\n  - \xE0\x80\xA9\n", line(2, 5, notUtf8)},
        LintCase{"OverlongFourBytes", "- q >\n  - \xF0\x80\x80\xA9\n", line(2, 5, notUtf8)},
        LintCase{"ShortestThreeBytesAreClean", "- q >\n  - \xE0\xA0\x80\n", ""},
        LintCase{"Surrogate", "- q >\n  - \xED\xA0\x80\n", line(2, 5, notUtf8)},
        LintCase{"MultiByteTextIsClean",
                 "\xEF\xBB\xBF- Caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 >\n  - \xE4\xB8\xAD\n",
                 ""},

        // Broken texts get the warnings of what can be read.
        LintCase{"WarningsBeforeAnError", "- [2,5] q >\n  - a\n- r >\n",
                 line(1, 3,
                      "the cooldown "
                      "'2,5' is read as 2")},
        LintCase{"SignAtTheErrorToo", "- What is 3 + 4? >\n  - 7\n", line(1, 13, plusAfterText)},
        LintCase{"EmptyQuestionBeforeAnError", "- q1 >\n  - a\n- q2 >\n- q3 >\n  - b:c\n",
                 line(3, 1, noAnswers)},
        // Cut short by the lexer's failure, "- q2 >" would read as an answer of q1.
        LintCase{"QuestionCutShortIsSilent", "- q1 >\n  - a\n- q2 > ]\n", ""},
        LintCase{"InOrderOfPosition", "hello\n- q >\n  -^ a\n  + b\n- [1x] r >\n  - c\n",
                 line(1, 1, notAHeader) + line(2, 1, mixed) +
                     line(5, 3, "the cooldown '1x' is read as 1")},
        LintCase{"BlankTextIsClean", " \n\t\n", ""}, LintCase{"EmptyTextIsClean", "", ""}),
    CaseName());

// Each warning names the bytes it is about, for an editor to mark: the marker,
// the "[", the whole header, the offending byte; offsets in the text as given.
TEST(LintRanges, CoverTheBytesWarnedAbout) {
    struct RangeCase {
        std::string text;
        std::string_view covered;
    };
    // Offsets count bytes that columns leave out, such as the '\r' of a line end and the backslash
    // of an escape. The header's range stops before its trailing blank.
    const RangeCase cases[] = {
        {"- q >\r\n  - well-known\r\n", "-"},
        {"- [2,5] q >\n  - a\n", "["},
        {"hello world \n- q >\n  - a\n", "hello world"},
        {"- q >\n  - a\\+b\xFF\n", "\xFF"},
    };
    for (const RangeCase& c : cases) {
        std::vector<LintWarning> warnings = lintQuestions(c.text);
        // The checks below index the first warning, so the test has to stop here if there is none.
        ASSERT_EQ(warnings.size(), 1u) << c.text;
        EXPECT_EQ(
            std::string_view(c.text).substr(warnings[0].begin, warnings[0].end - warnings[0].begin),
            c.covered)
            << c.text;
    }
    // The second dash of "well-known", past the first line's "\r\n".
    EXPECT_EQ(lintQuestions("- q >\r\n  - well-known\r\n")[0].begin, 15u);
}

// The texts the project ships, and those its tests read as clean examples.
std::vector<fs::path> questionFiles(const fs::path& folder) {
    std::vector<fs::path> files;
    // Looks at the folder itself, not into subfolders. The entries come in no set order, which
    // does not matter as each file is checked on its own; a folder that does not exist throws and
    // so fails the test.
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() == ".krel") {
            files.push_back(entry.path());
        }
    }
    return files;
}

std::string readText(const fs::path& path) {
    // Binary mode keeps the bytes as stored, so that line ends reach the linter unchanged.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(LintShippedFiles, MemorybaseAndExamplesGetNoWarning) {
    std::vector<fs::path> files = questionFiles(VANTLE_MEMORYBASE);
    std::vector<fs::path> examples = questionFiles(KREL_EXAMPLES);
    files.insert(files.end(), examples.begin(), examples.end());
    // Guards against a wrong or emptied folder: with no files the loop below would pass without
    // checking anything.
    ASSERT_GE(files.size(), 6u);
    for (const fs::path& file : files) {
        EXPECT_EQ(warningsOf(readText(file)), "") << file;
    }
}

// A text written by the writer reads back as written: it gets no warning.
TEST(LintShippedFiles, WrittenQuestionsGetNoWarning) {
    // Reads each example, writes its questions out again and lints that output. A warning here
    // would mean that the writer produces something the linter takes for a slip, such as a '+' in
    // a text without its backslash.
    for (const fs::path& file : questionFiles(KREL_EXAMPLES)) {
        Transpiled read(readText(file));
        ASSERT_TRUE(read.ok()) << file;
        EXPECT_EQ(warningsOf(outputKrel(read.questions())), "") << file;
    }
}

// Every failure the transpiler gives, made by a text; each needs its hint.
struct FailureCase {
    const char* name;
    std::string text;
    // The complete message, with the prefix of the stage that failed: "Lexical analysis error: "
    // or "Parsing error: ".
    std::string error;
};

void PrintTo(const FailureCase& c, std::ostream* os) {
    printCase(c.name, c.text, os);
}

class ErrorHints : public testing::TestWithParam<FailureCase> {};

TEST_P(ErrorHints, EveryFailureHasAHint) {
    Transpiled read(GetParam().text);
    // The text must first fail with exactly the message in the table, so that the hint is asked
    // for a message the transpiler really gives. A reworded error shows up here and not as a
    // missing hint.
    ASSERT_EQ(read.result.error, GetParam().error);
    EXPECT_NE(errorHint(read.result.error), "");
}

// The texts fit on one line because markers, not line breaks, separate the elements. In "- q > -
// a: b" the bare colon makes 'a' a heading, and the text 'b' right after it forms the pair that
// the grammar refuses.
INSTANTIATE_TEST_SUITE_P(
    Failures, ErrorHints,
    testing::Values(
        FailureCase{"UnopenedCooldown", "- q > - a]",
                    "Lexical analysis error: Cannot end identifier if it is not started"},
        FailureCase{"OrderModifierOnQuestion", "-^ q > - a",
                    "Parsing error: cannot have order modifier ('^') in the question definition"},
        FailureCase{"CooldownNotANumber", "- [x] q > - a", "Parsing error: error parsing cooldown"},
        FailureCase{"MissingQuestionEnd", "- q + a",
                    "Parsing error: expected '>' after the "
                    "question text"},
        FailureCase{"CooldownOnElement", "- q > - [2] a - b",
                    "Parsing error: Invalid identifier placement"},
        FailureCase{"OrderAfterHeading", "- q > - A: - x -^ y",
                    "Parsing error: question with groups cannot be ordered ('-^' and ':')"},
        FailureCase{"OrderHeading", "- q > -^ A: - x",
                    "Parsing error: cannot have groups in order question('-^' and ':')"},
        FailureCase{"PlusHeading", "- q > + A: - x",
                    "Parsing error: group questions can only be used with dashes ('-')"},
        FailureCase{"NoDashAtStart", "+ q > - a", "Parsing error: Unexpected token encountered"},
        FailureCase{"UnescapedColon", "- q > - a: b",
                    "Parsing error: Invalid token sequence: Match group end cannot precede Text "
                    "fragment"}),
    CaseName());

// Every pair of kinds the grammar refuses, unknown kinds among them, has a hint.
TEST(ErrorHints, EveryRefusedPairHasAHint) {
    int refused = 0;
    // The <= goes one past the last kind, so that a value naming no kind takes part on either side
    // as well.
    for (int earlier = 0; earlier <= int(tokenTypeCount); ++earlier) {
        for (int next = 0; next <= int(tokenTypeCount); ++next) {
            Result<NoneType> checked = ValidateGrammar(
                {Token{TokenType(earlier), "", 1, 1}, Token{TokenType(next), "", 1, 2}});
            if (checked.error.empty()) {
                continue;
            }
            ++refused;
            // The prefix is added so that the hint is looked up by the message in the form the
            // transpiler reports it.
            EXPECT_NE(errorHint("Parsing error: " + checked.error), "") << checked.error;
        }
    }
    // If the grammar refused no pair, the loop would have checked no hint and the test would still
    // pass.
    EXPECT_GT(refused, 0);
}

TEST(ErrorHints, TheCommonSlipsHaveTheirOwnHints) {
    EXPECT_EQ(errorHint("Parsing error: Invalid token sequence: Match group end cannot precede "
                        "Text fragment"),
              "a ':' ends a group heading; to write a colon in text, put a backslash before it: "
              "'\\:'");
    // A heading at the end of the file is another slip than a colon inside a text, so it must not
    // get the advice about the backslash.
    EXPECT_NE(errorHint("Invalid token sequence: Match group end cannot precede End of file"),
              errorHint("Invalid token sequence: Match group end cannot precede Text fragment"));
    // The hint is the same with and without the prefix of the stage.
    EXPECT_EQ(errorHint("expected '>' after the question text"),
              errorHint("Parsing error: expected '>' after the question text"));
    // Only a text of more than 4 GiB would draw this error, so its message is given directly
    // instead of through the Failures table.
    EXPECT_NE(errorHint("Lexical analysis error: the text is larger than 4 GiB"), "");
    EXPECT_EQ(errorHint("no such message"), "");
    // A pair message cut off before its second kind must give no hint, rather than the hint of
    // some pair that begins alike.
    EXPECT_EQ(errorHint("Invalid token sequence: Match group end cannot precede"), "");
}

} // namespace
