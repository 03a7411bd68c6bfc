// The judges: a question and an arrangement of its elements in, a verdict per
// row and for the whole question out.

#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <vector>

#include "judges.h"
#include "questionBuilders.h"

namespace {

// A failing case names itself rather than its bytes.
template <typename Case>
requires requires(const Case& c) {
    // The constraint limits this overload to types with a name member, so strings, vectors and
    // verdicts keep GoogleTest's own printing. GoogleTest finds it by argument-dependent lookup,
    // which is why it stands in the same namespace as the case structs.
    c.name;
}
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

using Rows = std::vector<bool>;

// GoogleTest accepts only letters, digits and underscores in the name of a parameterised case, so
// "right ticked" becomes "right_ticked". The results must stay unique within a suite: two names
// that differ only in punctuation would collide.
template <typename Case> std::string caseName(const testing::TestParamInfo<Case>& info) {
    std::string name = info.param.name;
    for (char& c : name) {
        // The cast matters for bytes above 127: a plain char may be negative there, and isalnum is
        // undefined for negative values other than EOF.
        if (!isalnum(static_cast<unsigned char>(c))) {
            c = '_';
        }
    }
    return name;
}

struct ChoiceRowCase {
    const char* name;
    bool isCorrect;
    bool ticked;
    bool expected;
};

class ChoiceRow : public testing::TestWithParam<ChoiceRowCase> {};

TEST_P(ChoiceRow, RightWhenTickedExactlyIfCorrect) {
    const ChoiceRowCase& c = GetParam();
    // The text is the same in each case, so the verdict can depend only on the two flags.
    EXPECT_EQ(isChoiceRowCorrect({"x", c.isCorrect}, c.ticked), c.expected);
}

// The full truth table of the two flags: a row is right just where they agree, so leaving a wrong
// choice unticked counts as right too.
INSTANTIATE_TEST_SUITE_P(Judges, ChoiceRow,
                         testing::Values(ChoiceRowCase{"right ticked", true, true, true},
                                         ChoiceRowCase{"right unticked", true, false, false},
                                         ChoiceRowCase{"wrong ticked", false, true, false},
                                         ChoiceRowCase{"wrong unticked", false, false, true}),
                         caseName<ChoiceRowCase>);

// Shared by the order and the group rows. The group rows never read the expected text and leave it
// empty, since there the group's list decides.
struct TextRowCase {
    const char* name;
    std::string expected; // the text that belongs there
    std::string shown;
    bool right;
};

class OrderRow : public testing::TestWithParam<TextRowCase> {};

TEST_P(OrderRow, RightWhenTheBytesAreEqual) {
    const TextRowCase& c = GetParam();
    // The choice's flag is false throughout, so a right verdict has to come from the text.
    EXPECT_EQ(isOrderRowCorrect({c.expected, false}, c.shown), c.right);
}

// No case folding and no accent folding: "riga" and "Riga" differ, and so do "Riga" and the
// spelling with a long i. In "M\xfcller" the escape ends before the l only because l is no hex
// digit; a letter from a to f there would be swallowed into the escape.
INSTANTIATE_TEST_SUITE_P(Judges, OrderRow,
                         testing::Values(TextRowCase{"same", "Riga", "Riga", true},
                                         TextRowCase{"other", "Riga", "R\u012bga", false},
                                         TextRowCase{"case", "riga", "Riga", false},
                                         TextRowCase{"utf8", "R\u012bga", "R\u012bga", true},
                                         TextRowCase{"latin1", "M\xfcller", "M\xfcller", true},
                                         TextRowCase{"empty", "", "", true}),
                         caseName<TextRowCase>);

class GroupRow : public testing::TestWithParam<TextRowCase> {};

TEST_P(GroupRow, RightWhenTheGroupListsTheText) {
    const TextRowCase& c = GetParam();
    // "pear" is listed so that "pea" and "pears" can show that a text must match a whole element,
    // not the start of one or more than one.
    const Group fruit{"Fruit", {"apple", "pear", "\u0101bols"}};
    EXPECT_EQ(isGroupRowCorrect(fruit, c.shown), c.right);
}

INSTANTIATE_TEST_SUITE_P(Judges, GroupRow,
                         testing::Values(TextRowCase{"member", "", "pear", true},
                                         TextRowCase{"other", "", "oak", false},
                                         TextRowCase{"prefix", "", "pea", false},
                                         TextRowCase{"longer", "", "pears", false},
                                         TextRowCase{"utf8", "", "\u0101bols", true}),
                         caseName<TextRowCase>);

// The two input lists may differ in length; the verdicts follow the rows, not the choices.
struct MultiChoiceCase {
    const char* name;
    std::vector<bool> correct; // per choice
    std::vector<bool> ticked;  // per row
    Rows rows;
    bool right;
};

class MultiChoiceJudge : public testing::TestWithParam<MultiChoiceCase> {};

TEST_P(MultiChoiceJudge, JudgesEveryRow) {
    const MultiChoiceCase& c = GetParam();
    MultiElementQuestion question;
    question.type = MultiChoice;
    for (bool correct : c.correct) {
        question.Choices.push_back({"choice", correct});
    }
    const Judgement judgement = judgeMultiChoice(question, c.ticked);
    EXPECT_EQ(judgement.rows, c.rows);
    EXPECT_EQ(judgement.right, c.right);
}

// In "one of two correct ticked" the choices are 1,0,1,0 and the ticks 1,0,0,1: the first two rows
// agree, the last two do not, which gives 1,1,0,0. A row with no choice behind it is wrong even
// when unticked. With no rows the whole is right, although a correct choice exists, because no row
// is wrong.
INSTANTIATE_TEST_SUITE_P(
    Judges, MultiChoiceJudge,
    testing::Values(
        MultiChoiceCase{"all right", {true, false, true}, {true, false, true}, {1, 1, 1}, true},
        MultiChoiceCase{"none correct none ticked", {false, false}, {false, false}, {1, 1}, true},
        MultiChoiceCase{"one of two correct ticked",
                        {true, false, true, false},
                        {true, false, false, true},
                        {1, 1, 0, 0},
                        false},
        MultiChoiceCase{"only a wrong tick", {false, false}, {false, true}, {1, 0}, false},
        MultiChoiceCase{"row past the choices", {false}, {false, false}, {1, 0}, false},
        MultiChoiceCase{"no rows", {true}, {}, {}, true}),
    caseName<MultiChoiceCase>);

struct OrderCase {
    const char* name;
    std::vector<std::string> choices; // in file order
    // Each entry is an index into the choices, and file order is the right order: position i is
    // right when the text of choice shown[i] equals the text of choice i.
    std::vector<size_t> shown;        // the choice at each position
    Rows rows;
    bool right;
};

class OrderJudge : public testing::TestWithParam<OrderCase> {};

TEST_P(OrderJudge, JudgesEveryPosition) {
    const OrderCase& c = GetParam();
    MultiElementQuestion question;
    question.type = Order;
    for (const std::string& answer : c.choices) {
        question.Choices.push_back({answer, false});
    }
    const Judgement judgement = judgeOrder(question, c.shown);
    EXPECT_EQ(judgement.rows, c.rows);
    EXPECT_EQ(judgement.right, c.right);
}

// Texts are compared, not indices, so the twins at 1,0 are both right. With the ends swapped,
// 2,1,0 still has the middle in place and gives 0,1,0. Index 7 names no choice and is wrong
// without being read as one; in {0, 0} over a single element the second position is wrong because
// nothing belongs there, though index 0 itself is valid.
INSTANTIATE_TEST_SUITE_P(
    Judges, OrderJudge,
    testing::Values(
        OrderCase{"in order", {"one", "two", "three"}, {0, 1, 2}, {1, 1, 1}, true},
        OrderCase{"ends swapped", {"one", "two", "three"}, {2, 1, 0}, {0, 1, 0}, false},
        OrderCase{"rotated", {"one", "two", "three"}, {1, 2, 0}, {0, 0, 0}, false},
        OrderCase{"one element", {"only"}, {0}, {1}, true},
        OrderCase{"twins stand for each other", {"same", "same", "x"}, {1, 0, 2}, {1, 1, 1}, true},
        OrderCase{"index out of range", {"a", "b"}, {0, 7}, {1, 0}, false},
        OrderCase{"position past the elements", {"a"}, {0, 0}, {1, 0}, false},
        OrderCase{"latin1 bytes", {"x\xfc", "y\xfc"}, {1, 0}, {0, 0}, false}),
    caseName<OrderCase>);

struct GroupsCase {
    const char* name;
    // The elements left unsorted come first, then one list of references per group.
    GroupPlacement placement;
    std::vector<bool> unsorted;
    // One row of verdicts per list in the placement, not per group of the question, so the count
    // may fall short of the three groups or exceed it.
    std::vector<Rows> groups;
    bool right;
};

class GroupsJudge : public testing::TestWithParam<GroupsCase> {};

// "both" belongs to A and B and is right in either.
TEST_P(GroupsJudge, JudgesEveryList) {
    const GroupsCase& c = GetParam();
    const auto question =
        makeGroupQuestion("Sort", {{"A", {"a", "both"}}, {"B", {"b", "both"}}, {"C", {"c"}}});
    const GroupJudgement judgement = judgeGroups(*question, c.placement);
    EXPECT_EQ(judgement.unsorted, c.unsorted);
    EXPECT_EQ(judgement.groups, c.groups);
    EXPECT_EQ(judgement.right, c.right);
}

// Each reference is the element's home: the group's index, then the index within that group. The
// shared text has two references, one from each group that lists it.
constexpr ElementRef a{0, 0}, bothA{0, 1}, b{1, 0}, bothB{1, 1}, c{2, 0};

// An element is judged by its text against the group it was put in, so bothB in A is right while b
// in A is wrong. Anything left unsorted is wrong and spoils the whole. Elements that appear
// nowhere in the placement are not missed: with only A's list given, the whole is still right. A
// list past the last group, an element index of 9 or a group index of 7 gives a wrong row.
INSTANTIATE_TEST_SUITE_P(
    Judges, GroupsJudge,
    testing::Values(
        GroupsCase{"nothing sorted",
                   {{a, bothA, b, bothB, c}, {{}, {}, {}}},
                   {0, 0, 0, 0, 0},
                   {{}, {}, {}},
                   false},
        GroupsCase{
            "all sorted", {{}, {{a, bothA}, {b, bothB}, {c}}}, {}, {{1, 1}, {1, 1}, {1}}, true},
        GroupsCase{"both in either group",
                   {{}, {{a, bothB}, {b, bothA}, {c}}},
                   {},
                   {{1, 1}, {1, 1}, {1}},
                   true},
        GroupsCase{"one left unsorted",
                   {{c}, {{a, bothA}, {b, bothB}, {}}},
                   {0},
                   {{1, 1}, {1, 1}, {}},
                   false},
        GroupsCase{"in the wrong group",
                   {{}, {{a, b}, {bothA, bothB}, {c}}},
                   {},
                   {{1, 0}, {1, 1}, {1}},
                   false},
        GroupsCase{"fewer lists than groups", {{}, {{a, bothA}}}, {}, {{1, 1}}, true},
        GroupsCase{"a list past the groups",
                   {{}, {{a}, {b}, {c}, {bothA}}},
                   {},
                   {{1}, {1}, {1}, {0}},
                   false},
        GroupsCase{
            "a reference out of range", {{}, {{a, {0, 9}}, {{7, 0}}}}, {}, {{1, 0}, {0}}, false},
        GroupsCase{"nothing at all", {}, {}, {}, true}),
    caseName<GroupsCase>);

// The judge compares the file's own bytes, also where they are no UTF-8.
TEST(GroupsJudgeBytes, Latin1TextsAreComparedAsBytes) {
    // Each escape is a single byte that is not valid UTF-8 on its own, so a judge that decoded the
    // texts first could not be relied on to tell them apart.
    const auto question = makeGroupQuestion("Sort", {{"A", {"M\xfcller"}}, {"B", {"\xe9t\xe9"}}});
    // Both elements go into A's list: the first is at home there and the second belongs to B,
    // hence one right and one wrong row, and an empty row list for B.
    const GroupJudgement judgement =
        judgeGroups(*question, {{}, {{ElementRef{0, 0}, ElementRef{1, 0}}, {}}});
    EXPECT_EQ(judgement.groups, (std::vector<Rows>{{true, false}, {}}));
    EXPECT_FALSE(judgement.right);
}

} // namespace
