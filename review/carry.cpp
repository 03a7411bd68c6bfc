#include "carry.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "key.h"
#include "keyMap.h"
#include "loadFile.h"

namespace {

// Texts longer than this are compared for equality only: a distance over them
// would cost their product.
constexpr size_t longText = 4096;

// An alignment of more matching pairs than this (a question repeated thousands
// of times on both sides) aligns the common start only: the pairs would take
// more memory than the file.
constexpr size_t pairLimit = size_t(1) << 24;

// The similarity of `a` and `b` when their distance is at most max(|a|, |b|) /
// `divisor` (1: any), else nothing.
std::optional<Similarity> similarWithin(std::string_view a, std::string_view b, size_t divisor) {
    if (a.empty() && b.empty()) {
        return Similarity{1, 1};
    }
    if (a.size() > longText || b.size() > longText) {
        if (a == b) {
            return Similarity{1, 1};
        }
        return divisor == 1 ? std::optional(Similarity{0, 1}) : std::nullopt;
    }
    const size_t longest = std::max(a.size(), b.size());
    const size_t limit = longest / divisor;
    const size_t distance = boundedLevenshtein(a, b, limit);
    if (distance > limit) {
        return std::nullopt;
    }
    return Similarity{longest - distance, longest};
}

// The positions (old, new) of the aligned keys, in order.
std::vector<std::pair<uint32_t, uint32_t>> alignKeys(const std::vector<QuestionPrint>& before,
                                                     const std::vector<QuestionPrint>& after) {
    const size_t n = before.size();
    const size_t m = after.size();
    std::vector<std::pair<uint32_t, uint32_t>> aligned;
    // A common start belongs to the smallest alignment: any other can be moved
    // onto it without growing either list of positions.
    size_t start = 0;
    while (start < n && start < m && before[start].key == after[start].key) {
        aligned.emplace_back(uint32_t(start), uint32_t(start));
        ++start;
    }
    if (start == n || start == m) {
        return aligned;
    }

    // The rest: the matching pairs in (old, new) order, and for each the
    // longest chain it begins, by a Fenwick tree of maxima over new positions.
    std::vector<std::pair<uint64_t, uint32_t>> newByKey;
    newByKey.reserve(m - start);
    for (size_t j = start; j < m; ++j) {
        newByKey.emplace_back(after[j].key, uint32_t(j));
    }
    std::sort(newByKey.begin(), newByKey.end());
    struct Match {
        uint32_t old;
        uint32_t now;
        uint32_t chain = 0;
    };
    std::vector<Match> matches;
    for (size_t i = start; i < n; ++i) {
        auto [first, last] = std::equal_range(
            newByKey.begin(), newByKey.end(), std::pair(before[i].key, uint32_t(0)),
            [](const auto& x, const auto& y) { return x.first < y.first; });
        if (size_t(last - first) > pairLimit - matches.size()) {
            return aligned;
        }
        for (auto it = first; it != last; ++it) {
            matches.push_back({uint32_t(i), it->second});
        }
    }
    if (matches.empty()) {
        return aligned;
    }
    // Index r = m - 1 - new position, so that "a later new position" is a
    // prefix of the tree.
    const size_t width = m - start;
    std::vector<uint32_t> tree(width + 1, 0);
    auto longestBefore = [&](size_t r) { // max over indices < r
        uint32_t best = 0;
        for (; r > 0; r &= r - 1) {
            best = std::max(best, tree[r]);
        }
        return best;
    };
    auto raise = [&](size_t r, uint32_t value) {
        for (++r; r <= width; r += r & (~r + 1)) {
            tree[r] = std::max(tree[r], value);
        }
    };
    uint32_t longest = 0;
    for (size_t end = matches.size(); end > 0;) {
        // One old position at a time: its matches must not chain to each other.
        size_t begin = end;
        while (begin > 0 && matches[begin - 1].old == matches[end - 1].old) {
            --begin;
        }
        for (size_t k = begin; k < end; ++k) {
            matches[k].chain = 1 + longestBefore(m - 1 - matches[k].now);
            longest = std::max(longest, matches[k].chain);
        }
        for (size_t k = begin; k < end; ++k) {
            raise(m - 1 - matches[k].now, matches[k].chain);
        }
        end = begin;
    }
    // The first match in (old, new) order that still completes a longest chain
    // is the smallest old position and, for it, the smallest new one; those
    // passed over can never serve later.
    int64_t lastOld = -1;
    int64_t lastNew = -1;
    uint32_t need = longest;
    for (const Match& match : matches) {
        if (need == 0) {
            break;
        }
        if (int64_t(match.old) > lastOld && int64_t(match.now) > lastNew && match.chain == need) {
            aligned.emplace_back(match.old, match.now);
            lastOld = match.old;
            lastNew = match.now;
            --need;
        }
    }
    return aligned;
}

// A candidate pair that is an edit, with its rank.
struct Edit {
    int rule;         // 0 (a), 1 (b), 2 (c)
    Similarity score; // similarity(q) + similarity(e)
    uint32_t old;
    uint32_t now;
};

Similarity sum(Similarity x, Similarity y) {
    return {x.numerator * y.denominator + y.numerator * x.denominator,
            x.denominator * y.denominator};
}

bool ranksBefore(const Edit& x, const Edit& y) {
    if (x.rule != y.rule) {
        return x.rule < y.rule;
    }
    const uint64_t left = x.score.numerator * y.score.denominator;
    const uint64_t right = y.score.numerator * x.score.denominator;
    if (left != right) {
        return left > right;
    }
    if (x.old != y.old) {
        return x.old < y.old;
    }
    return x.now < y.now;
}

// The edit `before` -> `after` is, if it is one.
std::optional<Edit> editOf(const QuestionPrint& before, const QuestionPrint& after) {
    const std::string_view q0 = before.text();
    const std::string_view q1 = after.text();
    const std::string_view e0 = before.elements();
    const std::string_view e1 = after.elements();
    if (q0 == q1) {
        return Edit{0, sum({1, 1}, *similarWithin(e0, e1, 1)), 0, 0};
    }
    if (e0 == e1) {
        if (std::optional<Similarity> text = similarWithin(q0, q1, 2)) {
            return Edit{1, sum(*text, {1, 1}), 0, 0};
        }
    }
    // The shorter comparison first: most candidates fail it.
    const bool elementsFirst = e0.size() + e1.size() < q0.size() + q1.size();
    std::optional<Similarity> first =
        elementsFirst ? similarWithin(e0, e1, 5) : similarWithin(q0, q1, 5);
    if (!first) {
        return std::nullopt;
    }
    std::optional<Similarity> second =
        elementsFirst ? similarWithin(q0, q1, 5) : similarWithin(e0, e1, 5);
    if (!second) {
        return std::nullopt;
    }
    return Edit{2, sum(*first, *second), 0, 0};
}

} // namespace

std::string_view QuestionPrint::text() const {
    const size_t begin = std::min<size_t>(2, canonical.size());
    return std::string_view(canonical).substr(begin, std::max(textEnd, begin) - begin);
}

std::string_view QuestionPrint::elements() const {
    return std::string_view(canonical).substr(std::min(textEnd, canonical.size()));
}

size_t boundedLevenshtein(std::string_view a, std::string_view b, size_t limit) {
    if (a.size() > b.size()) {
        std::swap(a, b);
    }
    const size_t n = a.size();
    const size_t m = b.size();
    const size_t outside = limit + 1;
    if (m - n > limit) {
        return outside;
    }
    if (n == 0) {
        return m;
    }
    // Two rows over the longer text, each computed only within `limit` of the
    // diagonal; a path leaving that band costs more than `limit` anyway.
    thread_local std::vector<size_t> rows;
    rows.assign(2 * (m + 1), outside);
    size_t* previous = rows.data();
    size_t* current = rows.data() + m + 1;
    for (size_t j = 0; j <= std::min(m, limit); ++j) {
        previous[j] = j;
    }
    for (size_t i = 1; i <= n; ++i) {
        const size_t low = i > limit ? i - limit : 0;
        const size_t high = std::min(m, i + limit);
        size_t rowLeast = outside;
        if (low == 0) {
            current[0] = i;
            rowLeast = i;
        } else {
            current[low - 1] = outside;
        }
        const char c = a[i - 1];
        for (size_t j = std::max<size_t>(low, 1); j <= high; ++j) {
            size_t value = previous[j - 1] + (c == b[j - 1] ? 0 : 1);
            value = std::min(value, previous[j] + 1);
            value = std::min(value, current[j - 1] + 1);
            value = std::min(value, outside);
            current[j] = value;
            rowLeast = std::min(rowLeast, value);
        }
        if (high < m) {
            current[high + 1] = outside;
        }
        if (rowLeast > limit) {
            return outside;
        }
        std::swap(previous, current);
    }
    return std::min(previous[m], outside);
}

Similarity similarity(std::string_view a, std::string_view b) {
    return *similarWithin(a, b, 1);
}

std::vector<QuestionPrint> questionPrints(const std::vector<Question*>& questions) {
    std::vector<QuestionPrint> prints(questions.size());
    for (size_t n = 0; n < questions.size(); ++n) {
        QuestionPrint& print = prints[n];
        print.textEnd = writeCanonicalBytes(*questions[n], print.canonical);
        print.key = canonicalKey(print.canonical);
    }
    return prints;
}

std::vector<QuestionPrint> questionPrints(const std::vector<std::unique_ptr<Question>>& questions) {
    std::vector<Question*> plain;
    plain.reserve(questions.size());
    for (const std::unique_ptr<Question>& question : questions) {
        plain.push_back(question.get());
    }
    return questionPrints(plain);
}

std::vector<CarryPair> carriesAcrossEdit(const std::vector<QuestionPrint>& before,
                                         const std::vector<QuestionPrint>& after,
                                         const std::function<bool(uint64_t)>& hasState) {
    if (before.empty() || after.empty()) {
        return {};
    }
    KeySet newKeys(after.size());
    for (const QuestionPrint& print : after) {
        newKeys.insert(print.key);
    }
    std::vector<std::pair<uint32_t, uint32_t>> aligned = alignKeys(before, after);
    aligned.emplace_back(uint32_t(before.size()), uint32_t(after.size())); // closes the last gap

    std::vector<Edit> pairs;
    std::vector<uint32_t> oldCandidates;
    std::vector<uint32_t> newCandidates;
    std::vector<Edit> edits;
    std::vector<char> oldTaken(before.size(), 0);
    std::vector<char> newTaken(after.size(), 0);
    uint32_t oldStart = 0;
    uint32_t newStart = 0;
    for (const auto& [oldEnd, newEnd] : aligned) {
        oldCandidates.clear();
        newCandidates.clear();
        for (uint32_t j = newStart; j < newEnd; ++j) {
            if (!hasState(after[j].key)) {
                newCandidates.push_back(j);
            }
        }
        if (!newCandidates.empty()) {
            for (uint32_t i = oldStart; i < oldEnd; ++i) {
                if (!newKeys.contains(before[i].key) && hasState(before[i].key)) {
                    oldCandidates.push_back(i);
                }
            }
        }
        edits.clear();
        for (uint32_t i : oldCandidates) {
            for (uint32_t j : newCandidates) {
                if (before[i].kind() != after[j].kind()) {
                    continue;
                }
                if (std::optional<Edit> edit = editOf(before[i], after[j])) {
                    edit->old = i;
                    edit->now = j;
                    edits.push_back(*edit);
                }
            }
        }
        std::sort(edits.begin(), edits.end(), ranksBefore);
        for (const Edit& edit : edits) {
            if (!oldTaken[edit.old] && !newTaken[edit.now]) {
                oldTaken[edit.old] = 1;
                newTaken[edit.now] = 1;
                pairs.push_back(edit);
            }
        }
        oldStart = oldEnd + 1;
        newStart = newEnd + 1;
    }
    std::sort(pairs.begin(), pairs.end(),
              [](const Edit& x, const Edit& y) { return x.now < y.now; });
    std::vector<CarryPair> carries;
    KeySet carriedTo;
    for (const Edit& edit : pairs) {
        if (carriedTo.insert(after[edit.now].key)) {
            carries.push_back({after[edit.now].key, before[edit.old].key});
        }
    }
    return carries;
}

std::vector<CarryPair> carriesForSave(std::string loadedText, std::string savedText,
                                      const History& history) {
    LoadedFile loaded = loadQuestionText({}, std::move(loadedText), LoadOutput::Silent);
    if (!loaded.isGood()) {
        return {};
    }
    LoadedFile saved = loadQuestionText({}, std::move(savedText), LoadOutput::Silent);
    if (!saved.isGood()) {
        return {};
    }
    return carriesAcrossEdit(questionPrints(loaded.questions), questionPrints(saved.questions),
                             [&history](uint64_t key) { return history.find(key) != nullptr; });
}
