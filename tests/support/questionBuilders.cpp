/*
 * Builds question models straight from short lists and hands each to the caller as a unique_ptr.
 * Fields not set here, such as Cooldown and Section, keep what construction gives them.
 */
#include "questionBuilders.h"

std::unique_ptr<MultiElementQuestion> makeMultiQuestion(const char* text, MultiElementType type,
                                                        std::initializer_list<ChoiceSpec> choices) {
    auto question = std::make_unique<MultiElementQuestion>();
    question->QuestionText = text;
    question->type = type;
    for (const ChoiceSpec& choice : choices) {
        // Choices keep the order of the list; duplicates and lists without a correct answer are
        // accepted.
        question->Choices.push_back({choice.answer, choice.isCorrect});
    }
    return question;
}

std::unique_ptr<GroupQuestion> makeGroupQuestion(const char* text,
                                                 std::initializer_list<GroupSpec> groups) {
    auto question = std::make_unique<GroupQuestion>();
    question->QuestionText = text;
    for (const GroupSpec& group : groups) {
        question->Groups.push_back({group.name, group.elements});
    }
    return question;
}
