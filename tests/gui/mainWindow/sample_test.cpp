/*
 * Transpiles each .krel file directly inside the memorybase folder and gathers over all of them
 * which features occur. A file with "broken" in its name must give an error, and any other must
 * give none. The flags are checked after the loop, so it does not matter which file supplies a
 * feature.
 */
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>

#include "api.h"

namespace fs = std::filesystem;

namespace {

std::string readFile(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

} // namespace

// The shipped memorybase shows every kind of question, a file long enough for
// the page row, cooldowns and a header, and exactly one file that fails, on
// purpose, to show an error box.
TEST(ShippedMemorybase, ShowsEveryFeatureAndOneDeliberateError) {
    int broken = 0;
    bool longFile = false, header = false, cooldown = false, group = false;
    bool kinds[3] = {false, false, false};
    for (const fs::directory_entry& entry : fs::directory_iterator(VANTLE_MEMORYBASE)) {
        if (entry.path().extension() != ".krel") {
            continue;
        }
        Result<ParseInfo> result = transpile(readFile(entry.path()), false);
        if (entry.path().filename().string().find("broken") != std::string::npos) {
            EXPECT_FALSE(result.error.empty()) << entry.path();
            ++broken;
            continue;
        }
        EXPECT_EQ(result.error, "") << entry.path();
        // True from nine questions on; |= keeps what an earlier file has already shown.
        longFile |= result.value.questions.size() > 8;
        header |= result.value.lastTrainedAt != 0;
        for (Question* question : result.value.questions) {
            cooldown |= question->Cooldown != 0;
            switch (kindOf(*question)) {
            case QuestionKind::Regular:
            case QuestionKind::MultiChoice:
            case QuestionKind::Order:
                // The type serves as the index into kinds, which has room for these three alone.
                // Groups are kept apart because the cast is meant for the multi-element kinds.
                kinds[static_cast<const MultiElementQuestion&>(*question).type] = true;
                break;
            case QuestionKind::Groups:
                group = true;
                break;
            }
        }
        // The questions are held by raw pointers, so they are freed here, after their last use.
        deleteQuestions(result.value);
    }
    EXPECT_EQ(broken, 1);
    EXPECT_TRUE(longFile);
    EXPECT_TRUE(header);
    EXPECT_TRUE(cooldown);
    EXPECT_TRUE(kinds[Regular] && kinds[MultiChoice] && kinds[Order] && group);
}
