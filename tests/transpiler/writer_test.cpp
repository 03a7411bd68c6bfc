#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "api.h"
#include "questionBuilders.h"
#include "testSupport.h"

namespace {

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    size_t begin = 0;
    for (size_t end; (end = text.find('\n', begin)) != std::string::npos; begin = end + 1) {
        lines.push_back(text.substr(begin, end - begin));
    }
    lines.push_back(text.substr(begin));
    return lines;
}

MultiElementQuestion* multiElement(double cooldown, std::string text, MultiElementType type,
                                   std::vector<Choice> choices) {
    auto* question = new MultiElementQuestion();
    question->Cooldown = cooldown;
    question->QuestionText = std::move(text);
    question->type = type;
    question->Choices = std::move(choices);
    return question;
}

GroupQuestion* groupQuestion(std::string text, std::vector<Group> groups) {
    auto* question = new GroupQuestion();
    question->QuestionText = std::move(text);
    question->Groups = std::move(groups);
    return question;
}

TEST(Writer, EighteenLineExample) {
    OwnedQuestions questions{{
        multiElement(2.5, "Put the planets in order, nearest to the Sun first", Order,
                     {{"Mercury", false}, {"Venus", false}, {"Earth", false}}),
        multiElement(0, "Which numbers are prime?", MultiChoice,
                     {{"2", true}, {"4", false}, {"5", true}}),
        groupQuestion("Sort: mammal or bird", {{"Mammals", {"dog", "cat"}}, {"Birds", {"crow"}}}),
    }};
    const std::vector<std::string> expected = {
        "- [2.50] Put the planets in order, nearest to the ",
        "   Sun first >",
        " \t-^ Mercury",
        " \t-^ Venus",
        " \t-^ Earth",
        " ",
        "-  Which numbers are prime? >",
        " \t+ 2",
        " \t- 4",
        " \t+ 5",
        " ",
        "-  Sort\\: mammal or bird >",
        " \t- Mammals:",
        " \t\t- dog",
        " \t\t- cat",
        " \t- Birds:",
        " \t\t- crow",
        " ",
        "", // the last line ends with a newline
    };
    EXPECT_EQ(linesOf(outputKrel(questions.list())), expected);
}

TEST(Writer, Lines) {
    EXPECT_EQ(outputKrel({}), "");

    OwnedQuestions regular{{multiElement(0, "q", Regular, {{"a", false}, {"b", false}})}};
    EXPECT_EQ(outputKrel(regular.list()), "-  q >\n \t- a\n \t- b\n \n");

    OwnedQuestions emptyGroup{{groupQuestion("q", {{"g", {}}, {"h", {"e"}}})}};
    EXPECT_EQ(outputKrel(emptyGroup.list()), "-  q >\n \t- g:\n \t- h:\n \t\t- e\n \n");

    // A NaN is not 0, so it is written.
    OwnedQuestions notANumber{{multiElement(NAN, "q", Regular, {{"a", false}})}};
    EXPECT_EQ(outputKrel(notANumber.list()), "- [nan] q >\n \t- a\n \n");

    OwnedQuestions rounded{{multiElement(1.005, "q", Regular, {{"a", false}})}};
    EXPECT_EQ(outputKrel(rounded.list()), "- [1.00] q >\n \t- a\n \n");

    // Only a cooldown of exactly 0 is left out, not one that rounds to it.
    OwnedQuestions tiny{{multiElement(0.004, "q", Regular, {{"a", false}})}};
    EXPECT_EQ(outputKrel(tiny.list()), "- [0.00] q >\n \t- a\n \n");
}

// Lines are 50 columns wide: a question line whose ">" and line feed end at
// column 50 stays whole, one that ends at column 51 breaks before the ">".
TEST(Writer, LinesAreFiftyColumnsWide) {
    OwnedQuestions fits{{multiElement(0, std::string(44, 'a'), Regular, {{"b", false}})}};
    EXPECT_EQ(outputKrel(fits.list()), "-  " + std::string(44, 'a') + " >\n \t- b\n \n");
    OwnedQuestions breaks{{multiElement(0, std::string(45, 'a'), Regular, {{"b", false}})}};
    EXPECT_EQ(outputKrel(breaks.list()), "-  " + std::string(45, 'a') + " \n   >\n \t- b\n \n");
}

// However a line begins, its continuation lines are indented by no more than
// its opening: four times the words give about four times the bytes, and not
// half as many again as the texts hold.
TEST(Writer, OutputGrowsLinearly) {
    // `words` words, after as many words of `prefix` (a lead-in as long as the line).
    auto written = [](const char* word, size_t words, const char* prefix = "") {
        std::string text;
        for (size_t k = 0; *prefix != '\0' && k < words; ++k) {
            text += prefix;
            text += ' ';
        }
        for (size_t k = 0; k < words; ++k) {
            text += word;
            text += ' ';
        }
        OwnedQuestions question{{multiElement(0, text, Regular, {{text, false}}),
                                 groupQuestion(text, {{text, {text}}})}};
        return std::pair{4 * text.size(), outputKrel(question.list()).size()};
    };
    for (const char* word : {"слово", "中文", "?!", "\xc3\xa9", "word"}) {
        auto [smallText, small] = written(word, 500);
        auto [largeText, large] = written(word, 2000);
        EXPECT_LT(double(large) / double(small), 4.1) << word;
        EXPECT_LT(large, largeText + largeText / 2) << word;
    }
    auto [smallText, small] = written("word", 500, "?");
    auto [largeText, large] = written("word", 2000, "?");
    EXPECT_LT(double(large) / double(small), 4.1);
    EXPECT_LT(large, largeText + largeText / 2);
}

// A minus written as it is would read as a dash.
TEST(Writer, NegativeCooldownIsEscaped) {
    OwnedQuestions questions{{multiElement(-1, "q", Regular, {{"a", false}})}};
    EXPECT_EQ(outputKrel(questions.list()), "- [\\-1.00] q >\n \t- a\n \n");
}

// Texts the reader would bring back changed are guarded as they are written.
TEST(Writer, GuardsTextsAgainstTheReader) {
    // Blanks around a text would be trimmed: two vertical tabs fold back into a space.
    OwnedQuestions spaces{{multiElement(0, " q ", Regular, {{" ", false}})}};
    EXPECT_EQ(outputKrel(spaces.list()), "-  \v\vq\v\v >\n \t- \v\v\n \n");
    // "\r\n" would be read as "\n": its line feed is escaped.
    OwnedQuestions pair{{groupQuestion("a\r\nb", {{"g", {"e"}}})}};
    EXPECT_EQ(outputKrel(pair.list()), "-  a\r\\\nb >\n \t- g:\n \t\t- e\n \n");
    // A text ending in "\r" would meet the line feed that ends its line.
    OwnedQuestions carriage{{multiElement(0, "q", Regular, {{"a\r", false}})}};
    EXPECT_EQ(outputKrel(carriage.list()), "-  q >\n \t- a\r \n \n");
}

// Exactly the ASCII letters and digits end a lead-in among ASCII bytes.
TEST(Writer, LeadInEndsAtEveryLetterAndDigit) {
    for (char c : std::string("09azAZ")) {
        EXPECT_EQ(wrapText(std::string("- ") + c + " bb", 4), std::string("- ") + c + " \n  bb ")
            << c;
    }
    for (char c : std::string("/:@[`{")) {
        EXPECT_EQ(wrapText(std::string("- ") + c + " bb", 4), std::string("- ") + c + " \n\tbb ")
            << c;
    }
}

TEST(Writer, EscapeText) {
    EXPECT_EQ(escapeText("x[1]^2:3>4+5-6\\7"), "x\\[1\\]\\^2\\:3\\>4\\+5\\-6\\\\7");
    EXPECT_EQ(escapeText("tabs\t, line\nfeeds and \"quotes\""),
              "tabs\t, line\nfeeds and \"quotes\"");
    EXPECT_EQ(escapeText(""), "");
}

struct WrapCase {
    const char* name;
    std::string text;
    size_t width;
    std::string wrapped;
};

void PrintTo(const WrapCase& c, std::ostream* os) {
    printCase(c.name, c.text, os);
    *os << " at width " << c.width;
}

class Wrapping : public testing::TestWithParam<WrapCase> {};

TEST_P(Wrapping, BreaksAtSpaces) {
    EXPECT_EQ(wrapText(GetParam().text, GetParam().width), GetParam().wrapped);
}

const WrapCase wrapCases[] = {
    {"Empty", "", 50, ""},
    {"EveryWordIsFollowedByASpace", "a b\n", 50, "a b\n "},
    {"RunsOfSpacesRemain", "a  b", 50, "a  b "},
    // The lead-in "\t- " is six columns wide: one tab and two spaces.
    {"IndentedAsTheLeadIn", "\t- alpha bravo charlie delta echo foxtrot golf hotel india\n", 50,
     "\t- alpha bravo charlie delta echo foxtrot golf \n\t  hotel india\n "},
    {"WordEndingAtTheWidthStays", std::string(40, 'a') + " " + std::string(9, 'b'), 50,
     std::string(40, 'a') + " " + std::string(9, 'b') + " "},
    {"OneColumnMoreMoves", std::string(40, 'a') + " " + std::string(10, 'b'), 50,
     std::string(40, 'a') + " \n" + std::string(10, 'b') + " "},
    // Continuation lines count their indentation towards the width.
    {"ContinuationLinesCountTheirIndent",
     "\t- " + std::string(40, 'a') + " " + std::string(45, 'b') + " ccc", 50,
     "\t- " + std::string(40, 'a') + " \n\t  " + std::string(45, 'b') + " \n\t  ccc "},
    // A word that ends at the last byte takes it along, a space too.
    {"TrailingSpaceBelongsToTheLastWord", "a b ", 50, "a b  "},
    // Without a lead-in, a first word that does not fit moves off the empty
    // first line; after a lead-in that ends in a tab, it moves off the lead-in.
    {"LongFirstWordWithoutLeadIn", std::string(60, 'x') + " y", 50,
     "\n" + std::string(60, 'x') + " \ny "},
    {"LeadInEndingInATab", "-\t" + std::string(60, 'x'), 50,
     "-\t\n\t " + std::string(60, 'x') + " "},
    {"LongWordStandsAlone", "- " + std::string(60, 'x') + " y", 50,
     "- \n  " + std::string(60, 'x') + " \n  y "},
    // A non-ASCII character ends the lead-in; its bytes count one column each.
    {"MultiByteCharactersCountEachByte",
     "- \xc3\xa9"
     "a bb",
     5,
     "- \xc3\xa9"
     "a \n  bb "},
    {"RussianLeadInEndsAtTheFirstLetter", "-  Какой город является столицей России? >\n", 50,
     "-  Какой город является \n   столицей России? >\n "},
    {"ChineseWithSpaces", "\t- 我们 今天 学习 中文 语法 和 词汇 的 用法\n", 50,
     "\t- 我们 今天 学习 中文 语法 和 \n\t  词汇 的 用法\n "},
    // Without a letter, digit or non-ASCII character the lead-in is the line's
    // opening blanks and markers.
    {"NoLetterOrDigit", "- ??? >", 5, "- ??? \n  > "},
    {"PunctuationOnly", "\t-^ ?! ... ?! ... ?! ... ?! ... ?! ... ?! ... ?! ... ?! ...\n", 50,
     "\t-^ ?! ... ?! ... ?! ... ?! ... ?! ... ?! ... \n\t   ?! ... ?! ...\n "},
    {"PunctuationLeadInTakesEscapedMarkers", "- \\-\\- ... ... ... ... ...", 20,
     "- \\-\\- ... ... ... \n\t   ... ... "},
    // Each marker belongs to such an opening: a correct choice, and escaped brackets.
    {"PunctuationChoiceLine", "\t+ ?! ?! ?! ?!\n", 12, "\t+ ?! ?! \n\t  ?! ?!\n "},
    {"EscapedBracketsInTheLeadIn", "- \\[\\]? ?? ?? ??", 8,
     "- \\[\\]? \n\t  ?? \n\t  ?? \n\t  ?? "},
    // A lead-in that ends inside the text stays with its first word, and so
    // does one that ends inside an escape.
    {"PunctuationLeadInKeepsItsEscape", "- \\:" + std::string(60, '.'), 50,
     "- \\:" + std::string(60, '.') + " "},
    {"LeadInEndingInTextKeepsItsWord", "- \\-" + std::string(60, 'x'), 50,
     "- \\-" + std::string(60, 'x') + " "},
};

INSTANTIATE_TEST_SUITE_P(Writer, Wrapping, testing::ValuesIn(wrapCases), CaseName());

} // namespace
