/*
 * Judges an arrangement row by row and gathers the row results and one verdict for the whole. Each
 * judge walks the rows it is handed, checks an index before using it, and leaves the comparison to
 * a small row test. The verdict starts as right and only a wrong row, or an unsorted element,
 * turns it, so elements that the arrangement leaves out altogether are not noticed. Nothing is
 * kept between calls.
 */
#include "judges.h"

#include <algorithm>

bool isChoiceRowCorrect(const Choice& choice, bool ticked) {
    return choice.IsCorrect == ticked;
}

bool isOrderRowCorrect(const Choice& choice, const std::string& shown) {
    return shown == choice.Answer;
}

bool isGroupRowCorrect(const Group& group, const std::string& shown) {
    return std::find(group.elements.begin(), group.elements.end(), shown) != group.elements.end();
}

// Appends one row to `judgement`; the whole is right while every row is.
static void addRow(Judgement& judgement, bool right) {
    judgement.rows.push_back(right);
    judgement.right = judgement.right && right;
}

Judgement judgeMultiChoice(const MultiElementQuestion& question, const std::vector<bool>& ticked) {
    Judgement judgement;
    judgement.rows.reserve(ticked.size());
    for (size_t i = 0; i < ticked.size(); ++i) {
        // The range check stands first so that a row past the choices is wrong without Choices[i]
        // being read.
        addRow(judgement,
               i < question.Choices.size() && isChoiceRowCorrect(question.Choices[i], ticked[i]));
    }
    return judgement;
}

Judgement judgeOrder(const MultiElementQuestion& question, const std::vector<size_t>& shown) {
    const std::vector<Choice>& choices = question.Choices;
    Judgement judgement;
    judgement.rows.reserve(shown.size());
    for (size_t i = 0; i < shown.size(); ++i) {
        // Texts are compared, not indices: with the answers a, b, a, the order {2, 1, 0} is right
        // in every row.
        addRow(judgement, i < choices.size() && shown[i] < choices.size() &&
                              isOrderRowCorrect(choices[i], choices[shown[i]].Answer));
    }
    return judgement;
}

// The text `ref` names in `question`, or null for a reference out of range.
static const std::string* elementText(const GroupQuestion& question, const ElementRef& ref) {
    // The group index must be checked first, as the second test already reads that group's
    // elements.
    if (ref.group >= question.Groups.size() ||
        ref.element >= question.Groups[ref.group].elements.size()) {
        return nullptr;
    }
    // Points into the question itself, so it holds only while the question's groups stay
    // unchanged.
    return &question.Groups[ref.group].elements[ref.element];
}

GroupJudgement judgeGroups(const GroupQuestion& question, const GroupPlacement& placement) {
    GroupJudgement judgement;
    // What is left unsorted counts as wrong.
    judgement.unsorted.assign(placement.unsorted.size(), false);
    // One unsorted element settles the verdict as wrong; the loop below can only keep it so.
    judgement.right = placement.unsorted.empty();
    judgement.groups.reserve(placement.groups.size());
    for (size_t j = 0; j < placement.groups.size(); ++j) {
        std::vector<bool>& rows = judgement.groups.emplace_back();
        rows.reserve(placement.groups[j].size());
        for (const ElementRef& ref : placement.groups[j]) {
            const std::string* text = elementText(question, ref);
            // `j` is the list the element was put in, ref.group the one it comes from; they may
            // differ, and the row is right if group j lists the same text.
            const bool right = j < question.Groups.size() && text != nullptr &&
                               isGroupRowCorrect(question.Groups[j], *text);
            rows.push_back(right);
            judgement.right = judgement.right && right;
        }
    }
    return judgement;
}
