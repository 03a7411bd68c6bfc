#include "stringUtils.h"

#include <array>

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

// True when folding would leave `text` as it is: no line feed, no tab (when
// tabs become spaces) and no two white-space characters side by side.
bool isFolded(std::string_view text, bool tabsToSpace) {
    bool previousBlank = false;
    for (char c : text) {
        if (c == '\n' || (tabsToSpace && c == '\t')) {
            return false;
        }
        bool blank = isBlank(c);
        if (blank && previousBlank) {
            return false;
        }
        previousBlank = blank;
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
    std::string out;
    out.reserve(text.size());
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
            out += foldedRun(runLength, runFirst, tabsToSpace);
            runLength = 0;
        }
        out += c;
    }
    if (runLength > 0) {
        out += foldedRun(runLength, runFirst, tabsToSpace);
    }
    return out;
}

} // namespace

std::string cleanContent(std::string_view answer) {
    return fold(answer, true);
}

std::string foldLines(std::string_view text) {
    return fold(text, false);
}
