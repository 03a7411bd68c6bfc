#pragma once

// What the training window says about a run: progress, the right answer after
// judging, and the summary.

#include <cstddef>
#include <cstdint>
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
inline constexpr char notGradedPattern[] = "Not graded: {} questions";
inline constexpr char notGradedOne[] = "Not graded: 1 question";
inline constexpr char rightInTheEndPattern[] = "{} came back and were right in the end";
inline constexpr char rightInTheEndOne[] = "1 came back and was right in the end";
inline constexpr char intervalPattern[] = "in {} days";
inline constexpr char intervalOne[] = "in 1 day";
inline constexpr char gradedKnewText[] = "Graded: I knew it. The first result of a run counts.";
inline constexpr char gradedDidntText[] = "Graded: I didn't. The first result of a run counts.";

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
// "Not graded: {k} questions"; empty when every question was graded.
std::string notGradedText(const Summary& summary);
// "{k} came back and were right in the end"; empty for none.
std::string rightInTheEndText(const Summary& summary);
// What a grade would give, beside its button: "in {days} days".
std::string intervalText(int32_t days);
// Why the grade buttons of a plain question graded before take no other;
// empty for an outcome that is not a grade.
std::string gradedText(Outcome outcome);
// The training window's title for what it practises, a file's or folder's
// name; "Practice" alone for no name.
std::string practiceTitle(const std::string& name);
