/*
 * Builds the strings shown about a run, a question or a grade, by filling the header's patterns or
 * joining texts. The functions keep no state between calls. solutionText() picks a builder by the
 * question's kind, and the builders join their lists through appendJoined(), which measures the
 * whole text against one budget.
 */
#include "practiceTexts.h"

#include <fmt/core.h>
#include <vector>

std::string progressText(size_t position, size_t count) {
    return fmt::format(progressPattern, position + 1, count);
}

// The solution names elements until it is this long, then ends in "…": a label
// of a whole long list could not be read, and laying it out would cost more than
// the list itself.
static constexpr size_t solutionBudget = 2000;
static constexpr char ellipsis[] = "\u2026";

// Elements joined by ", " as the file lists them, while the budget lasts.
template <typename Texts, typename TextOf>
static void appendJoined(std::string& out, const Texts& texts, TextOf textOf) {
    bool first = true;
    for (const auto& text : texts) {
        if (!first) {
            out += ", ";
        }
        // Tested between elements, so an element is never cut in half and the last one may
        // overrun: at 1990 bytes the ", " makes 1992, a 50-byte element still goes in, and at the
        // next one the text ends in "…". All of `out` counts, the label and earlier groups
        // included.
        if (out.size() > solutionBudget) {
            out += ellipsis;
            return;
        }
        out += textOf(text);
        first = false;
    }
}

static std::string groupsSolution(const GroupQuestion& question) {
    std::string text;
    for (const Group& g : question.Groups) {
        if (!text.empty()) {
            text += '\n';
        }
        // The groups share one budget: once it is passed, those that remain are replaced by a
        // single line with "…".
        if (text.size() > solutionBudget) {
            text += ellipsis;
            break;
        }
        text += g.name;
        text += ": ";
        appendJoined(text, g.elements, [](const std::string& e) { return e; });
    }
    return text;
}

static std::string orderSolution(const MultiElementQuestion& question) {
    std::string text = "Correct order: ";
    appendJoined(text, question.Choices, [](const Choice& c) { return c.Answer; });
    return text;
}

static std::string multiChoiceSolution(const MultiElementQuestion& question) {
    // Pointers into the question, so that no answer is copied before the budget is known to allow
    // it; `question` outlives them.
    std::vector<const std::string*> correct;
    for (const Choice& choice : question.Choices) {
        if (choice.IsCorrect) {
            correct.push_back(&choice.Answer);
        }
    }
    std::string text = "Correct: ";
    if (correct.empty()) {
        text += "none";
    } else {
        appendJoined(text, correct, [](const std::string* c) { return *c; });
    }
    return text;
}

std::string solutionText(const Question& question) {
    // The casts rely on kindOf() matching the object's real class. A new kind needs a case of its
    // own, or its solution comes out empty.
    switch (kindOf(question)) {
    case QuestionKind::Regular:
        break;
    case QuestionKind::MultiChoice:
        return multiChoiceSolution(static_cast<const MultiElementQuestion&>(question));
    case QuestionKind::Order:
        return orderSolution(static_cast<const MultiElementQuestion&>(question));
    case QuestionKind::Groups:
        return groupsSolution(static_cast<const GroupQuestion&>(question));
    }
    return {};
}

std::string scoreText(const Summary& summary) {
    return fmt::format(scorePattern, summary.right, summary.total);
}

std::string missedText(const Summary& summary) {
    std::string text;
    for (const Question* question : summary.missed) {
        if (!text.empty()) {
            text += '\n';
        }
        text += question->QuestionText;
    }
    return text;
}

std::string practiseMissedText(const Summary& summary) {
    return fmt::format(practiseMissedPattern, summary.missed.size());
}

std::string practiceTitle(const std::string& name) {
    return name.empty() ? std::string(practiceTitleAlone) : fmt::format(practiceTitlePattern, name);
}

std::string notGradedText(const Summary& summary) {
    if (summary.notGraded == 0) {
        return {};
    }
    // The count 1 has a text of its own, as the pattern is worded for several.
    return summary.notGraded == 1 ? notGradedOne : fmt::format(notGradedPattern, summary.notGraded);
}

std::string rightInTheEndText(const Summary& summary) {
    if (summary.rightInTheEnd == 0) {
        return {};
    }
    return summary.rightInTheEnd == 1 ? rightInTheEndOne
                                      : fmt::format(rightInTheEndPattern, summary.rightInTheEnd);
}

std::string intervalText(int32_t days) {
    // 0 goes through the pattern too: "in 0 days".
    return days == 1 ? intervalOne : fmt::format(intervalPattern, days);
}

std::string gradedText(Outcome outcome) {
    switch (outcome) {
    case Outcome::KnewIt:
        return gradedKnewText;
    case Outcome::DidNotKnow:
        return gradedDidntText;
    default:
        return {};
    }
}
