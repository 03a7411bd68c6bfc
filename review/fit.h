#pragma once

#include <functional>
#include <string>

#include "figures.h"
#include "fsrs.h"

// Fitting the parameters to the history: the log loss of the scored reviews
// minimised under the bounds by L-BFGS (NLopt), its gradient exact by
// automatic differentiation. Deterministic: the same steps and start give the
// same parameters whatever the number of cores.

// Fewer scored reviews than these: nothing is fitted; only w0-w3.
constexpr uint64_t minScoredToFit = 8;
constexpr uint64_t minScoredToFitAll = 64;

enum class FitOutcome {
    Fitted,       // `fitted` holds the result (which may still fit worse than `start`)
    TooFew,       // fewer than minScoredToFit scored reviews
    Cancelled,    // the progress callback said stop
    NotConverged, // the minimiser gave up before it converged
    NotFinite,    // a NaN or an infinity came out
};

struct FitResult {
    FitOutcome outcome = FitOutcome::TooFew;
    std::string refusal;       // why nothing came of it, for the user; empty when fitted
    bool allParameters = true; // false when only w0-w3 were fitted
    fsrs::Parameters start;    // the parameters in force it began from
    Figures before;            // of `start`
    fsrs::Parameters fitted;
    Figures after; // of `fitted`
    int evaluations = 0;
    // Fitted and predicting better than the parameters in force: worth keeping.
    bool better() const { return outcome == FitOutcome::Fitted && after.logLoss < before.logLoss; }
};

// Called now and then with the share of the work done (0 ... 1); returning
// false cancels the fit. Called on the fitting thread.
using FitProgress = std::function<bool(double fraction)>;

// Fits w to the scored reviews of `steps`, starting from `start` (the
// parameters in force). Runs on the calling thread, which it keeps for
// seconds on a large history: call it off the GUI thread.
FitResult fitParameters(const ModelSteps& steps, const fsrs::Parameters& start,
                        const FitProgress& progress = {});

// The log loss of `parameters` on the scored reviews and its gradient by each
// parameter (into `gradient`, 21 of them), summed in a fixed order.
double logLossGradient(const ModelSteps& steps, const fsrs::Parameters& parameters,
                       double* gradient);
