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
    // The row of the question's "-" in its file; 0 for one not read from a file.
    int32_t Row = 0;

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

// What a question asks for, whatever class holds it. A switch over it names
// every place that a new kind must reach.
enum class QuestionKind : int8_t {
    Regular,     // plain answers, revealed and self-graded
    MultiChoice, // choices to tick
    Order,       // elements to put in order
    Groups,      // elements to sort into groups
};

// The kind of `question`: a GroupQuestion is Groups, a MultiElementQuestion
// the kind its type names.
QuestionKind kindOf(const Question& question);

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
