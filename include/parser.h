#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "lexer.h"
#include "result.h"

struct Question {
    double Cooldown = 0;
    std::string QuestionText;
    std::string Section;

    virtual std::string ToString() const = 0;
    virtual ~Question() = default;
};

enum MultiElementType : int32_t {
    Regular = 0,
    MultiChoice = 1,
    Order = 2,
};

struct Choice {
    std::string Answer;
    bool IsCorrect = false;
};

struct MultiElementQuestion : Question {
    std::vector<Choice> Choices;
    MultiElementType type = Regular;

    std::string ToString() const override;
};

struct Group {
    std::string name;
    std::vector<std::string> elements;
};

struct GroupQuestion : Question {
    std::vector<Group> Groups;

    std::string ToString() const override;
};

// The outcome of one successful transpilation. It does not own the questions:
// whoever receives it deletes them.
struct ParseInfo {
    std::vector<Question*> questions;
    time_t lastTrainedAt = 0;
};

// Deletes the questions of `info` and empties its list.
void deleteQuestions(ParseInfo& info);

// Checks that every token may be followed by the next; fails at the earlier
// token of the first pair that may not.
Result<NoneType> ValidateGrammar(const std::vector<Token>& tokens);
// The questions of a token list, after the grammar check; on failure the
// questions built so far are deleted.
Result<ParseInfo> parseQuestions(const std::vector<Token>& tokens);
