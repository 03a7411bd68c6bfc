#include "carry.h"

#include <algorithm>
#include <unordered_set>

#include "api.h"
#include "catalogue.h"

namespace {

// The keys and kinds of a text's questions, or nothing when it is not correct.
bool questionsOf(std::string text, std::vector<CatalogueQuestion>& questions) {
    Result<ParseInfo> parsed = transpileSilently(std::move(text));
    const bool correct = parsed.error.empty();
    if (correct) {
        questions = catalogueFile({}, parsed.value.questions).questions;
    }
    deleteQuestions(parsed.value);
    return correct;
}

} // namespace

std::vector<CarryPair> carriesForSave(std::string loadedText, std::string savedText,
                                      const History& history) {
    std::vector<CatalogueQuestion> before;
    std::vector<CatalogueQuestion> after;
    if (!questionsOf(std::move(loadedText), before) || !questionsOf(std::move(savedText), after)) {
        return {};
    }
    std::unordered_set<uint64_t, KeyHash> savedKeys;
    for (const CatalogueQuestion& question : after) {
        savedKeys.insert(question.key);
    }
    std::unordered_set<uint64_t, KeyHash> carriedTo;
    std::vector<CarryPair> carries;
    for (size_t n = 0; n < std::min(before.size(), after.size()); ++n) {
        const CatalogueQuestion& old = before[n];
        const CatalogueQuestion& now = after[n];
        if (old.kind != now.kind || history.find(now.key) != nullptr ||
            history.find(old.key) == nullptr || savedKeys.contains(old.key) ||
            carriedTo.contains(now.key)) {
            continue;
        }
        carriedTo.insert(now.key);
        carries.push_back({now.key, old.key});
    }
    return carries;
}
