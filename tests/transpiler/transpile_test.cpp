/*
 * Tests the transpile entry points from text to questions, errors and printed output. Cases build
 * a Transpiled, which runs transpile and frees its questions at scope end, then compare
 * describeAll's one-line forms or the output caught by printedBy. The debug switch, the process
 * locale and queued standard output outlive a single call, so tests set the switch themselves,
 * flush around captures and put the locale back.
 */
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

#include "config.h"
#include "testSupport.h"

namespace {

TEST(Transpile, BlankFileGivesNoQuestionsAndOnlyTheTime) {
    for (const char* blank : {"", " \n\t \n"}) {
        Transpiled transpiled(blank, true);
        EXPECT_EQ(transpiled.result.error, "");
        EXPECT_EQ(transpiled.result.row, -1);
        EXPECT_EQ(transpiled.result.column, -1);
        EXPECT_TRUE(transpiled.questions().empty());
        EXPECT_EQ(transpiled.result.value.lastTrainedAt, 0);
        EXPECT_EQ(printedBy(blank), "Transpilation time: # ms\n");
    }
}

TEST(Transpile, LexicalFailurePrintsNothing) {
    EXPECT_EQ(printedBy("- q > - a]"), "");
}

TEST(Transpile, GrammarFailureStopsAfterTheLexerDump) {
    // Positions are row:column. A fragment's column is that of the token before it plus one per
    // blank, so "q" reads 1:2 although it is the third byte.
    EXPECT_EQ(printedBy("- q >"), "SECTION: Lexer output:\n"
                                  "Token count: 4\n"
                                  "dash element start: \"-\" (1:1)\n"
                                  "text fragment: \"q\" (1:2)\n"
                                  "question end symbol: \">\" (1:5)\n"
                                  "end of file: \"\" (1:6)\n"
                                  "SECTION END: Lexer output\n");
}

TEST(Transpile, WithoutDebugOnlyTheTimeIsPrinted) {
    EXPECT_EQ(printedBy("- q > - a", false), "Transpilation time: # ms\n");
    // A failed run prints no timing line, since transpile shows the time only on success.
    EXPECT_EQ(printedBy("- q >", false), "");
}

// The silent entry prints nothing even when the dumps are on, leaves the switch
// as it is, and gives what transpile gives.
TEST(Transpile, SilentlyPrintsNothing) {
    for (const char* text : {"- q > + a - b\n- r > - g: - c", "- q >", "- q > - a]"}) {
        Transpiled expected(text);
        for (bool isDebug : {true, false}) {
            Transpiled setsTheSwitch("", isDebug);
            // The run above may have queued its own timing line; flushed after the capture began,
            // it would count as output of transpileSilently.
            flushOut();
            testing::internal::CaptureStdout();
            Result<ParseInfo> silent = transpileSilently(text);
            flushOut();
            EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << text;
            EXPECT_EQ(debug, isDebug);
            EXPECT_EQ(silent.error, expected.result.error) << text;
            EXPECT_EQ(silent.row, expected.result.row) << text;
            EXPECT_EQ(silent.column, expected.result.column) << text;
            EXPECT_EQ(describeAll(silent.value.questions), describeAll(expected.questions()));
            // This result is not held by a Transpiled, so its questions are freed by hand.
            deleteQuestions(silent.value);
        }
    }
}

TEST(Transpile, SetsTheDebugSwitch) {
    Transpiled on("", true);
    EXPECT_TRUE(debug);
    Transpiled off("", false);
    EXPECT_FALSE(debug);
}

TEST(Transpile, CallsAreIndependent) {
    Transpiled failed("- [x] q > - a");
    EXPECT_EQ(failed.result.error, "Parsing error: error parsing cooldown");
    Transpiled unclosed("- [1");
    EXPECT_FALSE(unclosed.ok());
    Transpiled good("01.01.2000\n- q > - a");
    EXPECT_EQ(good.result.error, "");
    EXPECT_EQ(good.questions().size(), 1u);
    EXPECT_EQ(good.result.value.lastTrainedAt, 946684800);
    // The "[" left open two calls earlier must not let this "]" pass.
    Transpiled next("- r > - b]");
    EXPECT_EQ(next.result.error,
              "Lexical analysis error: Cannot end identifier if it is not started");
    EXPECT_EQ(next.result.value.lastTrainedAt, 0);
}

// A file saved with Windows line ends reads like one with "\n" line ends.
TEST(Transpile, WindowsLineEnds) {
    Transpiled windows("03.04.2024 18\\:30\r\n- q >\r\n\t- a\r\n\t- b\r\r\n");
    ASSERT_EQ(windows.result.error, "");
    // 3 April 2024, 18:30 UTC: the day comes before the month.
    EXPECT_EQ(windows.result.value.lastTrainedAt, 1712169000);
    // Of "\r\r\n" only the last two bytes fold to "\n"; the first "\r" stays in the answer, as
    // trimming takes only spaces, tabs and line feeds.
    EXPECT_EQ(describeAll(windows.questions()),
              std::vector<std::string>{"Regular 0 \"q\": -\"a\" -\"b\r\""});
}

// Cooldowns read the same whatever the process's numeric locale: in one with a
// decimal comma, "2.50" must not read as 2.
class DecimalComma : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        directory =
            std::filesystem::temp_directory_path() / ("krel-locale-" + std::to_string(::getpid()));
        std::filesystem::create_directories(directory);
        std::string command = "localedef -i de_DE -f UTF-8 '" +
                              (directory / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
        // The exit status is not checked here: without the locale, setlocale returns null and the
        // test skips.
        std::system(command.c_str());
        setenv("LOCPATH", directory.c_str(), 1);
    }
    static void TearDownTestSuite() {
        unsetenv("LOCPATH");
        std::filesystem::remove_all(directory);
    }
    void TearDown() override { std::setlocale(LC_ALL, "C"); }

    static inline std::filesystem::path directory;
};

TEST_F(DecimalComma, CooldownsIgnoreTheLocale) {
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) {
        GTEST_SKIP() << "no locale with a decimal comma could be made";
    }
    // Proves that the locale took effect: strtod stops at the "." and returns 2.
    ASSERT_EQ(std::strtod("2.50", nullptr), 2.0) << "the locale does not use a decimal comma";
    Transpiled transpiled("- [2.50] q > - a\n- [ 1e2x] r > - b");
    ASSERT_EQ(transpiled.result.error, "");
    EXPECT_EQ(transpiled.questions()[0]->Cooldown, 2.5);
    // The number ends at the "x": 1e2 is 100.
    EXPECT_EQ(transpiled.questions()[1]->Cooldown, 100.0);
}

} // namespace
