// Every input is two question files, before and after an edit (split at the
// first NUL byte, or else at the middle line), compared as a save compares
// them, with half of the keys taken to have a history. The carries must obey
// the rule's bounds; the banded distance must agree with a plain table.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "carry.h"
#include "loadFile.h"

namespace {

// Aborting makes libFuzzer report the input as a crash.
[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "carry_fuzz: %s\n", what);
    std::abort();
}

// Tests bit 7: a key whose low byte is 0x80 to 0xff has state, one with 0x00 to 0x7f has none. The
// answer depends on the key alone, so the carry rule and the checks on its result agree.
bool hasState(uint64_t key) {
    return (key >> 7 & 1) != 0;
}

// Prints come back even when the load failed, so callers must look at good before relying on them.
std::vector<QuestionPrint> printsOf(std::string text, bool& good) {
    LoadedFile loaded = loadQuestionText({}, std::move(text), LoadOutput::Silent);
    good = loaded.isGood();
    return questionPrints(loaded.questions);
}

// Edit distance kept in two rows: after row i, previous[j] is the distance from the first i bytes
// of a to the first j of b. For "ab" and "b" the rows are 0 1, then 1 1, then 2 1, which gives 1.
size_t plainDistance(std::string_view a, std::string_view b) {
    std::vector<size_t> previous(b.size() + 1);
    std::vector<size_t> current(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) {
        previous[j] = j;
    }
    for (size_t i = 1; i <= a.size(); ++i) {
        current[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            current[j] = std::min({previous[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1),
                                   previous[j] + 1, current[j - 1] + 1});
        }
        std::swap(previous, current);
    }
    return previous[b.size()];
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    size_t split = input.find('\0');
    size_t rest = split + 1;
    if (split == std::string_view::npos) {
        // The cut falls just after the first newline at or past the middle: 5 bytes with newlines
        // at 1 and 3 split into 4 and 1. With no such newline the second text is empty.
        split = input.find('\n', size / 2);
        split = split == std::string_view::npos ? size : split + 1;
        rest = split;
    }
    const std::string beforeText(input.substr(0, split));
    const std::string afterText(input.substr(std::min(rest, size)));

    {
        // At most 48 bytes a side keep the plain table small. This runs before the load, so inputs
        // that do not parse still test the distance.
        const std::string_view a = input.substr(0, std::min<size_t>(split, 48));
        const std::string_view b = input.substr(std::min(rest, size), 48);
        const size_t full = plainDistance(a, b);
        for (size_t limit : {size_t(0), size_t(1), size_t(3), full, full + 2}) {
            // A distance over the limit must come back as limit + 1: a full distance of 5 gives 4
            // under limit 3, but 5 under limits 5 and 7.
            if (boundedLevenshtein(a, b, limit) != std::min(full, limit + 1)) {
                fail("the banded distance differs from the plain one");
            }
        }
    }

    bool beforeGood = false;
    bool afterGood = false;
    const std::vector<QuestionPrint> before = printsOf(beforeText, beforeGood);
    const std::vector<QuestionPrint> after = printsOf(afterText, afterGood);
    if (!beforeGood || !afterGood) {
        return 0;
    }
    if (!carriesAcrossEdit(before, before, hasState).empty()) {
        fail("an unchanged file carries");
    }
    std::set<uint64_t> oldKeys;
    std::set<uint64_t> newKeys;
    for (const QuestionPrint& print : before) {
        oldKeys.insert(print.key);
    }
    for (const QuestionPrint& print : after) {
        newKeys.insert(print.key);
    }
    std::set<uint64_t> carriedTo;
    for (const CarryPair& carry : carriesAcrossEdit(before, after, hasState)) {
        if (!newKeys.contains(carry.key) || hasState(carry.key)) {
            fail("a carry to a key that is not new");
        }
        // The source must have been in the old text, be absent from the new one and have state to
        // hand over.
        if (!oldKeys.contains(carry.fromKey) || newKeys.contains(carry.fromKey) ||
            !hasState(carry.fromKey)) {
            fail("a carry from a key that is not gone");
        }
        if (!carriedTo.insert(carry.key).second) {
            fail("a key carried to twice");
        }
    }
    return 0;
}
