#include "stringUtils.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace {

// White space as the folding sees it: space, tab, line feed, vertical tab,
// form feed and carriage return.
constexpr std::array<bool, 256> blanks = [] {
    std::array<bool, 256> table{};
    for (unsigned char c : {' ', '\t', '\n', '\v', '\f', '\r'}) {
        table[c] = true;
    }
    return table;
}();

bool isBlank(char c) {
    return blanks[(unsigned char)c];
}

// What a run of `length` white-space characters beginning with `first` becomes.
char foldedRun(size_t length, char first, bool tabsToSpace) {
    return length == 1 && !(tabsToSpace && first == '\t') ? first : ' ';
}

// True when none of the eight bytes of `word` folds and none begins a run that
// the next byte might go on: no byte below a space, no two spaces side by side
// and no space last.
bool copiesWhole(uint64_t word) {
    constexpr uint64_t ones = 0x0101010101010101;
    constexpr uint64_t highs = 0x8080808080808080;
    uint64_t controls = (word - ones * 0x20) & ~word & highs;
    uint64_t notSpace = word ^ (ones * ' ');
    uint64_t spaces = ~(((notSpace & ~highs) + ~highs) | notSpace) & highs;
    return controls == 0 && (spaces & (spaces << 8)) == 0 && (spaces >> 56) == 0;
}

// Line feeds are dropped first, so the runs are those of the text without them.
// A run of two or more white-space characters becomes one space; so does a lone
// tab when tabs become spaces; any other lone white-space character stays.
// Writes the folded text to `out` as it reads, eight bytes at a time where
// nothing in them folds; returns its length.
size_t foldTo(char* out, std::string_view text, bool tabsToSpace) {
    const char* data = text.data();
    const size_t n = text.size();
    char* write = out;
    size_t runLength = 0;
    char runFirst = 0;
    size_t k = 0;
    while (k < n) {
        if (runLength == 0 && k + 8 <= n) {
            uint64_t word;
            std::memcpy(&word, data + k, 8);
            if (copiesWhole(word)) {
                std::memcpy(write, &word, 8);
                write += 8;
                k += 8;
                continue;
            }
        }
        char c = data[k++];
        if (c == '\n') {
            continue;
        }
        if (isBlank(c)) {
            if (runLength++ == 0) {
                runFirst = c;
            }
            continue;
        }
        if (runLength > 0) {
            *write++ = foldedRun(runLength, runFirst, tabsToSpace);
            runLength = 0;
        }
        *write++ = c;
    }
    if (runLength > 0) {
        *write++ = foldedRun(runLength, runFirst, tabsToSpace);
    }
    return size_t(write - out);
}

std::string fold(std::string_view text, bool tabsToSpace) {
    // Folding only shortens the text, so it is written straight into the
    // string's own bytes, made once at the text's length.
    std::string out(text.size(), '\0');
    out.resize(foldTo(out.data(), text, tabsToSpace));
    return out;
}

} // namespace

std::string cleanContent(std::string_view answer) {
    return fold(answer, true);
}

std::string foldLines(std::string_view text) {
    return fold(text, false);
}

size_t foldLinesTo(char* out, std::string_view text) {
    return foldTo(out, text, false);
}
