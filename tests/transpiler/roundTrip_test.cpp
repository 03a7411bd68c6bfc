#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "roundTrip.h"
#include "testSupport.h"

namespace {

// Transpiles `text`, writes its questions and reads them back: the same
// questions must come back, and no header time.
void expectRoundTrip(const std::string& text) {
    Transpiled original(text);
    ASSERT_EQ(original.result.error, "") << roundTrip::quoted(text);
    EXPECT_EQ(sameQuestions(original.questions(), transpiledWithDumps(text)->questions()), "");
    std::string written = outputKrel(original.questions());
    Transpiled reread(written);
    ASSERT_EQ(reread.result.error, "") << roundTrip::quoted(written);
    EXPECT_EQ(reread.result.value.lastTrainedAt, 0);
    EXPECT_EQ(sameQuestions(original.questions(), reread.questions()), "")
        << roundTrip::quoted(text) << " was written as " << roundTrip::quoted(written);
}

std::vector<std::string> exampleFiles() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(KREL_EXAMPLES)) {
        if (entry.path().extension() == ".krel") {
            names.push_back(entry.path().stem().string());
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A file's stem as a test name: other characters than letters and digits become "_".
std::string exampleName(std::string stem) {
    for (char& c : stem) {
        if (!std::isalnum((unsigned char)c)) {
            c = '_';
        }
    }
    return stem;
}

class Example : public testing::TestWithParam<std::string> {};

TEST_P(Example, ComesBackTheSame) {
    std::ifstream file(std::filesystem::path(KREL_EXAMPLES) / (GetParam() + ".krel"),
                       std::ios::binary);
    ASSERT_TRUE(file);
    std::stringstream text;
    text << file.rdbuf();
    Transpiled transpiled(text.str());
    ASSERT_EQ(transpiled.result.error, "");
    EXPECT_FALSE(transpiled.questions().empty());
    expectRoundTrip(text.str());
}

INSTANTIATE_TEST_SUITE_P(RoundTrip, Example, testing::ValuesIn(exampleFiles()),
                         [](const auto& info) { return exampleName(info.param); });

struct HazardCase {
    const char* name;
    std::string input;
};

void PrintTo(const HazardCase& c, std::ostream* os) {
    printCase(c.name, c.input, os);
}

class Hazard : public testing::TestWithParam<HazardCase> {};

TEST_P(Hazard, ComesBackTheSame) {
    expectRoundTrip(GetParam().input);
}

const HazardCase hazardCases[] = {
    // Carriage returns: at the end of an element, and inside a group question's text.
    {"CarriageReturnEndsAnElement", "- q > - a\r- b\r\r\n"},
    {"CarriageReturnLineFeedInGroupText", "- a\\\r\\\nb > - g: - e"},
    {"CarriageReturnEndsAQuestion", "- q\r > - a"},
    // Folding can leave a space at either end of a text, or nothing but one.
    {"FoldedLeadingSpace", "- \v a > - \f\fb"},
    {"FoldedTrailingSpace", "- a \v > - b\r\r - g\v\v: - \f \f"},
    {"FoldedToASpace", "- \r \r > - \v\v + \f\f"},
    // Cooldowns of every kind, to two decimals.
    {"Cooldowns",
     "- [\\-1] a > - x\n- [\\-0] b > - x\n- [\\-0.001] c > - x\n- [nan] d > - x\n"
     "- [\\-nan] e > - x\n- [inf] f > - x\n- [\\-inf] g > - x\n- [1e308] h > - x\n"
     "- [\\-1.7e308] i > - x\n- [0.005] j > - x\n- [0.015] k > - x\n- [123456789.125] l > - x"},
    // A text that does not begin with a letter or digit, followed by a long word.
    {"LeadInInsideTheText", "- \xc3\xa9" + std::string(60, 'a') + " > - \\-" +
                                std::string(60, 'b') + " - g\\[" + std::string(60, 'c') +
                                ": - \xe2\x80\x94" + std::string(60, 'd')},
    {"LongGroupQuestionText", "- " + std::string(30, 'a') + " " + std::string(30, 'b') + "\t\t" +
                                  std::string(30, 'c') + "\n" + std::string(30, 'd') +
                                  " > - g: - e"},
    {"NoLettersOrDigits", "- ?? !! ?? !! ?? !! ?? !! ?? !! ?? !! ?? !! ?? !! ?? !! ?? > - ..."},
    // Lines in other scripts, and of markers alone, broken after a short lead-in.
    {"Russian", "- Какой город является столицей России и когда он был основан? > + Москва, "
                "основана в двенадцатом веке - Новгород - г: - Санкт\\-Петербург, основан "
                "Петром Первым в тысяча семьсот третьем году"},
    {"ChineseWithSpaces", "- 我们 今天 学习 中文 语法 和 词汇 的 用法 非常 重要 > -^ 我 是 学生 "
                          "我 是 学生 我 是 学生 我 是 学生 -^ 是"},
    {"MarkersAlone", "- \\- \\+ \\^ \\[ \\] \\\\ \\: \\> \\- \\+ \\^ \\[ "
                     "\\] \\\\ \\: \\> \\- \\+ \\^ \\[ \\] \\\\ > - \\-"
                     "\\-\\-\\- \\-\\-\\-\\- \\-\\-\\-\\- \\-\\-\\-\\- "
                     "\\-\\-\\-\\- \\-\\-\\-\\- \\-\\-\\-\\- \\: ?"},
    // A "+" element's ">" shifts the reading up to the last text of the file.
    {"ShiftedReadingToTheEnd", "- q > + a > - b"},
    {"ShiftedReadingThroughACooldown", "- q > + a > - [1] b > - c"},
    {"MarkersAsText", "- q > + a > - b > - c"},
};

INSTANTIATE_TEST_SUITE_P(RoundTrip, Hazard, testing::ValuesIn(hazardCases), CaseName());

// The comparison itself must notice each kind of difference.
TEST(RoundTrip, ComparisonFindsDifferences) {
    const char* base = "- [1] q > - a - b\n- r > - g: - e";
    const std::pair<const char*, const char*> changed[] = {
        {"- [1.01] q > - a - b\n- r > - g: - e", "question 1: cooldown 1.00 became 1.01"},
        {"- [1] q > - a + b\n- r > - g: - e", "question 1: type 0 became 1"},
        {"- [1] q > -^ a -^ b\n- r > - g: - e", "question 1: type 0 became 2"},
        {"- [1] q > - a - c\n- r > - g: - e", "question 1: choice 2: \"b\" became \"c\""},
        {"- [1] Q > - a - b\n- r > - g: - e", "question 1: text: \"q\" became \"Q\""},
        {"- [1] q > - a\n- r > - g: - e", "question 1: 2 choices became 1"},
        {"- [1] q > - a - b\n- r > - h: - e", "question 2: group 1: \"g\" became \"h\""},
        {"- [1] q > - a - b\n- r > - g: - e - f",
         "question 2: elements of group 1: \"e\" became \"e|f\""},
        {"- [1] q > - a - b\n- r\ns > - g: - e", "question 2: cleaned text: \"r\" became \"rs\""},
        {"- [1] q > - a - b\n- r > - g - e", "question 2: the kind of question changed"},
        {"- [1] q > - a - b", "2 questions became 1"},
    };
    Transpiled expected(base);
    for (const auto& [text, difference] : changed) {
        Transpiled actual(text);
        EXPECT_EQ(sameQuestions(expected.questions(), actual.questions()), difference) << text;
    }
    Transpiled same("- [1.001] q > - a - b\n- r\n  > - g: - e");
    EXPECT_EQ(sameQuestions(expected.questions(), same.questions()), "");
    Transpiled zero("- [\\-0.001] q > - a");
    Transpiled unset("- q > - a");
    EXPECT_EQ(sameQuestions(zero.questions(), unset.questions()), "");
}

} // namespace
