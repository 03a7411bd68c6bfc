#pragma once

// The judges of the kinds that are judged: pure functions of a question and of
// how the user arranged its elements, given as plain indices. They say which
// rows are right and whether the whole question is.

#include <cstddef>
#include <string>
#include <vector>

#include "parser.h"

// Whether each row is right, top to bottom, and whether every row is.
struct Judgement {
    std::vector<bool> rows;
    bool right = true;
};

// A correct choice must be ticked and a wrong one left unticked.
bool isChoiceRowCorrect(const Choice& choice, bool ticked);
// Position i is right when it shows the text of the i-th element as the file
// lists them, so elements with equal texts stand for each other.
bool isOrderRowCorrect(const Choice& choice, const std::string& shown);
// An element is right in any group that lists it.
bool isGroupRowCorrect(const Group& group, const std::string& shown);

// Row i shows choice i; `ticked[i]` says whether it is ticked. A row past the
// question's choices is wrong.
Judgement judgeMultiChoice(const MultiElementQuestion& question, const std::vector<bool>& ticked);

// `shown[i]` is the index in `Choices` of the element at position i. A position
// past the question's elements, or showing an index out of range, is wrong.
Judgement judgeOrder(const MultiElementQuestion& question, const std::vector<size_t>& shown);

// An element of a group question: its group's index and its index there.
struct ElementRef {
    size_t group = 0;
    size_t element = 0;
};

// Where the elements are: the unsorted list, then one list per group, each top
// to bottom. Fewer lists than groups are empty groups.
struct GroupPlacement {
    std::vector<ElementRef> unsorted;
    std::vector<std::vector<ElementRef>> groups;
};

// The rows of every list of a placement, in its shape.
struct GroupJudgement {
    std::vector<bool> unsorted;
    std::vector<std::vector<bool>> groups;
    bool right = true;
};

// An unsorted element is wrong; an element in group j is right when group j
// lists its text. A reference out of range, or a list past the question's
// groups, is wrong.
GroupJudgement judgeGroups(const GroupQuestion& question, const GroupPlacement& placement);
