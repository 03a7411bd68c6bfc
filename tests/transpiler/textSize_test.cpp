#include <cstdint>
#include <string>
#include <string_view>
#include <sys/mman.h>

#include <gtest/gtest.h>

#include "api.h"
#include "lexer.h"

namespace {

constexpr size_t fourGiB = size_t{1} << 32;
constexpr const char* tooLarge = "the text is larger than 4 GiB";

// A view of 4 GiB that costs no memory: pages never touched are never made.
class HugeView : public testing::Test {
  protected:
    void SetUp() override {
        void* pages =
            mmap(nullptr, fourGiB, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (pages == MAP_FAILED) {
            GTEST_SKIP() << "no address space for a 4 GiB view";
        }
        data = static_cast<const char*>(pages);
    }
    void TearDown() override {
        if (data != nullptr) {
            munmap(const_cast<char*>(data), fourGiB);
        }
    }
    std::string_view view() const { return {data, fourGiB}; }

    const char* data = nullptr;
};

TEST_F(HugeView, TokenizeFailsAtTheFirstPosition) {
    Result<std::vector<Token>> lexed = tokenizeKrel(view());
    EXPECT_EQ(lexed.error, tooLarge);
    EXPECT_EQ(lexed.row, 1);
    EXPECT_EQ(lexed.column, 1);
    EXPECT_TRUE(lexed.value.empty());
}

TEST_F(HugeView, ScanFailsAtTheFirstByte) {
    TokenScan scan = scanTokens(view());
    EXPECT_EQ(scan.failure.error, tooLarge);
    EXPECT_EQ(scan.failure.row, 1);
    EXPECT_EQ(scan.failure.column, 1);
    EXPECT_EQ(scan.failureOffset, 0u);
    EXPECT_TRUE(scan.tokens.empty());
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool sanitized = true;
#elif defined(__has_feature)
constexpr bool sanitized = __has_feature(address_sanitizer);
#else
constexpr bool sanitized = false;
#endif

// transpile owns a std::string, which cannot be made without its bytes: the
// test fills 4 GiB and so does not run under the sanitizers, whose shadow
// memory would double it. It loads as the main window does, with the dumps,
// whose token count must not copy the text first.
TEST(TextSize, TranspileFailsInsteadOfReadingNothing) {
    if (sanitized) {
        GTEST_SKIP() << "needs 4 GiB of memory, too much beside the sanitizers";
    }
    std::string text(fourGiB, ' ');
    text[0] = 'x';
    Result<ParseInfo> result = transpile(std::move(text), true);
    EXPECT_EQ(result.error, std::string("Lexical analysis error: ") + tooLarge);
    EXPECT_EQ(result.row, 1);
    EXPECT_EQ(result.column, 1);
    EXPECT_TRUE(result.value.questions.empty());
}

} // namespace
