/*
 * Transpiles small Krel texts and checks what comes back: the error and its position, the
 * questions with their kind, cooldown and row, the time in the header, and the printed dump. Most
 * checks are tables of inputs run through a parameterized test, where Transpiled holds the result
 * and transpiledWithDumps repeats the run to show that dumping changes nothing. Some tests call
 * tokenizeKrel, ValidateGrammar and parseQuestions directly; they turn the shared debug flag off
 * first where they parse, and free the questions they are given. The last tests compare
 * cleanContent and foldLines with fixed answers and with regular expressions.
 */
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config.h"
#include "stringUtils.h"
#include "testSupport.h"

namespace {

// One text that must fail. The error is the complete message, with the prefix of the stage that
// failed. Rows and columns count from 1, and a tab is one column: in "\t+ b >" the ">" is at
// column 6.
struct FailureCase {
    const char* name;
    std::string input;
    std::string error;
    int32_t row;
    int32_t column;
};

// GoogleTest finds this overload by argument-dependent lookup and uses it to show the parameter of
// a failed case. Without it the struct would appear as raw bytes.
void PrintTo(const FailureCase& c, std::ostream* os) {
    printCase(c.name, c.input, os);
}

class Failing : public testing::TestWithParam<FailureCase> {};

TEST_P(Failing, ReportsTheFirstErrorWhereItWasFound) {
    const FailureCase& c = GetParam();
    Transpiled transpiled(c.input);
    EXPECT_EQ(transpiled.result.error, c.error);
    EXPECT_EQ(transpiled.result.row, c.row);
    EXPECT_EQ(transpiled.result.column, c.column);
    // A failure hands back no questions, even when some were already complete: in "- q > - a\n-^ r
    // > - b" the first question is sound and is still not returned.
    EXPECT_TRUE(transpiled.questions().empty());
    // A header read before the failure must not show either. "h > - a" begins with the header "h"
    // and has to give 0, while a header alone, such as "x", gives a negative time.
    EXPECT_EQ(transpiled.result.value.lastTrainedAt, 0);

    // The dumping run has to fail with the same message at the same place.
    auto dumped = transpiledWithDumps(c.input);
    EXPECT_EQ(dumped->result.error, c.error);
    EXPECT_EQ(dumped->result.row, c.row);
    EXPECT_EQ(dumped->result.column, c.column);
}

// For a pair of tokens that may not meet, the position is that of the first: "- [] q > - a" is
// refused at the "[" in column 3, not at the "]" in column 4. Mistakes in an element are placed at
// the marker that opens it, so "- q > - [2] a" gives column 7, the second "-", and not the "[" in
// column 9. A missing ">" is placed at the token found instead of it.
const FailureCase failureCases[] = {
    {"UnopenedCooldownEnd", "- a]",
     "Lexical analysis error: Cannot end identifier if it is not started", 1, 4},
    // The grammar reports the earlier token of the pair.
    {"EndsWithQuestionEnd", "- q >",
     "Parsing error: Invalid token sequence: Question end symbol cannot precede End of file", 1, 5},
    {"EmptyCooldown", "- [] q > - a",
     "Parsing error: Invalid token sequence: Start of cooldown cannot precede End of cooldown", 1,
     3},
    {"TextAfterGroupEnd", "a: b",
     "Parsing error: Invalid token sequence: Match group end cannot precede Text fragment", 1, 2},
    {"UnescapedColonInHeader", "03.04.2024 18:30\n- q > - a",
     "Parsing error: Invalid token sequence: Match group end cannot precede Text fragment", 1, 14},
    {"OrderModifierBeforeCooldown", "-^[2] x",
     "Parsing error: Invalid token sequence: Order element modifier cannot precede Start of "
     "cooldown",
     1, 2},
    {"EndsWithCooldown", "- [2]",
     "Parsing error: Invalid token sequence: End of cooldown cannot precede End of file", 1, 5},
    {"EndsWithGroupHeading", "- q > - g:",
     "Parsing error: Invalid token sequence: Match group end cannot precede End of file", 1, 10},
    {"OrderModifierAfterPlus", "- q > +^ a",
     "Parsing error: Invalid token sequence: Plus element start cannot precede Order element "
     "modifier",
     1, 7},
    {"DashAfterCooldown", "- [1]- q > - a",
     "Parsing error: Invalid token sequence: End of cooldown cannot precede Dash element start", 1,
     5},
    {"LaterLine", "- q >\n\t- a\n\t+ b >",
     "Parsing error: Invalid token sequence: Question end symbol cannot precede End of file", 3, 6},
    {"OrderModifierInQuestion", "-^ q > - a",
     "Parsing error: cannot have order modifier ('^') in the question definition", 1, 2},
    // An order-marked question line ends the elements before it, as any
    // question line does, and then fails as a question.
    {"OrderModifierInALaterQuestion", "- q > - a\n-^ r > - b",
     "Parsing error: cannot have order modifier ('^') in the question definition", 2, 2},
    {"UnreadableCooldown", "- [x] q > - a", "Parsing error: error parsing cooldown", 1, 3},
    // Reported at its "[", not at the text after it.
    {"UnreadableCooldownAfterBlanks", "- [  x] q > - a", "Parsing error: error parsing cooldown", 1,
     3},
    {"CooldownOutOfRange", "- [1e999] q > - a", "Parsing error: error parsing cooldown", 1, 3},
    {"CooldownOnAnElement", "- q > - [2] a", "Parsing error: Invalid identifier placement", 1, 7},
    {"OrderAfterGroupHeading", "- q > - g: -^ a",
     "Parsing error: question with groups cannot be ordered ('-^' and ':')", 1, 12},
    {"OrderedGroupHeading", "- q > -^ g: - a",
     "Parsing error: cannot have groups in order question('-^' and ':')", 1, 7},
    {"GroupHeadingWithPlus", "- q > + g: - a",
     "Parsing error: group questions can only be used with dashes ('-')", 1, 7},
    {"QuestionStartsWithPlus", "+ a", "Parsing error: Unexpected token encountered", 1, 1},
    {"QuestionStartsWithModifier", "^a", "Parsing error: Unexpected token encountered", 1, 1},
    {"QuestionStartsWithGroupEnd", "h\n: - a", "Parsing error: Unexpected token encountered", 2, 1},
    {"QuestionEndAfterHeader", "h > - a", "Parsing error: Unexpected token encountered", 1, 3},
    {"QuestionEndMissing", "- q - a", "Parsing error: expected '>' after the question text", 1, 5},
    // Lexical failures come before grammar failures, and those before the
    // parser's, wherever they stand.
    {"GrammarAfterParserFailure", "- q - a\n- r >",
     "Parsing error: Invalid token sequence: Question end symbol cannot precede End of file", 2, 5},
    {"LexicalAfterGrammarFailure", "- [] q > - a ]",
     "Lexical analysis error: Cannot end identifier if it is not started", 1, 14},
    {"LexicalAfterParserFailure", "+ a\n]",
     "Lexical analysis error: Cannot end identifier if it is not started", 2, 1},
    {"QuestionEndMissingAfterCooldown", "- [1] q\n\t+ a",
     "Parsing error: expected '>' after the question text", 2, 2},
};

// GoogleTest requires the names that CaseName() supplies to be unique within the suite and made of
// letters, digits and underscores, so a new row needs a name of its own.
INSTANTIATE_TEST_SUITE_P(Parser, Failing, testing::ValuesIn(failureCases), CaseName());

// One text and the questions it must give, each in the notation of describeAll: kind, cooldown,
// quoted text, then the choices with their marks, or the groups with their elements in brackets.
struct KindCase {
    const char* name;
    std::string input;
    std::vector<std::string> questions;
};

void PrintTo(const KindCase& c, std::ostream* os) {
    printCase(c.name, c.input, os);
}

class Reading : public testing::TestWithParam<KindCase> {};

TEST_P(Reading, BuildsTheQuestions) {
    Transpiled transpiled(GetParam().input);
    // Stops here on an error, whose message says more than the mismatched questions that would
    // follow.
    ASSERT_EQ(transpiled.result.error, "");
    // A successful transpile reports -1 for both. parseQuestions called directly leaves 0 instead,
    // as PublicEntryPointsAgreeWithTranspile checks.
    EXPECT_EQ(transpiled.result.row, -1);
    EXPECT_EQ(transpiled.result.column, -1);
    EXPECT_EQ(describeAll(transpiled.questions()), GetParam().questions);
    EXPECT_EQ(describeAll(transpiledWithDumps(GetParam().input)->questions()),
              GetParam().questions);
}

// In PlusOverOrder the one "+" makes the question MultiChoice, and the "^" on "a" is lost, leaving
// a plain "-". After a group heading, elements join the group whatever their mark, so "+ b" lands
// in g. In the shifted reading, tokens are taken in pairs whose second member becomes the text: "+
// a > - b > - c" splits into (+ a) (> -) (b >) (- c), and a pair not opened by "-" counts as a "+"
// choice. A cooldown may be "inf", but a number too large to represent, such as 1e999, is an
// error.
const KindCase kindCases[] = {
    {"Regular", "- q > - a - b", {"Regular 0 \"q\": -\"a\" -\"b\""}},
    {"MultiChoice", "- q > + a - b", {"MultiChoice 0 \"q\": +\"a\" -\"b\""}},
    {"Order", "- q > -^ a -^ b", {"Order 0 \"q\": -\"a\" -\"b\""}},
    {"Groups", "- q > - g: - a - b - h: - c", {"Group 0 \"q\": g[a,b] h[c]"}},
    // Precedence: groups over plus over order over regular.
    {"PlusOverOrder", "- q > -^ a + b - c", {"MultiChoice 0 \"q\": -\"a\" +\"b\" -\"c\""}},
    {"GroupsDropWhatPrecedesTheFirstHeading",
     "- q > + x -^ y - g: - a + b",
     {"Group 0 \"q\": g[a,b]"}},
    {"EmptyGroup", "- q > - g: - h: - a", {"Group 0 \"q\": g[] h[a]"}},
    {"QuestionWithoutElementsVanishes", "- q >\n- r > - a", {"Regular 0 \"r\": -\"a\""}},
    {"ColonEndsAQuestionLine", "- q: - a", {"Regular 0 \"q\": -\"a\""}},
    {"Cooldown", "- [1.50] q > - a", {"Regular 1.5 \"q\": -\"a\""}},
    {"CooldownTextAfterTheNumber", "- [2x] q > - a", {"Regular 2 \"q\": -\"a\""}},
    {"NegativeCooldown", "- [\\-1] q > - a", {"Regular -1 \"q\": -\"a\""}},
    {"HexadecimalCooldown", "- [0x10] q > - a", {"Regular 16 \"q\": -\"a\""}},
    {"InfiniteCooldown", "- [inf] q > - a", {"Regular inf \"q\": -\"a\""}},
    {"Sequence",
     "- a > - b\n- [3] c > + d - e\n- f > -^ g",
     {"Regular 0 \"a\": -\"b\"", "MultiChoice 3 \"c\": +\"d\" -\"e\"", "Order 0 \"f\": -\"g\""}},
    // Texts are cleaned, but a group question's own text is kept as written.
    {"TextsCleaned", "- a\n b\tc  d > - e\n\tf\t\tg", {"Regular 0 \"a b c d\": -\"e f g\""}},
    {"GroupQuestionTextKept",
     "- a\n b\t\tc > - g \n h: - e\n  f",
     {"Group 0 \"a\n b\t\tc\": g h[e f]"}},
    // A "+" element's ">" shifts the reading: markers become texts.
    {"ShiftedReading",
     "- q > + a > - b > - c",
     {"MultiChoice 0 \"q\": +\"a\" +\"-\" +\">\" -\"c\""}},
    // An element that would take its text from the end of the file is not
    // made: without a text it could never be written back.
    {"ShiftedReadingToTheEnd", "- q > + a > - b", {"MultiChoice 0 \"q\": +\"a\" +\"-\""}},
};

INSTANTIATE_TEST_SUITE_P(Parser, Reading, testing::ValuesIn(kindCases), CaseName());

// NaN is unequal to everything, itself included, so the value has to be tested with std::isnan; an
// equality check would fail even on the right result.
TEST(Parser, NotANumberCooldown) {
    Transpiled transpiled("- [nan] q > - a");
    // Must stop the test if it fails, because the next line reads element 0.
    ASSERT_EQ(transpiled.questions().size(), 1u);
    EXPECT_TRUE(std::isnan(transpiled.questions()[0]->Cooldown));
}

struct RowCase {
    const char* name;
    std::string input;
    std::vector<int32_t> rows; // of each question read, in order
};

void PrintTo(const RowCase& c, std::ostream* os) {
    printCase(c.name, c.input, os);
}

// Reads through the pointers without taking them over. Whoever holds the questions still has to
// free them, and not before this has returned.
std::vector<int32_t> rowsOf(const std::vector<Question*>& questions) {
    std::vector<int32_t> rows;
    for (const Question* question : questions) {
        rows.push_back(question->Row);
    }
    return rows;
}

class Rows : public testing::TestWithParam<RowCase> {};

// Each question knows the row of its "-", through either entry point, so
// that an editor can open its file there.
TEST_P(Rows, NameTheLineOfEachQuestion) {
    const RowCase& c = GetParam();
    Transpiled transpiled(c.input);
    ASSERT_EQ(transpiled.result.error, "");
    EXPECT_EQ(rowsOf(transpiled.questions()), c.rows);

    // The flag is shared by the whole program, so the test sets it instead of relying on what ran
    // before.
    debug = false;
    // The tokens are used without looking at the lexer's error, because the transpile above has
    // already shown that this input has none.
    Result<ParseInfo> parsed = parseQuestions(tokenizeKrel(c.input).value);
    ASSERT_EQ(parsed.error, "");
    EXPECT_EQ(rowsOf(parsed.value.questions), c.rows);
    // parseQuestions hands over raw pointers, so they are freed here, after their last use.
    deleteQuestions(parsed.value);
}

// Rows count from 1 at the top of the file, so a header line and blank lines count too, and "\r\n"
// is one line end. In CooldownAndCarriageReturns, "a" is on row 1, its element on 2, the blank
// line is 3 and "b" is on 4. A question without elements is dropped together with its row, which
// leaves just {2} for the "kept" question. Two questions on one line share its row.
const RowCase rowCases[] = {
    {"OnePerLine", "- a >\n\t- x\n- b >\n\t- y\n", {1, 3}},
    {"AfterTheHeader", "03.04.2024 18\\:30\n- a >\n\t- x\n", {2}},
    {"CooldownAndCarriageReturns", "- [1.5] a >\r\n\t- x\r\n\r\n- b >\r\n\t+ y\r\n", {1, 4}},
    {"WithoutElementsNoQuestion", "- empty >\n- kept >\n\t- x\n", {2}},
    {"SeveralOnALine", "- a > - x - b > - y", {1, 1}},
    {"GroupsAndOrder", "- sort >\n\t- G:\n\t\t- e\n- order >\n\t-^ 1\n\t-^ 2\n", {1, 4}},
};

INSTANTIATE_TEST_SUITE_P(Parser, Rows, testing::ValuesIn(rowCases), CaseName());

// A header and the time it must give, in seconds since 1970. Zero means that there was no header;
// one that holds no date gives a negative time instead.
struct HeaderCase {
    const char* name;
    std::string input;
    time_t lastTrainedAt;
};

void PrintTo(const HeaderCase& c, std::ostream* os) {
    printCase(c.name, c.input, os);
}

class Header : public testing::TestWithParam<HeaderCase> {};

// The tests run with TZ=UTC.
TEST_P(Header, GivesTheLastTrainedTime) {
    Transpiled transpiled(GetParam().input);
    ASSERT_EQ(transpiled.result.error, "");
    EXPECT_EQ(transpiled.result.value.lastTrainedAt, GetParam().lastTrainedAt);
}

// The header is local standard time: in a zone that keeps summer time, a
// summer date is still read as standard time (UTC+1 here, not UTC+2 nor UTC).
TEST(Parser, HeaderIsLocalStandardTime) {
    // In this notation the offset is what must be added to local time to get UTC, so "CET-1" is
    // one hour ahead of UTC. Summer time runs from the last Sunday of March to the last Sunday of
    // October, which puts 3 April 2024 inside it.
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    // Makes the C library take up the changed TZ. Setting the variable alone is not enough for
    // every time function.
    tzset();
    Transpiled transpiled("03.04.2024 18\\:30\n- q > - a");
    // The zone belongs to the whole process, and the Header cases count on UTC, so it is put back
    // as soon as the text has been read.
    setenv("TZ", "UTC", 1);
    tzset();
    // 18:30 at UTC+1 is 17:30 UTC, one hour less than the value DateAndTime expects for the same
    // header. Reading it as summer time would take off 7200 seconds.
    EXPECT_EQ(transpiled.result.value.lastTrainedAt, 1712169000 - 3600);
}

// The day comes first, then the month. The first two values differ by 66600 seconds, which is 18
// hours and 30 minutes. Without a date the result is midnight at the start of 31 December 1899,
// which is what day 0 of January 1900 amounts to; "03.04" fills in day and month and gives 3 April
// 1900, 93 days later.
const HeaderCase headerCases[] = {
    {"DateAndTime", "03.04.2024 18\\:30\n- q > - a", 1712169000},
    {"DateAlone", "03.04.2024\n- q > - a", 1712102400},
    // Unfilled fields stay zero: day 0 of January 1900.
    {"NoDate", "last week\n- q > - a", -2209075200},
    {"HalfADate", "03.04\n- q > - a", -2201040000},
    {"HeaderAlone", "x", -2209075200},
    {"None", "- q > - a", 0},
    {"BlankFile", " \n\t ", 0},
};

INSTANTIATE_TEST_SUITE_P(Parser, Header, testing::ValuesIn(headerCases), CaseName());

TEST(Parser, DumpListsTheQuestions) {
    // A text fragment is placed right after the token before it, blanks included: the "]" is at
    // 2:7, so "q" is listed at 2:8 although the letter stands at 2:9. A cooldown carries the
    // position of its "[". The group "h" has no elements and is still printed, as "h: ; ". The
    // measured time differs from run to run, so it is compared as "#".
    EXPECT_EQ(printedBy("x\n- [2.5] q > + a\n\t- b\n- r > - g: - c - d - h:\n- s > -^ e -^ f"),
              "SECTION: Lexer output:\n"
              "Token count: 34\n"
              "text fragment: \"x\" (1:1)\n"
              "dash element start: \"-\" (2:1)\n"
              "start of cooldown: \"[\" (2:3)\n"
              "cooldown: \"2.5\" (2:3)\n"
              "end of cooldown: \"]\" (2:7)\n"
              "text fragment: \"q\" (2:8)\n"
              "question end symbol: \">\" (2:11)\n"
              "plus element start: \"+\" (2:13)\n"
              "text fragment: \"a\" (2:14)\n"
              "dash element start: \"-\" (3:2)\n"
              "text fragment: \"b\" (3:3)\n"
              "dash element start: \"-\" (4:1)\n"
              "text fragment: \"r\" (4:2)\n"
              "question end symbol: \">\" (4:5)\n"
              "dash element start: \"-\" (4:7)\n"
              "text fragment: \"g\" (4:8)\n"
              "match group end: \":\" (4:10)\n"
              "dash element start: \"-\" (4:12)\n"
              "text fragment: \"c\" (4:13)\n"
              "dash element start: \"-\" (4:16)\n"
              "text fragment: \"d\" (4:17)\n"
              "dash element start: \"-\" (4:20)\n"
              "text fragment: \"h\" (4:21)\n"
              "match group end: \":\" (4:23)\n"
              "dash element start: \"-\" (5:1)\n"
              "text fragment: \"s\" (5:2)\n"
              "question end symbol: \">\" (5:5)\n"
              "dash element start: \"-\" (5:7)\n"
              "order element modifier: \"^\" (5:8)\n"
              "text fragment: \"e\" (5:9)\n"
              "dash element start: \"-\" (5:12)\n"
              "order element modifier: \"^\" (5:13)\n"
              "text fragment: \"f\" (5:14)\n"
              "end of file: \"\" (5:16)\n"
              "SECTION END: Lexer output\n"
              "SECTION: Parser output:\n"
              "<Multiple element>\nsection:\nid:2.5\nq\n+ a; - b; \n"
              "<GroupQuestion>\nsection:\nid:0\nr\ng: c, d, ; h: ; \n"
              "<Multiple element>\nsection:\nid:0\ns\n^ e; ^ f; \n"
              "File terminated: EndOfFile\n"
              "SECTION END: Parser output:\n"
              "Transpilation time: # ms\n");
}

// A parse failure leaves the dump unfinished after the questions built so far.
TEST(Parser, DumpStopsAtAFailure) {
    // The lexer's section is complete because the whole text is split into tokens before parsing
    // starts. The parser's section has the first question but neither the "File terminated" line
    // nor its closing line, and the transpilation time is absent as well.
    EXPECT_EQ(printedBy("- q > - a\n- r > + g: - b"),
              "SECTION: Lexer output:\n"
              "Token count: 14\n"
              "dash element start: \"-\" (1:1)\n"
              "text fragment: \"q\" (1:2)\n"
              "question end symbol: \">\" (1:5)\n"
              "dash element start: \"-\" (1:7)\n"
              "text fragment: \"a\" (1:8)\n"
              "dash element start: \"-\" (2:1)\n"
              "text fragment: \"r\" (2:2)\n"
              "question end symbol: \">\" (2:5)\n"
              "plus element start: \"+\" (2:7)\n"
              "text fragment: \"g\" (2:8)\n"
              "match group end: \":\" (2:10)\n"
              "dash element start: \"-\" (2:12)\n"
              "text fragment: \"b\" (2:13)\n"
              "end of file: \"\" (2:15)\n"
              "SECTION END: Lexer output\n"
              "SECTION: Parser output:\n"
              "<Multiple element>\nsection:\nid:0\nq\n- a; \n");
}

TEST(Question, ToStringMarksOrderChoicesAlike) {
    MultiElementQuestion question;
    question.Cooldown = 0.1;
    question.QuestionText = "q";
    // The two choices carry different flags, and only the type changes between the checks. Order
    // must therefore print "^" for true and false alike, while MultiChoice turns the flags into
    // "+" and "-".
    question.type = Order;
    question.Choices = {{"a", true}, {"b", false}};
    EXPECT_EQ(question.ToString(), "<Multiple element>\nsection:\nid:0.1\nq\n^ a; ^ b; ");
    question.type = MultiChoice;
    EXPECT_EQ(question.ToString(), "<Multiple element>\nsection:\nid:0.1\nq\n+ a; - b; ");
}

TEST(Parser, PublicEntryPointsAgreeWithTranspile) {
    debug = false;
    Result<std::vector<Token>> lexed = tokenizeKrel("- q > + a");
    ASSERT_EQ(lexed.error, "");
    EXPECT_EQ(ValidateGrammar(lexed.value).error, "");
    // parseQuestions does not depend on ValidateGrammar having been called: it takes the token
    // list alone and starts from there.
    Result<ParseInfo> parsed = parseQuestions(lexed.value);
    EXPECT_EQ(parsed.error, "");
    // Called directly, a successful parse leaves row and column at 0, where a transpile reports
    // -1.
    EXPECT_EQ(parsed.row, 0);
    EXPECT_EQ(parsed.column, 0);
    EXPECT_EQ(describeAll(parsed.value.questions),
              std::vector<std::string>{"MultiChoice 0 \"q\": +\"a\""});
    deleteQuestions(parsed.value);

    // The message comes without the "Parsing error: " prefix that a transpile of the same text
    // shows in the case EndsWithQuestionEnd; the position is the same.
    Result<NoneType> grammar = ValidateGrammar(tokenizeKrel("- q >").value);
    EXPECT_EQ(grammar.error,
              "Invalid token sequence: Question end symbol cannot precede End of file");
    EXPECT_EQ(grammar.row, 1);
    EXPECT_EQ(grammar.column, 5);

    // A list with no tokens, not even an end of file, is no error and gives no questions.
    Result<ParseInfo> empty = parseQuestions({});
    EXPECT_EQ(empty.error, "");
    EXPECT_EQ(empty.row, 0);
    EXPECT_EQ(empty.column, 0);
    EXPECT_TRUE(empty.value.questions.empty());
}

// The grammar automaton, pair by pair: which kinds may follow each kind. The
// lexer never makes some of these pairs, but ValidateGrammar takes any list.
TEST(Grammar, EveryPairOfKinds) {
    // The position in this list is the numeric value of the first token's kind, so the rows must
    // keep the order of TokenType, and a new kind needs its row at the matching place. The last
    // row stands for a value one past EndOfFile, which nothing may follow.
    const std::vector<std::vector<TokenType>> successors = {
        {QuestionEnd, ElementDashStart, ElementPlusStart, MatchGroupEnd, EndOfFile}, // TextFragment
        {ElementDashStart, ElementPlusStart},                                        // QuestionEnd
        {ElementDashStart},                                  // MatchGroupEnd
        {CooldownStart, TextFragment, ElementOrderModifier}, // ElementDashStart
        {TextFragment},                                      // ElementPlusStart
        {TextFragment},                                      // ElementOrderModifier
        {CooldownEnd},                                       // Cooldown
        {Cooldown},                                          // CooldownStart
        {TextFragment},                                      // CooldownEnd
        {TextFragment, ElementDashStart, EndOfFile},         // StartOfFile
        {},                                                  // EndOfFile
        {},                                                  // a kind the lexer does not know
    };
    for (size_t first = 0; first < successors.size(); ++first) {
        // The second token runs through the known kinds only, so the unknown one is tried just as
        // the first of a pair. No row lists StartOfFile, hence it is refused after every kind.
        for (int32_t next = TextFragment; next <= EndOfFile; ++next) {
            const std::vector<TokenType>& allowed = successors[first];
            bool mayFollow = std::find(allowed.begin(), allowed.end(), next) != allowed.end();
            // The two tokens differ in column, 3 and 4, so that the check below can tell which of
            // them was reported.
            std::vector<Token> pair = {{TokenType(first), "", 2, 3}, {TokenType(next), "", 2, 4}};
            Result<NoneType> checked = ValidateGrammar(pair);
            EXPECT_EQ(checked.error.empty(), mayFollow) << first << " then " << next;
            // An allowed pair has no position worth checking. For a refused one it must be that of
            // the earlier token.
            if (!mayFollow) {
                EXPECT_EQ(checked.row, 2);
                EXPECT_EQ(checked.column, 3);
            }
        }
    }
}

// A token list without its end-of-file token must not make the look-ahead
// read past the end.
TEST(Parser, TruncatedTokenListIsSafe) {
    debug = false;
    std::vector<Token> tokens = tokenizeKrel("- [1] q > - [2] a").value;
    // Takes off the end-of-file token. The list now stops at the text "a", just where a ">" would
    // have to stand to make "- [2] a" a new question.
    tokens.pop_back();
    Result<ParseInfo> parsed = parseQuestions(tokens);
    EXPECT_EQ(parsed.error, "Invalid identifier placement");
}

struct CleanCase {
    std::string input;
    std::string cleaned;
};

// Line feeds are dropped first, then each run of tabs becomes a space, then two or more
// white-space characters in a row become one space. So "a\nb" closes up to "ab", while "a \n b"
// first becomes "a  b" and then "a b". A single "\v", "\r" or "\f" is left as it is.
TEST(StringUtils, CleanContent) {
    const CleanCase cases[] = {
        {"plain text", "plain text"},
        {"a\nb", "ab"},
        {"a \n b", "a b"},
        {"a\tb", "a b"},
        {"a\t\t\tb", "a b"},
        {"a  \t \v\f\r b", "a b"},
        {"a\vb\rc\fd", "a\vb\rc\fd"},
        {"\v a", " a"},
        {"\r \r", " "},
        {"a\n\n\n", "a"},
        {" a ", " a "},
        // Runs of spaces fold also in texts long enough to be read eight bytes at a time.
        {"twelve  bytes", "twelve bytes"},
        {"abcdefgh        ijklmnop", "abcdefgh ijklmnop"},
        {"", ""},
    };
    for (const CleanCase& c : cases) {
        // PrintToString escapes the input, which makes tabs and carriage returns visible in a
        // failure message.
        EXPECT_EQ(cleanContent(c.input), c.cleaned) << testing::PrintToString(c.input);
    }
}

// cleanContent and the dump's folding give what the regular expressions that
// define them give, on every mix of white space, also across eight-byte words.
TEST(StringUtils, FoldingMatchesTheRegularExpressions) {
    const std::regex newLines("\\n+", std::regex::icase);
    const std::regex tabs("\\t+", std::regex::icase);
    // Asks for at least two characters, so a lone "\v" or "\r" is not replaced by a space.
    const std::regex runs("\\s\\s+", std::regex::icase);
    const std::regex lineFeed("\n");
    // The last two are not white space: a control character, and a byte beyond ASCII that is
    // negative where char is signed. The braces keep a terminating zero out of the array, so
    // sizeof gives just the characters listed.
    const char alphabet[] = {'a', ' ', '\t', '\n', '\v', '\f', '\r', '\x01', '\xc3'};
    // The fixed seed gives the same texts on every run, so a failure can be repeated.
    std::mt19937 random(7);
    for (int n = 0; n < 3000; ++n) {
        // Lengths go from 0 to 23, which covers the empty text and up to two whole eight-byte
        // words with a remainder of any size.
        std::string text(random() % 24, ' ');
        for (char& c : text) {
            c = alphabet[random() % sizeof alphabet];
        }
        // Line feeds have to go before runs are folded. In the other order "a\n\nb" would become
        // "a b" instead of "ab".
        std::string cleaned = std::regex_replace(text, newLines, "");
        cleaned = std::regex_replace(cleaned, tabs, " ");
        cleaned = std::regex_replace(cleaned, runs, " ");
        EXPECT_EQ(cleanContent(text), cleaned) << testing::PrintToString(text);
        // foldLines has no step for tabs, so a single tab stays: "a\tb" is unchanged here, while
        // cleanContent makes it "a b".
        std::string shown = std::regex_replace(std::regex_replace(text, lineFeed, ""), runs, " ");
        EXPECT_EQ(foldLines(text), shown) << testing::PrintToString(text);
    }
}

} // namespace
