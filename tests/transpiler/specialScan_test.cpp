#include <cstdint>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "tokens.h"

namespace {

// Bytes that end a run of text: line feed, backslash and the special characters.
const std::string runEnders = "\n\\+-:>[]^";

size_t portable(const std::string& text, size_t from) {
    return scanRunEndPortably(text.data(), from, text.size()).end;
}
size_t scanned(const std::string& text, size_t from) {
    return scanRunEnd(text.data(), from, text.size()).end;
}
// Where the scan stops and the first byte it saw that folding changes.
std::pair<size_t, size_t> portableRun(const std::string& text, size_t from) {
    RunScan run = scanRunEndPortably(text.data(), from, text.size());
    return {run.end, run.foldsAt};
}
std::pair<size_t, size_t> scannedRun(const std::string& text, size_t from) {
    RunScan run = scanRunEnd(text.data(), from, text.size());
    return {run.end, run.foldsAt};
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
                    ASSERT_EQ(scannedRun(text, from), portableRun(text, from))
                        << "byte " << byte << " at " << at << " of " << length << " from " << from;
                }
            }
        }
    }
}

// The first byte that folding changes is one below a space or the second of
// two spaces, and only what stands before the run's end counts; spaces are
// placed across the edge of a 16-byte block as well.
TEST(SpecialScan, ScansFindTheFirstByteFoldingChanges) {
    struct Case {
        std::string text;
        size_t foldsAt;
    };
    const Case cases[] = {
        {"plain words here", 16},
        {"two  spaces", 4},
        {"a\ttab", 1},
        {"carriage\rreturn", 8},
        {"a\x01control", 1},
        {"fold after the end > a  b", 19},
        {std::string(15, 'x') + "  y", 16},
        {std::string(15, 'x') + " y z", 19},
        {std::string(14, 'x') + "  " + std::string(20, 'y'), 15},
        {std::string(31, 'x') + "  ", 32},
        {std::string(20, 'x') + "\t" + std::string(20, 'x') + "  ", 20},
        {std::string(40, 'x') + "-  ", 40},
        {"Größe naïve", 14},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(portableRun(c.text, 0).second, c.foldsAt) << c.text;
        EXPECT_EQ(scannedRun(c.text, 0).second, c.foldsAt) << c.text;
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
            ASSERT_EQ(scannedRun(text, from), portableRun(text, from)) << "round " << round;
            if (from == text.size()) {
                break;
            }
        }
    }
}

} // namespace
