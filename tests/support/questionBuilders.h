#pragma once

// Questions built in code, for tests and benchmarks that need exact models
// without writing question-language text.

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "parser.h"

struct ChoiceSpec {
    const char* answer;
    bool isCorrect = false;
};
struct GroupSpec {
    const char* name;
    std::vector<std::string> elements;
};

std::unique_ptr<MultiElementQuestion> makeMultiQuestion(const char* text, MultiElementType type,
                                                        std::initializer_list<ChoiceSpec> choices);
std::unique_ptr<GroupQuestion> makeGroupQuestion(const char* text,
                                                 std::initializer_list<GroupSpec> groups);

// Owns the questions of one ParseInfo and deletes them when it goes.
struct OwnedQuestions {
    ParseInfo info;

    OwnedQuestions() = default;
    explicit OwnedQuestions(ParseInfo parsed) : info(std::move(parsed)) {}
    OwnedQuestions(std::initializer_list<Question*> questions) { info.questions = questions; }
    ~OwnedQuestions() { deleteQuestions(info); }
    OwnedQuestions(const OwnedQuestions&) = delete;
    OwnedQuestions& operator=(const OwnedQuestions&) = delete;

    const std::vector<Question*>& list() const { return info.questions; }
};
