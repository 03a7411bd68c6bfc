// What the window says about a run: the right answer after judging, progress
// and the summary.

#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <string>

#include "practiceTexts.h"
#include "questionBuilders.h"

namespace {

// A failing case names itself rather than its bytes.
template <typename Case>
requires requires(const Case& c) {
    c.name;
}
// GoogleTest finds this overload by argument-dependent lookup, since the case types live in the
// same unnamed namespace. The constraint takes it out of consideration for a type without a `name`
// member.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

struct SolutionCase {
    const char* name;
    // A function pointer rather than a question, because testing::Values copies its parameters and
    // a unique_ptr cannot be copied. The captureless lambdas below convert to it, and each call
    // builds a fresh question.
    std::unique_ptr<Question> (*question)();
    const char* expected;
};

class Solution : public testing::TestWithParam<SolutionCase> {};

TEST_P(Solution, NamesTheRightAnswer) {
    const SolutionCase& c = GetParam();
    // The temporary unique_ptr lives until the whole comparison is done, so the reference passed
    // to solutionText stays valid.
    EXPECT_EQ(solutionText(*c.question()), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, Solution,
    testing::Values(
        SolutionCase{
            "order",
            []() -> std::unique_ptr<Question> {
                // No choice carries a flag here: for an Order question the sequence of the choices
                // is itself the answer.
                return makeMultiQuestion("Planets?", Order, {{"Mercury"}, {"Venus"}, {"Earth"}});
            },
            "Correct order: Mercury, Venus, Earth"},
        SolutionCase{"groups",
                     []() -> std::unique_ptr<Question> {
                         return makeGroupQuestion(
                             "Sort", {{"Birds", {"owl", "\u014dp\u014dtiki"}}, {"Cats", {"lynx"}}});
                     },
                     "Birds: owl, \u014dp\u014dtiki\nCats: lynx"},
        SolutionCase{"empty group",
                     []() -> std::unique_ptr<Question> {
                         // A group without elements still gets its line, including the space after
                         // the colon, and no newline follows the last group.
                         return makeGroupQuestion("Sort", {{"None", {}}, {"One", {"x"}}});
                     },
                     "None: \nOne: x"},
        SolutionCase{
            "multiple choice",
            []() -> std::unique_ptr<Question> {
                // Only flagged choices are named, in their own order: 2 and 5 carry true, so 4 is
                // left out.
                return makeMultiQuestion("Primes?", MultiChoice, {{"2", true}, {"4"}, {"5", true}});
            },
            "Correct: 2, 5"},
        SolutionCase{"multiple choice none right",
                     []() -> std::unique_ptr<Question> {
                         return makeMultiQuestion("Primes?", MultiChoice, {{"4"}, {"6"}});
                     },
                     "Correct: none"},
        SolutionCase{"plain answers",
                     []() -> std::unique_ptr<Question> {
                         // The choice is flagged right, yet a Regular question gives an empty
                         // text.
                         return makeMultiQuestion("Capital?", Regular, {{"Riga", true}});
                     },
                     ""}),
    [](const testing::TestParamInfo<SolutionCase>& info) {
        // GoogleTest accepts only letters, digits and underscores in a parameter name, so "empty
        // group" becomes "empty_group". The names must also stay unique after this change.
        std::string name = info.param.name;
        for (char& c : name) {
            c = c == ' ' ? '_' : c;
        }
        return name;
    });

// A long list is named up to a bound, then ends in an ellipsis.
TEST(Solution, LongListsEndInAnEllipsis) {
    MultiElementQuestion order;
    order.type = Order;
    GroupQuestion group;
    // Written out in full, either text would take about 12900 bytes: the order's elements need
    // 10890 for their names and 1998 for their separators. Both are therefore well past the bound
    // of 2100 checked below.
    for (int i = 0; i < 1000; ++i) {
        order.Choices.push_back({"element " + std::to_string(i), false});
        group.Groups.push_back({"group " + std::to_string(i), {"e"}});
    }
    const std::string orderText = solutionText(order);
    EXPECT_TRUE(orderText.starts_with("Correct order: element 0, element 1, "));
    // The ellipsis comes after a separator, in the place of a next element. It takes three bytes
    // in UTF-8, and size() counts bytes.
    EXPECT_TRUE(orderText.ends_with(", \u2026"));
    EXPECT_LT(orderText.size(), 2100u);
    const std::string groupText = solutionText(group);
    EXPECT_TRUE(groupText.starts_with("group 0: e\ngroup 1: e\n"));
    EXPECT_TRUE(groupText.ends_with("\n\u2026"));
    EXPECT_LT(groupText.size(), 2100u);
}

TEST(SummaryTexts, ScoreMissedAndRedrill) {
    auto first = makeMultiQuestion("First?", Regular, {{"a"}});
    auto second = makeMultiQuestion("Second?", Regular, {{"b"}});
    // The summary holds raw pointers to the missed questions, so `first` and `second` must outlive
    // it.
    const Summary summary{3, 5, {first.get(), second.get()}};
    EXPECT_EQ(scoreText(summary), "Finished: 3 of 5 right");
    EXPECT_EQ(missedText(summary), "First?\nSecond?");
    EXPECT_EQ(practiseMissedText(summary), "Practise the 2 missed again");
    const Summary allRight{4, 4, {}};
    EXPECT_EQ(missedText(allRight), "");
    // The position is counted from zero and shown from one: 3 of 4 reads as "Question 4 of 4".
    EXPECT_EQ(progressText(0, 4), "Question 1 of 4");
    EXPECT_EQ(progressText(3, 4), "Question 4 of 4");
}

// The counts that take a singular and those that vanish at zero.
TEST(SummaryTexts, NotGradedAndRightInTheEnd) {
    struct Case {
        size_t count;
        const char* notGraded;
        const char* rightInTheEnd;
    };
    // The row with 21 shows that the singular depends on the whole number and not on its last
    // digit.
    const Case cases[] = {
        {0, "", ""},
        {1, "Not graded: 1 question", "1 came back and was right in the end"},
        {2, "Not graded: 2 questions", "2 came back and were right in the end"},
        {21, "Not graded: 21 questions", "21 came back and were right in the end"},
    };
    for (const Case& c : cases) {
        Summary summary;
        summary.notGraded = c.count;
        summary.rightInTheEnd = c.count;
        EXPECT_EQ(notGradedText(summary), c.notGraded);
        EXPECT_EQ(rightInTheEndText(summary), c.rightInTheEnd);
    }
}

TEST(GradeTexts, IntervalsAndGradedBefore) {
    // Only 1 takes the singular, and a long interval stays in days instead of moving to a larger
    // unit.
    const std::pair<int32_t, const char*> intervals[] = {
        {1, "in 1 day"}, {2, "in 2 days"}, {36500, "in 36500 days"}};
    for (const auto& [days, text] : intervals) {
        EXPECT_EQ(intervalText(days), text);
    }
    EXPECT_EQ(gradedText(Outcome::KnewIt), "Graded: I knew it. The first result of a run counts.");
    EXPECT_EQ(gradedText(Outcome::DidNotKnow),
              "Graded: I didn't. The first result of a run counts.");
    // Outcomes other than the user's own two grades give no text at all.
    EXPECT_EQ(gradedText(Outcome::Right), "");
    EXPECT_EQ(gradedText(Outcome::NotJudged), "");
}

} // namespace
