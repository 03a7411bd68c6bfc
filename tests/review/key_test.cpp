/*
 * Pins how a question becomes its key: the fields are folded, joined into canonical bytes behind a
 * letter for the kind, hashed to 64 bits and written as 16 lowercase hex digits. Questions come
 * from text in the question language or are built by hand, and both roads must end in the same
 * bytes. The expected hashes are literals, because review logs name questions by these digits and
 * a changed key would part a question from its history.
 */
#include <gtest/gtest.h>
#include <string>

#include "api.h"
#include "key.h"
#include "questionBuilders.h"

namespace {

struct KeyCase {
    const char* name;
    const char* text;      // one question in the question language
    std::string canonical; // with \x1f between fields
    const char* key;       // XXH3-64 of `canonical`, by xxhsum -H3
};

// The key of one transpiled question; fails the test when `text` is not one.
struct OneQuestion {
    // Owns the question that question() refers to, so the reference must not outlive this object.
    // An empty list makes at(0) throw, which fails the test.
    OwnedQuestions owned;
    explicit OneQuestion(const char* text) : owned(transpileSilently(text).value) {}
    const Question& question() const { return *owned.list().at(0); }
};

// After the letter and the question text comes one field for each answer: + marks a right choice,
// - another answer, and : a group name with its members after it. The cooldown [2.5] leaves no
// trace. Some literals are split after \x1f because a hex escape would swallow a following hex
// digit such as the C of Capital.
const KeyCase keyCases[] = {
    {"PlainAnswers", "- Capital of France? >\n\t- Paris\n",
     "A\x1f"
     "Capital of France?\x1f-Paris",
     "8da7399aaa1561e5"},
    {"MultipleChoice", "- [2.5] Pick the prime numbers >\n\t+ 2\n\t+ 3\n\t- 4\n",
     "M\x1fPick the prime numbers\x1f+2\x1f+3\x1f-4", "f3318f47ddaa8dcc"},
    {"Order", "- Put in order >\n\t-^ one\n\t-^ two\n\t-^ three\n",
     "O\x1fPut in order\x1f-one\x1f-two\x1f-three", "ef476483f4fb0178"},
    {"Groups", "- Sort the animals >\n\t- Mammals:\n\t\t- cat\n\t\t- dog\n\t- Birds:\n\t\t- owl\n",
     "G\x1fSort the animals\x1f:Mammals\x1f-cat\x1f-dog\x1f:Birds\x1f-owl", "1a95f016c872a98b"},
    {"FoldedOverLines",
     "-   A question\n  that goes on over\n\ttwo lines   >\n\t- an answer that\n\t  also "
     "continues\n\t- a second\t\tanswer\n",
     "A\x1f"
     "A question that goes on over two lines\x1f-an answer that also continues\x1f-a second "
     "answer",
     "6d445c2bdb351048"},
    {"EscapesResolved", "- x\\^2 \\- 4 \\= 0 >\n\t+ x \\= 2\n", "M\x1fx^2 - 4 = 0\x1f+x = 2",
     "e1be89f99060b49d"},
};

TEST(Key, OfEachKind) {
    for (const KeyCase& c : keyCases) {
        OneQuestion one(c.text);
        // The bytes are compared before the key, so a failure tells a changed layout from a
        // changed hash.
        EXPECT_EQ(canonicalBytes(one.question()), c.canonical) << c.name;
        EXPECT_EQ(keyText(questionKey(one.question())), c.key) << c.name;
    }
}

// Moving, reformatting or a new cooldown keep the key; the kind and the
// content change it.
TEST(Key, BelongsToTheContent) {
    struct Variant {
        const char* text;
        bool sameKey;
    };
    const char* original = "- Capital of France? >\n\t- Paris\n";
    const Variant variants[] = {
        {"01.01.2024\n- Other > - x\n- Capital of France? >\n\t- Paris\n", true},
        {"-   Capital\n   of France?   >    - Paris   \n", true},
        {"- [30] Capital of France? >\n\t- Paris\n", true},
        {"- Capital of France? >\n\t+ Paris\n", false},
        {"- Capital of France? >\n\t-^ Paris\n", false},
        {"- Capital of france? >\n\t- Paris\n", false},
        {"- Capital of France? >\n\t- Paris\n\t- Lyon\n", false},
        {"- Capital of France? >\n\t- Paris:\n\t\t- x\n", false},
    };
    OneQuestion base(original);
    for (const Variant& v : variants) {
        OwnedQuestions owned(transpileSilently(v.text).value);
        ASSERT_FALSE(owned.list().empty()) << v.text;
        // Only the last question is compared, so a variant with several must put the one in
        // question at the end.
        const Question& last = *owned.list().back();
        EXPECT_EQ(questionKey(last) == questionKey(base.question()), v.sameKey) << v.text;
    }
}

// The model may hold white space the reader leaves (vertical tab, form feed,
// carriage return): folding makes it one space and trims the ends.
TEST(Key, FoldsEveryKindOfWhiteSpaceInEveryField) {
    auto plain = makeMultiQuestion("\v Capital\f\r of \t\nFrance? \r", Regular, {{" Paris\t\n"}});
    EXPECT_EQ(canonicalBytes(*plain), "A\x1f"
                                      "Capital of France?\x1f-Paris");
    EXPECT_EQ(keyText(questionKey(*plain)), "8da7399aaa1561e5");

    // Folds to the Groups case of keyCases, so its key must be that one.
    auto groups = makeGroupQuestion(" Sort  the\tanimals",
                                    {{"\fMammals ", {"cat\r", " dog"}}, {"Birds", {"\vowl"}}});
    EXPECT_EQ(keyText(questionKey(*groups)), "1a95f016c872a98b");

    // A field that folds to nothing keeps its separator and its mark, so the fields after it do
    // not shift.
    auto empty = makeMultiQuestion(" \t ", MultiChoice, {{"", true}, {" x ", false}});
    EXPECT_EQ(canonicalBytes(*empty), "M\x1f\x1f+\x1f-x");
}

TEST(Key, FoldText) {
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {" \t\n\v\f\r", ""},
        {"a", "a"},
        {"  a  ", "a"},
        {"a \t\n\v\f\r b", "a b"},
        {"a\x1f"
         "b",
         "a\x1f"
         "b"}, // not white space
        {"a\xc2\xa0"
         "b",
         "a\xc2\xa0"
         "b"}, // no-break space is not folded
        {"Größe  naïve", "Größe naïve"},
    };
    for (const auto& [text, folded] : cases) {
        // PrintToString shows the control characters escaped in a failure message.
        EXPECT_EQ(foldText(text), folded) << testing::PrintToString(text);
    }
}

TEST(Key, TextRoundTrip) {
    // Leading zeros are kept, so the text is 16 digits long even for key 0.
    const std::pair<uint64_t, const char*> cases[] = {
        {0, "0000000000000000"},
        {0x8da7399aaa1561e5, "8da7399aaa1561e5"},
        {UINT64_MAX, "ffffffffffffffff"},
        {0x0123456789abcdef, "0123456789abcdef"},
    };
    for (const auto& [key, text] : cases) {
        EXPECT_EQ(keyText(key), text);
        EXPECT_EQ(parseKey(text), key);
    }
    // The last two have the right length, but a leading space or sign is something strtoull would
    // accept, so each character must be checked.
    for (const char* bad : {"", "8da7399aaa1561e", "8da7399aaa1561e5f", "8DA7399AAA1561E5",
                            "8da7399aaa1561eg", " da7399aaa1561e5", "-da7399aaa1561e5"}) {
        EXPECT_FALSE(parseKey(bad).has_value()) << bad;
    }
}

} // namespace
