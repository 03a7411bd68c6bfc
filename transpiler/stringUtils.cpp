#include "stringUtils.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace {

// White space as the folding sees it: space, tab, line feed, vertical tab,
// form feed and carriage return. Line feeds always need folding, tabs when
// they become spaces.
enum BlankClass : uint8_t { NotBlank, Blank, Folded };

constexpr std::array<std::array<uint8_t, 256>, 2> blankClasses = [] {
    std::array<std::array<uint8_t, 256>, 2> tables{};
    for (auto& table : tables) {
        for (unsigned char c : {' ', '\t', '\v', '\f', '\r'}) {
            table[c] = Blank;
        }
        table['\n'] = Folded;
    }
    tables[1]['\t'] = Folded;
    return tables;
}();

bool isBlank(char c) {
    return blankClasses[0][(unsigned char)c] != NotBlank;
}

// Whether the byte of class `blank`, after one of class `previous`, would be
// folded: a line feed (or tab) or the second of two white-space characters.
bool folds(uint8_t previous, uint8_t blank) {
    return blank == Folded || (blank & previous) != 0;
}

// True when folding would leave `text` as it is. Eight bytes are looked at
// together: with no byte below a space and no two spaces side by side, nothing
// in them folds.
bool isFolded(std::string_view text, bool tabsToSpace) {
    constexpr uint64_t ones = 0x0101010101010101;
    constexpr uint64_t highs = 0x8080808080808080;
    const std::array<uint8_t, 256>& classes = blankClasses[tabsToSpace];
    const char* data = text.data();
    uint8_t previous = NotBlank;
    size_t k = 0;
    for (; k + 8 <= text.size(); k += 8) {
        uint64_t word;
        std::memcpy(&word, data + k, 8);
        uint64_t controls = (word - ones * 0x20) & ~word & highs;
        uint64_t notSpace = word ^ (ones * ' ');
        uint64_t spaces = ~(((notSpace & ~highs) + ~highs) | notSpace) & highs;
        if (controls == 0 && (spaces & (spaces << 8)) == 0) {
            if (folds(previous, classes[(unsigned char)data[k]])) {
                return false;
            }
            previous = classes[(unsigned char)data[k + 7]];
            continue;
        }
        for (size_t j = k; j < k + 8; ++j) {
            uint8_t blank = classes[(unsigned char)data[j]];
            if (folds(previous, blank)) {
                return false;
            }
            previous = blank;
        }
    }
    for (; k < text.size(); ++k) {
        uint8_t blank = classes[(unsigned char)data[k]];
        if (folds(previous, blank)) {
            return false;
        }
        previous = blank;
    }
    return true;
}

// What a run of `length` white-space characters beginning with `first` becomes.
char foldedRun(size_t length, char first, bool tabsToSpace) {
    return length == 1 && !(tabsToSpace && first == '\t') ? first : ' ';
}

// Line feeds are dropped first, so the runs are those of the text without them.
// A run of two or more white-space characters becomes one space; so does a lone
// tab when tabs become spaces; any other lone white-space character stays.
std::string fold(std::string_view text, bool tabsToSpace) {
    if (isFolded(text, tabsToSpace)) {
        return std::string(text);
    }
    // Folding only shortens the text, so it is written into a copy's own bytes.
    std::string out(text.size(), '\0');
    char* write = out.data();
    size_t runLength = 0;
    char runFirst = 0;
    for (char c : text) {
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
    out.resize(size_t(write - out.data()));
    return out;
}

} // namespace

std::string cleanContent(std::string_view answer) {
    return fold(answer, true);
}

std::string foldLines(std::string_view text) {
    return fold(text, false);
}
