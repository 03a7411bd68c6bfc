#include "carry.h"

#include <algorithm>

#include "catalogue.h"
#include "keyMap.h"
#include "loadFile.h"

namespace {

// The keys and kinds of a text's questions, or nothing when it is not correct.
bool questionsOf(std::string text, std::vector<CatalogueQuestion>& questions) {
    LoadedFile loaded = loadQuestionText({}, std::move(text), LoadOutput::Silent);
    if (loaded.isGood()) {
        questions = catalogueFile({}, loaded.questions).questions;
    }
    return loaded.isGood();
}

} // namespace

std::vector<CarryPair> carriesForSave(std::string loadedText, std::string savedText,
                                      const History& history) {
    std::vector<CatalogueQuestion> before;
    std::vector<CatalogueQuestion> after;
    if (!questionsOf(std::move(loadedText), before) || !questionsOf(std::move(savedText), after)) {
        return {};
    }
    KeySet savedKeys;
    for (const CatalogueQuestion& question : after) {
        savedKeys.insert(question.key);
    }
    KeySet carriedTo;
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
