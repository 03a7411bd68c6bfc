#pragma once

// What the training window says about a run: progress, the right answer after
// judging, and the summary.

#include <cstddef>
#include <string>

#include "parser.h"
#include "practiceRun.h"

inline constexpr char progressPattern[] = "Question {} of {}";
inline constexpr char scorePattern[] = "Finished: {} of {} right";
inline constexpr char practiseMissedPattern[] = "Practise the {} missed again";
inline constexpr char practiceChangedText[] =
    "Changed after judging: the colours show the answer as it was judged.";
inline constexpr char practiceTitlePattern[] = "Practice \u2013 {}";
inline constexpr char practiceTitleAlone[] = "Practice";

// "Question {position + 1} of {count}".
std::string progressText(size_t position, size_t count);
// The right answer of a judged kind: "Correct order: …", "Correct: …" or
// "Correct: none", or each group's name and elements on a line of its own. A
// long list ends in "…". Empty for a plain answer.
std::string solutionText(const Question& question);
std::string scoreText(const Summary& summary);
// The texts of the missed questions, one a line.
std::string missedText(const Summary& summary);
std::string practiseMissedText(const Summary& summary);
// The training window's title for what it practises, a file's or folder's
// name; "Practice" alone for no name.
std::string practiceTitle(const std::string& name);
