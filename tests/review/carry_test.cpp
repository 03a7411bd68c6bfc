#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "api.h"
#include "carry.h"
#include "key.h"
#include "reviewRecords.h"

namespace {

// The key of the only question of `text`.
uint64_t keyOfText(const char* text) {
    Result<ParseInfo> parsed = transpileSilently(text);
    EXPECT_EQ(parsed.value.questions.size(), 1u) << text;
    const uint64_t key = questionKey(*parsed.value.questions.at(0));
    deleteQuestions(parsed.value);
    return key;
}

const char* const capital = "- Capital of France? >\n\t- Paris\n";
const char* const capitalEdited = "- What is the capital of France? >\n\t- Paris\n";
const char* const river = "- Longest river? >\n\t- Nile\n";
const char* const riverEdited = "- The longest river? >\n\t- Nile\n";
const char* const choice = "- Which is even? >\n\t+ 2\n\t- 3\n";
const char* const order = "- Capital of France? >\n\t-^ Paris\n";

struct CarryCase {
    const char* name;
    std::string loaded;
    std::string saved;
    std::vector<const char*> withHistory;                     // questions that have a history
    std::vector<std::pair<const char*, const char*>> carries; // saved <- loaded
};

std::string join(std::initializer_list<const char*> questions) {
    std::string text;
    for (const char* q : questions) {
        text += q;
    }
    return text;
}

TEST(Carry, AfterASave) {
    const CarryCase cases[] = {
        {"an edited question",
         join({capital, river}),
         join({capitalEdited, river}),
         {capital, river},
         {{capitalEdited, capital}}},
        {"two edited",
         join({capital, river}),
         join({capitalEdited, riverEdited}),
         {capital, river},
         {{capitalEdited, capital}, {riverEdited, river}}},
        {"with its header",
         join({"01.01.2024\n", capital}),
         join({"02.02.2024\n", capitalEdited}),
         {capital},
         {{capitalEdited, capital}}},
        {"old one without a history", join({capital}), join({capitalEdited}), {}, {}},
        {"new one has a history of its own",
         join({capital}),
         join({capitalEdited}),
         {capital, capitalEdited},
         {}},
        {"another kind", join({capital}), join({order}), {capital}, {}},
        // Positions are compared: river's edit now stands where capital stood.
        {"the old question moved",
         join({capital, river}),
         join({riverEdited, capital}),
         {capital, river},
         {}},
        {"a question put in front",
         join({capital, river}),
         join({choice, capital, river}),
         {capital, river},
         {}},
        {"a question removed", join({capital, river}), join({river}), {capital, river}, {}},
        {"a question added at the end", join({capital}), join({capital, river}), {capital}, {}},
        {"unchanged", join({capital, river}), join({capital, river}), {capital, river}, {}},
        {"the saved text is broken", join({capital}), "- What is >", {capital}, {}},
        {"the loaded text was broken", "- broken ] >", join({capitalEdited}), {capital}, {}},
        {"one new key carried to once",
         join({capital, river}),
         join({capitalEdited, capitalEdited}),
         {capital, river},
         {{capitalEdited, capital}}},
        {"one old key carried twice",
         join({capital, capital}),
         join({capitalEdited, riverEdited}),
         {capital},
         {{capitalEdited, capital}, {riverEdited, capital}}},
    };
    for (const CarryCase& c : cases) {
        std::vector<LogRecord> records;
        for (const char* question : c.withHistory) {
            records.push_back(reviewAt("2024-01-01T08:00:00.000Z", keyOfText(question), 3));
        }
        const History history = replay(oneLog(records), farFuture());
        std::vector<std::pair<uint64_t, uint64_t>> expected;
        for (const auto& [saved, loaded] : c.carries) {
            expected.emplace_back(keyOfText(saved), keyOfText(loaded));
        }
        std::vector<std::pair<uint64_t, uint64_t>> carries;
        for (const CarryPair& pair : carriesForSave(c.loaded, c.saved, history)) {
            carries.emplace_back(pair.key, pair.fromKey);
        }
        EXPECT_EQ(carries, expected) << c.name;
    }
}

// Written and replayed, a carry keeps the history through the edit.
TEST(Carry, KeepsTheHistory) {
    const uint64_t before = keyOfText(capital);
    const uint64_t after = keyOfText(capitalEdited);
    std::vector<LogRecord> records = {reviewAt("2024-01-01T08:00:00.000Z", before, 3),
                                      reviewAt("2024-01-03T08:00:00.000Z", before, 3)};
    const History history = replay(oneLog(records), farFuture());
    const std::vector<CarryPair> carries = carriesForSave(capital, capitalEdited, history);
    ASSERT_EQ(carries.size(), 1u);
    records.push_back(carryAt("2024-01-04T08:00:00.000Z", carries[0].key, carries[0].fromKey));
    const History carried = replay(oneLog(records), farFuture());
    ASSERT_NE(carried.find(after), nullptr);
    EXPECT_EQ(carried.find(after)->reviews, 2u);
    EXPECT_EQ(carried.find(after)->stability, carried.find(before)->stability);
}

} // namespace
