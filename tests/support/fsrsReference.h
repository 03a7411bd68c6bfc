#pragma once

#include <string>
#include <vector>

// fsrs-rs, the optimizer behind Anki, run through its Node binding
// (tests/reference): its evaluation and its fit of a set of scored reviews
// written by learner::referenceJson.

namespace reference {

struct Run {
    int status = -1; // the exit status, -1 when it did not exit
    std::string out;
    std::string failure; // why it could not be started
};
// Runs `arguments` (the program found on PATH) with standard input closed,
// reading its standard output; standard error goes to the caller's own.
Run runProgram(const std::vector<std::string>& arguments);

// Why fsrs-rs cannot be run here (no Node 20 or later on PATH, the package not
// installed beside the build), empty when it can.
const std::string& unavailableReason();

struct Evaluation {
    double logLoss = 0;
    double rmseBins = 0;
};

struct Outcome {
    std::string error;                   // empty when it ran
    std::vector<Evaluation> evaluations; // evaluate: one per parameter set
    std::vector<double> weights;         // fit: the 21 parameters it found
    double seconds = 0;                  // the package's own time, Node's start not counted
};

// The evaluation of the items of `input` by each parameter set in it.
Outcome evaluate(const std::string& input);
// computeParameters on the items of `input`, short-term reviews enabled.
Outcome fit(const std::string& input);

} // namespace reference
