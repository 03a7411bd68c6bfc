#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "tokens.h"

namespace {

// Bytes that end a run of text: line feed, backslash and the special characters.
const std::string runEnders = "\n\\+-:>[]^";

size_t portable(const std::string& text, size_t from) {
    return scanRunEndPortably(text.data(), from, text.size());
}
size_t scanned(const std::string& text, size_t from) {
    return scanRunEnd(text.data(), from, text.size());
}

TEST(SpecialScan, PortableScanStopsAtEveryRunEnderAndNothingElse) {
    for (int byte = 0; byte < 256; ++byte) {
        std::string text = std::string(3, 'a') + char(byte) + "a";
        bool ends = runEnders.find(char(byte)) != std::string::npos;
        EXPECT_EQ(portable(text, 0), ends ? 3u : 5u) << "byte " << byte;
    }
}

// Every byte value at every place of blocks of 16 and of the tail after
// them, from several starting offsets: the wide scan must stop where the
// byte-at-a-time one does.
TEST(SpecialScan, WideScanAgreesWithThePortableOne) {
    for (int byte = 0; byte < 256; ++byte) {
        for (size_t length : {1u, 15u, 16u, 17u, 33u, 47u}) {
            for (size_t at = 0; at < length; ++at) {
                std::string text(length, 'x');
                text[at] = char(byte);
                for (size_t from : {0u, 1u, 7u}) {
                    if (from > length) {
                        continue;
                    }
                    ASSERT_EQ(scanned(text, from), portable(text, from))
                        << "byte " << byte << " at " << at << " of " << length << " from " << from;
                }
            }
        }
    }
}

TEST(SpecialScan, WideScanFindsTheFirstOfSeveral) {
    // splitmix64, so that the texts are the same on every run.
    uint64_t state = 7;
    auto next = [&state] {
        uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    };
    for (int round = 0; round < 2000; ++round) {
        std::string text(next() % 200, ' ');
        for (char& c : text) {
            c = next() % 40 == 0 ? runEnders[next() % runEnders.size()] : char(next() % 256);
        }
        for (size_t from = 0; from <= text.size(); from = scanned(text, from) + 1) {
            ASSERT_EQ(scanned(text, from), portable(text, from)) << "round " << round;
            if (from == text.size()) {
                break;
            }
        }
    }
}

} // namespace
