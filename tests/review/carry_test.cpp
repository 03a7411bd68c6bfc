/*
 * Checks which questions keep their review history when a text is edited, and the text measures
 * and splits tested beside it. Question texts are parsed to keys, the keys get reviews in a log,
 * and the log is replayed into a history; carriesForSave then takes the old text, the new text and
 * that history, and its pairs of new and old key must match a written list. One test feeds such a
 * pair back into the log and replays it again. Parsed questions belong to whoever parsed them, so
 * they are freed with deleteQuestions after their last use.
 */
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "api.h"
#include "carry.h"
#include "key.h"
#include "reviewRecords.h"

namespace {

// The key of the only question of `text`.
uint64_t keyOfText(const std::string& text) {
    Result<ParseInfo> parsed = transpileSilently(text);
    EXPECT_EQ(parsed.value.questions.size(), 1u) << text;
    // The EXPECT above does not stop the test, so this branch keeps at(0) from throwing on an
    // empty list; the 0 returned is only a filler after a failure already reported.
    if (parsed.value.questions.size() != 1) {
        deleteQuestions(parsed.value);
        return 0;
    }
    // The key is computed from the question object, so it has to be taken before the questions are
    // deleted.
    const uint64_t key = questionKey(*parsed.value.questions.at(0));
    deleteQuestions(parsed.value);
    return key;
}

const std::string capital = "- Capital of France? >\n\t- Paris\n";
// Swapped letters count as two substitutions, so this text is two edits from the one above, not
// one.
const std::string capitalTypo = "- Capital of Frnace? >\n\t- Paris\n";
const std::string capitalAnswerTypo = "- Capital of France? >\n\t- Pariss\n";
const std::string capitalBothTypos = "- Capital of Frnace? >\n\t- Pariss\n";
const std::string capitalNearer = "- Capital of France? >\n\t- Parisx\n";
// Shares neither its text nor its answer with the two old questions it is tested against, so only
// closeness decides. capitalNearer is 1 + 1 = 2 edits away; capitalBothTypos is 3 + 1 = 4.
const std::string closeTarget = "- Capital of France! >\n\t- Paris!\n";
// 13 edits from "Capital of France?" over 30 characters, the capital C included, which leaves
// 17/30 alike. The next text needs 19 edits over 36 characters and leaves 17/36. The first must
// carry and the second must not, so the pair brackets the limit for a reworded question with the
// same answer.
const std::string capitalReworded = "- What is the capital of France? >\n\t- Paris\n";
const std::string capitalFarReworded = "- Which city is the capital of France? >\n\t- Paris\n";
// The words are those of `capital`; only the mark before the answer differs. That makes it another
// kind of question, and no history may cross between kinds.
const std::string capitalOrder = "- Capital of France? >\n\t-^ Paris\n";
// Its question text is 13/18 like that of `capital`, closer than the rewording that does carry,
// but the answer is a different one.
const std::string spain = "- Capital of Spain? >\n\t- Madrid\n";
const std::string river = "- Longest river? >\n\t- Nile\n";
const std::string riverTypo = "- Longest rivr? >\n\t- Nile\n";
const std::string primes = "- Two primes? >\n\t+ 2\n\t+ 3\n\t- 4\n";
const std::string primesAdded = "- Two primes? >\n\t+ 2\n\t+ 3\n\t- 4\n\t+ 5\n";
const std::string primesRemoved = "- Two primes? >\n\t+ 2\n\t- 4\n";
const std::string moon = "- Moons of Mars? >\n\t- Phobos\n\t- Deimos\n";
const std::string moonTypo = "- Moons of Mars? >\n\t- Phobos\n\t- Deimo\n";
const std::string metal = "- Lightest metal? >\n\t- Lithium\n";
const std::string gas = "- Noble gas? >\n\t- Neon\n";
const std::string gasTypo = "- Noble gass? >\n\t- Neon\n";
const std::string fresh = "- Speed of light? >\n\t- 299792458 m/s\n";
// Both near "Capital of France? > Paris!": one by its text (a), one by its answers (b).
const std::string sameText = "- Capital of France? >\n\t- Parix\n";
const std::string sameAnswer = "- Capital of Frances? >\n\t- Paris!\n";
// One edit from sameAnswer but two from sameText ("Parix" to "Paris!"), so a choice by distance
// alone would take the wrong one: an equal question text has to win first.
const std::string bothNear = "- Capital of France? >\n\t- Paris!\n";

// A thousand repeats of five characters give 5000, past the 4096 up to which similarity measures a
// distance. Longer texts count as alike only when they are equal.
const std::string longWords = [] {
    std::string words;
    while (words.size() < 5000) {
        words += "word ";
    }
    return words;
}();
const std::string longQuestion = "- " + longWords + "? >\n\t- yes\n";
const std::string longAnswerMended = "- " + longWords + "? >\n\t- yes!\n";
// Only five letters are inserted into 5000, yet nothing carries: at this length the texts are
// merely unequal. longAnswerMended does carry, because there the long text itself is unchanged.
const std::string longTextMended = "- " + longWords + "again? >\n\t- yes\n";

// Each question constant ends with a newline, so plain concatenation keeps the questions apart; a
// header line can be passed the same way.
std::string join(std::initializer_list<std::string> questions) {
    std::string text;
    for (const std::string& q : questions) {
        text += q;
    }
    return text;
}

struct EditCase {
    const char* name;
    std::string before;
    std::string after;
    std::vector<std::string> withHistory;                     // questions that have a history
    // One old question may feed several new ones, but a new key appears once, even if its question
    // occurs twice in the file.
    std::vector<std::pair<std::string, std::string>> carries; // after <- before, in file order
};

TEST(Carry, AcrossAnEdit) {
    // A carry needs an old question that has a history and is gone from the new text, and a new
    // one without a history. Unchanged questions are aligned first, and edits pair up only within
    // the gaps between them. In the moved block, capital and river tie with moon and metal at two
    // each; aligning the earlier two leaves gas and gasTypo in the same gap, while the other
    // choice would part them.
    const EditCase cases[] = {
        {"a typo mended in the question",
         capitalTypo,
         capital,
         {capitalTypo},
         {{capital, capitalTypo}}},
        {"a typo mended in an answer",
         join({capitalAnswerTypo, river}),
         join({capital, river}),
         {capitalAnswerTypo, river},
         {{capital, capitalAnswerTypo}}},
        {"typos mended in both",
         capitalBothTypos,
         capital,
         {capitalBothTypos},
         {{capital, capitalBothTypos}}},
        {"reworded, its answers kept",
         capital,
         capitalReworded,
         {capital},
         {{capitalReworded, capital}}},
        {"reworded beyond recognition", capital, capitalFarReworded, {capital}, {}},
        {"an element added",
         join({river, primes}),
         join({river, primesAdded}),
         {river, primes},
         {{primesAdded, primes}}},
        {"an element removed", primes, primesRemoved, {primes}, {{primesRemoved, primes}}},
        // By position question 3's new text would take question 2's history.
        {"question 2 deleted and question 3 edited at once",
         join({river, capital, moon, metal}),
         join({river, moonTypo, metal}),
         {river, capital, moon, metal},
         {{moonTypo, moon}}},
        {"a question inserted before others",
         join({capital, river}),
         join({fresh, capital, river}),
         {capital, river},
         {}},
        {"a question inserted before an edited one",
         join({capital, river}),
         join({fresh, capitalTypo, river}),
         {capital, river},
         {{capitalTypo, capital}}},
        {"two questions swapped",
         join({capital, river}),
         join({river, capital}),
         {capital, river},
         {}},
        {"two questions swapped and both mended",
         join({capital, river}),
         join({riverTypo, capitalTypo}),
         {capital, river},
         {{riverTypo, river}, {capitalTypo, capital}}},
        {"a block moved before the one mended",
         join({capital, river, gas, moon, metal}),
         join({moon, metal, capital, river, gasTypo}),
         {capital, river, gas, moon, metal},
         {{gasTypo, gas}}},
        // Of two alignments the one of earlier old questions: river, not
        // capital, and gas pairs in the gap before it.
        {"of two alignments, the earlier",
         join({gas, river, capital}),
         join({capital, gasTypo, river}),
         {gas, river, capital},
         {{gasTypo, gas}}},
        // Aligned questions close the gaps: an edit cannot reach across them.
        {"an edit across an unchanged question",
         join({capitalTypo, river}),
         join({river, capital}),
         {capitalTypo, river},
         {}},
        {"a question replaced by another", capital, spain, {capital}, {}},
        {"another kind", capital, capitalOrder, {capital}, {}},
        {"the old question without a history", capitalTypo, capital, {}, {}},
        {"the new question with a history of its own",
         capitalTypo,
         capital,
         {capitalTypo, capital},
         {}},
        {"the old question still there", capital, join({capital, capitalTypo}), {capital}, {}},
        {"with its header",
         join({"01.01.2024\n", capitalTypo}),
         join({"02.02.2024\n", capital}),
         {capitalTypo},
         {{capital, capitalTypo}}},
        {"unchanged", join({capital, river}), join({capital, river}), {capital, river}, {}},
        {"rule (a) before a closer rule (b)",
         join({sameAnswer, sameText}),
         bothNear,
         {sameAnswer, sameText},
         {{bothNear, sameText}}},
        {"the closer of two by rule (c)",
         join({capitalBothTypos, capitalNearer}),
         closeTarget,
         {capitalBothTypos, capitalNearer},
         {{closeTarget, capitalNearer}}},
        {"a question that occurs twice, mended in both",
         join({capitalTypo, river, capitalTypo}),
         join({capital, river, capital}),
         {capitalTypo, river},
         {{capital, capitalTypo}}},
        {"a question that occurs twice, each copy mended its own way",
         join({capital, capital}),
         join({capitalTypo, capitalAnswerTypo}),
         {capital},
         {{capitalTypo, capital}, {capitalAnswerTypo, capital}}},
        {"one of two copies mended",
         join({capital, capital}),
         join({capital, capitalTypo}),
         {capital},
         {}},
        {"the new text does not read", capitalTypo, "- What is >", {capitalTypo}, {}},
        {"the old text did not read", "- broken ] >", capital, {capitalTypo}, {}},
        {"a long question, its answer mended",
         longQuestion,
         longAnswerMended,
         {longQuestion},
         {{longAnswerMended, longQuestion}}},
        {"a long question's text mended", longQuestion, longTextMended, {longQuestion}, {}},
    };
    for (const EditCase& c : cases) {
        std::vector<LogRecord> records;
        for (const std::string& question : c.withHistory) {
            // The question is parsed alone here but sits among others in the case's text, so this
            // relies on a key that depends neither on neighbours nor on a header.
            records.push_back(reviewAt("2024-01-01T08:00:00.000Z", keyOfText(question), 3));
        }
        const History history = replay(oneLog(records), farFuture());
        std::vector<std::pair<uint64_t, uint64_t>> expected;
        for (const auto& [after, before] : c.carries) {
            expected.emplace_back(keyOfText(after), keyOfText(before));
        }
        std::vector<std::pair<uint64_t, uint64_t>> carries;
        for (const CarryPair& pair : carriesForSave(c.before, c.after, history)) {
            carries.emplace_back(pair.key, pair.fromKey);
        }
        // Compares whole vectors, so a missing, extra or misplaced pair fails too. EXPECT lets the
        // remaining cases run.
        EXPECT_EQ(carries, expected) << c.name;
    }
}

// Written and replayed, a carry keeps the history through the edit.
TEST(Carry, KeepsTheHistory) {
    const uint64_t before = keyOfText(capitalTypo);
    const uint64_t after = keyOfText(capital);
    std::vector<LogRecord> records = {reviewAt("2024-01-01T08:00:00.000Z", before, 3),
                                      reviewAt("2024-01-03T08:00:00.000Z", before, 3)};
    const History history = replay(oneLog(records), farFuture());
    const std::vector<CarryPair> carries = carriesForSave(capitalTypo, capital, history);
    ASSERT_EQ(carries.size(), 1u);
    // Dated after both reviews, so that there is a history to hand over when the replay reaches
    // the carry.
    records.push_back(carryAt("2024-01-04T08:00:00.000Z", carries[0].key, carries[0].fromKey));
    const History carried = replay(oneLog(records), farFuture());
    ASSERT_NE(carried.find(after), nullptr);
    EXPECT_EQ(carried.find(after)->reviews, 2u);
    // Equality is exact because the memory must be taken over, not estimated anew. The old key
    // must still be found after the carry.
    EXPECT_EQ(carried.find(after)->stability, carried.find(before)->stability);
}

// The prints split the canonical bytes where the question text ends.
TEST(Carry, PrintsOfAFile) {
    Result<ParseInfo> parsed = transpileSilently(join({capital, primes}));
    const std::vector<QuestionPrint> prints = questionPrints(parsed.value.questions);
    ASSERT_EQ(prints.size(), 2u);
    EXPECT_EQ(prints[0].key, questionKey(*parsed.value.questions[0]));
    EXPECT_EQ(prints[0].canonical, canonicalBytes(*parsed.value.questions[0]));
    EXPECT_EQ(prints[0].text(), "Capital of France?");
    // Each element is a 0x1f byte, its mark and its text. The mark also ends the hex escape, which
    // would otherwise swallow a following hex digit.
    EXPECT_EQ(prints[0].elements(), "\x1f-Paris");
    EXPECT_EQ(prints[1].kind(), 'M');
    EXPECT_EQ(prints[1].elements(), "\x1f+2\x1f+3\x1f-4");
    deleteQuestions(parsed.value);
}

// The distance a plain full table gives, to check the banded one against.
size_t plainLevenshtein(std::string_view a, std::string_view b) {
    std::vector<size_t> previous(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) {
        previous[j] = j;
    }
    for (size_t i = 1; i <= a.size(); ++i) {
        std::vector<size_t> current(b.size() + 1);
        current[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            // In order: keep or substitute a character, delete one of `a`, insert one of `b`.
            current[j] = std::min({previous[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1),
                                   previous[j] + 1, current[j - 1] + 1});
        }
        previous = std::move(current);
    }
    return previous[b.size()];
}

TEST(Carry, Similarity) {
    const std::string four(4096, 'x');
    // One character past the longest text that is still measured, so the rows below test both
    // sides of that boundary.
    const std::string five(4097, 'x');
    struct Row {
        std::string a;
        std::string b;
        uint64_t numerator;
        uint64_t denominator;
    };
    const Row rows[] = {
        {"", "", 1, 1},
        {"", "abc", 0, 3},
        {"kitten", "sitting", 4, 7},
        {"Capital of France?", "Capital of Spain?", 13, 18},
        {"abcd", "dcba", 0, 4},
        {four, four + "", 4096, 4096},
        {four, std::string(4095, 'x') + "y", 4095, 4096},
        {five, five, 1, 1},
        {five, std::string(4096, 'x') + "y", 0, 1},
        {five, four, 0, 1},
    };
    for (const Row& row : rows) {
        const Similarity s = similarity(row.a, row.b);
        // Cross-multiplied, so the fraction need not be in lowest terms and nothing is rounded.
        // The products stay near 4096 * 4096, far within 64 bits.
        EXPECT_EQ(s.numerator * row.denominator, row.numerator * s.denominator)
            << row.a.substr(0, 20) << " / " << row.b.substr(0, 20);
        // A result of 0/0 would satisfy the cross-multiplication for every row, so the denominator
        // is checked separately.
        EXPECT_NE(s.denominator, 0u);
    }
    // The band gives the full distance within its limit and limit + 1 past it.
    const std::pair<std::string, std::string> pairs[] = {
        {"kitten", "sitting"}, {"", "abc"},      {"abc", ""},         {"flaw", "lawn"},
        {"abcdef", "fedcba"},  {"aaaa", "aaab"}, {"gumbo", "gambol"}, {"x", "yyyyyyyy"},
    };
    for (const auto& [a, b] : pairs) {
        const size_t full = plainLevenshtein(a, b);
        // The largest distance among the pairs is 8, so the limits run from below each distance to
        // above it. For "kitten" and "sitting", limits 0, 1 and 2 give 1, 2 and 3, and each limit
        // from 3 on gives the true 3.
        for (size_t limit = 0; limit <= 9; ++limit) {
            EXPECT_EQ(boundedLevenshtein(a, b, limit), std::min(full, limit + 1))
                << a << " / " << b << " within " << limit;
        }
    }
}

} // namespace
