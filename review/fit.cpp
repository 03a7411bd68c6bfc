#include "fit.h"

#include <algorithm>
#include <cmath>
#include <nlopt.hpp>
#include <vector>

#include "autodiff.h"
#include "modelReplay.h"

namespace {

// The log likelihood summed over the scored reviews, with its derivatives by
// the N parameters `free` names; the others are constants. Each part sums in
// its own order and the parts are added in theirs, whatever ran them.
template <size_t N>
double sumAndGradient(const ModelSteps& steps, const fsrs::Parameters& parameters,
                      const size_t (&free)[N], double* gradient) {
    // An even count of derivatives, the last one unused when N is odd, lets
    // Eigen work on them two at a time.
    constexpr int lanes = int(N + N % 2);
    using D = AutoDiff<lanes>;
    D w[fsrs::parameterCount];
    for (size_t i = 0; i < fsrs::parameterCount; ++i) {
        w[i] = D(parameters.w[i]);
    }
    for (size_t j = 0; j < N; ++j) {
        w[free[j]] = autoDiffInput<lanes>(parameters.w[free[j]], int(j));
    }
    const fsrs::Model<D> model(w);
    std::vector<D> sums(steps.parts.size(), D(0));
    forEachPart(steps.parts.size(), [&](size_t k) {
        std::vector<fsrs::MemoryStateOf<D>> states;
        D sum(0);
        replayPart(model, steps.parts[k], states, [&](const ModelStep& step, const D& p) {
            sum += logLikelihood(p, step.grade >= 2 ? 1.0 : 0.0);
        });
        sums[k] = sum;
    });
    D total(0);
    for (const D& sum : sums) {
        total += sum;
    }
    std::copy(total.derivatives().begin(), total.derivatives().begin() + N, gradient);
    return total.value();
}

constexpr size_t allFree[fsrs::parameterCount] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9, 10,
                                                  11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
constexpr size_t initialFree[4] = {0, 1, 2, 3};

// When the minimiser stops: a relative change of the log loss below this
// between steps, or of every parameter. On 100,000 reviews the loss then lies
// within 1e-4 of the minimum, far below what the predictions show; 1e-9 took
// four times the evaluations to come nearer.
constexpr double lossTolerance = 1e-7;
constexpr double parameterTolerance = 1e-7;
constexpr int maxEvaluations = 1000;

struct Objective {
    const ModelSteps& steps;
    fsrs::Parameters point;
    bool allParameters;
    const FitProgress& progress;
    nlopt::opt* optimiser = nullptr;
    int evaluations = 0;
    bool cancelled = false;
    bool notFinite = false;

    double operator()(const std::vector<double>& x, std::vector<double>& gradient) {
        const size_t n = x.size();
        for (size_t j = 0; j < n; ++j) {
            point.w[allParameters ? allFree[j] : initialFree[j]] = x[j];
        }
        double derivatives[fsrs::parameterCount] = {};
        const double sum = allParameters ? sumAndGradient(steps, point, allFree, derivatives)
                                         : sumAndGradient(steps, point, initialFree, derivatives);
        const double scored = double(steps.scored);
        const double loss = -sum / scored;
        bool finite = std::isfinite(loss);
        if (!gradient.empty()) {
            for (size_t j = 0; j < n; ++j) {
                gradient[j] = -derivatives[j] / scored;
                finite = finite && std::isfinite(gradient[j]);
            }
        }
        ++evaluations;
        if (!finite) {
            notFinite = true;
            optimiser->force_stop();
            return HUGE_VAL;
        }
        // Most fits end within a hundred evaluations or so; the share shown
        // nears 1 without reaching it.
        if (progress && !progress(double(evaluations) / (evaluations + 100.0))) {
            cancelled = true;
            optimiser->force_stop();
        }
        return loss;
    }
};

double callObjective(const std::vector<double>& x, std::vector<double>& gradient, void* data) {
    return (*static_cast<Objective*>(data))(x, gradient);
}

} // namespace

double logLossGradient(const ModelSteps& steps, const fsrs::Parameters& parameters,
                       double* gradient) {
    const double sum = sumAndGradient(steps, parameters, allFree, gradient);
    const double scored = double(std::max<uint64_t>(steps.scored, 1));
    for (size_t i = 0; i < fsrs::parameterCount; ++i) {
        gradient[i] = -gradient[i] / scored;
    }
    return -sum / scored;
}

FitResult fitParameters(const ModelSteps& steps, const fsrs::Parameters& start,
                        const FitProgress& progress) {
    FitResult result;
    result.start = start;
    result.fitted = start;
    result.before = computeFigures(steps, start);
    if (steps.scored < minScoredToFit) {
        result.outcome = FitOutcome::TooFew;
        result.refusal = "too few scored reviews to fit (8 needed)";
        return result;
    }
    result.allParameters = steps.scored >= minScoredToFitAll;
    const size_t n = result.allParameters ? fsrs::parameterCount : std::size(initialFree);
    std::vector<double> lower(n), upper(n), x(n);
    for (size_t j = 0; j < n; ++j) {
        const size_t i = result.allParameters ? allFree[j] : initialFree[j];
        lower[j] = fsrs::bounds[i].lower;
        upper[j] = fsrs::bounds[i].upper;
        x[j] = std::clamp(start.w[i], lower[j], upper[j]);
    }
    nlopt::opt optimiser(nlopt::LD_LBFGS, unsigned(n));
    Objective objective{steps, start, result.allParameters, progress};
    objective.optimiser = &optimiser;
    optimiser.set_lower_bounds(lower);
    optimiser.set_upper_bounds(upper);
    optimiser.set_min_objective(callObjective, &objective);
    optimiser.set_ftol_rel(lossTolerance);
    optimiser.set_xtol_rel(parameterTolerance);
    optimiser.set_maxeval(maxEvaluations);
    double loss = 0;
    nlopt::result outcome = nlopt::FAILURE;
    try {
        outcome = optimiser.optimize(x, loss);
    } catch (const nlopt::roundoff_limited&) {
        // No step improves the loss within the precision of doubles: as far
        // as a minimum can be found; x holds the best point.
        outcome = nlopt::ROUNDOFF_LIMITED;
    } catch (const nlopt::forced_stop&) {
        outcome = nlopt::FORCED_STOP;
    } catch (const std::exception&) {
        outcome = nlopt::FAILURE;
    }
    result.evaluations = objective.evaluations;
    if (objective.cancelled) {
        result.outcome = FitOutcome::Cancelled;
        result.refusal = "cancelled";
        return result;
    }
    if (objective.notFinite) {
        result.outcome = FitOutcome::NotFinite;
        result.refusal = "the fit came to a value that is not a number";
        return result;
    }
    if (outcome != nlopt::SUCCESS && outcome != nlopt::FTOL_REACHED &&
        outcome != nlopt::XTOL_REACHED && outcome != nlopt::ROUNDOFF_LIMITED) {
        result.outcome = FitOutcome::NotConverged;
        result.refusal = "the fit did not converge";
        return result;
    }
    for (size_t j = 0; j < n; ++j) {
        result.fitted.w[result.allParameters ? allFree[j] : initialFree[j]] = x[j];
    }
    result.after = computeFigures(steps, result.fitted);
    if (!fsrs::withinBounds(result.fitted) || !std::isfinite(result.after.logLoss) ||
        !std::isfinite(result.after.rmseBins)) {
        result.outcome = FitOutcome::NotFinite;
        result.refusal = "the fit came to a value that is not a number";
        result.fitted = start;
        return result;
    }
    result.outcome = FitOutcome::Fitted;
    if (progress) {
        progress(1);
    }
    return result;
}
