#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "parser.h"
#include "replay.h"

// Carrying a history across an edit: an edited question continues the history
// of the question it was, wherever the edit was made. Questions pair by
// content, inside the gaps of an alignment of the two files' keys, and only
// when they are recognisably the same question.

struct CarryPair {
    uint64_t key;     // the question as it is now
    uint64_t fromKey; // the one whose history it continues
};

// One question of a file as the carry rule sees it.
struct QuestionPrint {
    uint64_t key;          // its key (key.h)
    std::string canonical; // its canonical bytes (the kind letter, 0x1F, the folded text, ...)
    size_t textEnd;        // where the folded question text ends in `canonical` (e starts here)

    char kind() const { return canonical.empty() ? 0 : canonical[0]; }
    // The folded question text.
    std::string_view text() const;
    // The canonical bytes after the question text: the elements' fields.
    std::string_view elements() const;
    bool operator==(const QuestionPrint&) const = default;
};

// The prints of a file's questions in file order (what `transpile` gives).
std::vector<QuestionPrint> questionPrints(const std::vector<Question*>& questions);
std::vector<QuestionPrint> questionPrints(const std::vector<std::unique_ptr<Question>>& questions);

// The carries an edit calls for, old -> new, in the new questions' file order.
// The keys are aligned by a longest common subsequence (of several, the one
// whose matched old positions, then new positions, are lexicographically
// smallest); only an old and a new question of the same gap between aligned
// keys may pair. An old question pairs when its key has a history and is gone
// from the new file, a new one when its key has none, both of one kind, and
// the pair is an edit: (a) the same question text, (b) the same elements and a
// text at least half similar, or (c) both at least 80% similar. Each gap pairs
// one to one, best first. A key carried to once is not carried to again: a
// second carry to it would change nothing.
std::vector<CarryPair> carriesAcrossEdit(const std::vector<QuestionPrint>& before,
                                         const std::vector<QuestionPrint>& after,
                                         const std::function<bool(uint64_t)>& hasState);

// The carries a save calls for, comparing the text the buffer was loaded from
// (or last saved) with the text saved. A text that does not read pairs nothing.
std::vector<CarryPair> carriesForSave(std::string loadedText, std::string savedText,
                                      const History& history);

// 1 - levenshtein(a, b) / max(|a|, |b|) over bytes as a fraction
// `numerator / denominator` (1/1 for two empty texts); a text of more than
// 4096 bytes is 1/1 with an equal text and 0/1 with any other.
struct Similarity {
    uint64_t numerator;
    uint64_t denominator;
};
Similarity similarity(std::string_view a, std::string_view b);

// The byte edit distance of `a` and `b` when it is at most `limit`, else
// `limit + 1`; work grows with `limit` times the shorter length.
size_t boundedLevenshtein(std::string_view a, std::string_view b, size_t limit);
