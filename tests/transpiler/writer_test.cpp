#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "api.h"
#include "questionBuilders.h"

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
    {"LongWordStandsAlone", "- " + std::string(60, 'x') + " y", 50,
     "- \n  " + std::string(60, 'x') + " \n  y "},
    {"MultiByteCharactersCountEachByte",
     "- \xc3\xa9"
     "a bb",
     5,
     "- \xc3\xa9"
     "a \n\tbb "},
    {"NoLetterOrDigit", "- ??? >", 5, "\n\t   - \n\t   ??? \n\t   > "},
    // A lead-in that ends inside the text stays with its first word.
    {"LeadInEndingInTextKeepsItsWord", "- \\-" + std::string(60, 'x'), 50,
     "- \\-" + std::string(60, 'x') + " "},
};

INSTANTIATE_TEST_SUITE_P(Writer, Wrapping, testing::ValuesIn(wrapCases),
                         [](const auto& info) { return info.param.name; });

} // namespace
