#include <gtest/gtest.h>
#include <regex>
#include <string>

#include "mainWindow/mainWindow.h"

namespace {

TEST(Filename, IsTheLastPathElement) {
    struct Case {
        std::string path;
        std::string expected;
    };
    const Case cases[] = {
        {"/x/y/z.krel", "z.krel"},
        {"z.krel", "z.krel"},
        {"/", "/"},
        {"", ""},
        {"a/b/", "b/"},
        {"/home/ann/memorybase", "memorybase"},
        // A slash needs a byte before it to end an element.
        {"/memorybase", "/memorybase"},
        {"a//", "/"},
        {"//", "//"},
        // The pattern's dots stop at line breaks.
        {"dir/a\nb/c", "a"},
        {"\n\r/x/y", "y"},
        {"\n\n", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(getFilename(c.path), c.expected) << "path: " << testing::PrintToString(c.path);
    }
}

// Every path of up to six bytes over the characters that matter agrees with
// the pattern the captions are defined by.
TEST(FilenameOracle, AgreesWithThePatternOnAllShortPaths) {
    const std::regex lastPathElementExp("(.+\\/)*(.+)");
    const std::string alphabet = "a/\n\r";
    std::string path;
    for (int length = 0; length <= 6; ++length) {
        int combinations = 1;
        for (int i = 0; i < length; ++i) {
            combinations *= static_cast<int>(alphabet.size());
        }
        for (int code = 0; code < combinations; ++code) {
            path.clear();
            for (int i = 0, rest = code; i < length; ++i, rest /= 4) {
                path += alphabet[static_cast<size_t>(rest % 4)];
            }
            std::smatch match;
            std::string expected =
                std::regex_search(path, match, lastPathElementExp) ? match[2].str() : "";
            ASSERT_EQ(getFilename(path), expected) << "path: " << testing::PrintToString(path);
        }
    }
}

} // namespace
