/*
 * Checks that an empty text transpiles without an error or questions.
 */
#include <gtest/gtest.h>

#include "api.h"

TEST(Smoke, EmptyFileTranspiles) {
    auto result = transpile("", false);
    EXPECT_TRUE(result.error.empty());
    EXPECT_TRUE(result.value.questions.empty());
}
