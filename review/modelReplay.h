#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

#include "figures.h"
#include "fsrs.h"

// The replay of compiled steps with one parameter set, in any number type:
// the figures replay in doubles, the fit with automatic differentiation.

// Predictions are kept off 0 and 1 in the log loss.
constexpr double minPrediction = 1e-4;
constexpr double maxPrediction = 1 - 1e-4;

// y ln p + (1 - y) ln(1 - p), p clamped.
template <typename T> T logLikelihood(const T& p, double y) {
    using std::log;
    T clamped = p;
    if (fsrs::detail::valueOf(p) < minPrediction) {
        clamped = T(minPrediction);
    } else if (fsrs::detail::valueOf(p) > maxPrediction) {
        clamped = T(maxPrediction);
    }
    return y == 1 ? T(log(clamped)) : T(log(1 - clamped));
}

// Applies the steps of `part` in order, handing `scored(step, p)` the
// prediction of each scored review. `states` is the part's scratch.
template <typename T, typename Scored>
void replayPart(const fsrs::Model<T>& model, const ModelSteps::Part& part,
                std::vector<fsrs::MemoryStateOf<T>>& states, Scored&& scored) {
    states.assign(part.slots, fsrs::MemoryStateOf<T>{T(0), T(0)});
    for (const ModelStep& step : part.steps) {
        fsrs::MemoryStateOf<T>& state = states[step.slot];
        switch (step.kind) {
        case ModelStep::First:
            state = model.first(step.grade);
            break;
        case ModelStep::Copy:
            state = states[size_t(step.argument)];
            break;
        case ModelStep::Next:
            if (step.argument <= 0) {
                state = {fsrs::detail::larger(model.sameDayStability(state, step.grade),
                                              T(fsrs::minStability)),
                         model.nextDifficulty(state.difficulty, step.grade)};
            } else {
                const T recall = model.retrievability(state.stability, step.argument);
                if (step.scored) {
                    scored(step, recall);
                }
                state = {fsrs::detail::larger(model.laterStability(state, step.grade, recall),
                                              T(fsrs::minStability)),
                         model.nextDifficulty(state.difficulty, step.grade)};
            }
            break;
        }
    }
}
