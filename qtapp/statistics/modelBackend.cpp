/*
 * Answers the statistics window's questions about the memory model from the parameter schedule,
 * the logs and the question files. Each operation starts from the parameters in force at the given
 * time; read gets its logs and history from the caller, while fit and keepRetention read from the
 * memorybase themselves. A parameter record is appended in two places only: in the keep function
 * that a better fit hands out, and in keepRetention.
 */
#include "modelBackend.h"

#include "catalogue.h"
#include "dates.h"
#include "figures.h"
#include "fit.h"
#include "logs.h"
#include "memoryModel.h"
#include "parameters.h"
#include "replay.h"

// Copies the figures into the window's own type, which keeps figures.h out of the interface
// header.
static ModelFigures shownFigures(const Figures& figures) {
    ModelFigures shown;
    shown.scored = figures.scored;
    shown.logLoss = figures.logLoss;
    shown.rmseBins = figures.rmseBins;
    // The loop below indexes both arrays with one constant, so a difference between the two has to
    // stop the build.
    static_assert(calibrationBins == calibrationBinCount);
    for (size_t k = 0; k < calibrationBins; ++k) {
        const CalibrationBin& bin = figures.calibration[k];
        shown.calibration[k] = {bin.predicted, bin.observed, bin.count};
    }
    return shown;
}

namespace {

class MemorybaseModel : public ModelBackend {
  public:
    ModelReading read(const std::string&, const Logs& logs, std::shared_ptr<const History> history,
                      std::shared_ptr<const Catalogue> catalogue, int64_t nowMs) override {
        const ParameterSchedule& schedule = history->parameters();
        const ParameterSchedule::Entry& inForce = parametersInForce(schedule, nowMs);
        ModelReading reading;
        reading.retention = inForce.scheduler.retention();
        // Without a fit by nowMs the reading keeps its defaults: fitted is false, time and count
        // are 0.
        if (const ParameterRecord* fit = schedule.lastFitAt(nowMs)) {
            reading.fitted = true;
            reading.fittedMs = fit->timeMs;
            reading.fittedReviews = fit->reviews;
        }
        reading.figures = shownFigures(computeFigures(logs, inForce.scheduler.parameters(), nowMs));
        // The shared pointers are captured by value, so the history and the catalogue live as long
        // as a copy of the reading does, well after read has returned.
        reading.estimate = [history, catalogue, nowMs](double retention) {
            return estimatedReviewsPerDay(*catalogue, *history, retention, nowMs);
        };
        return reading;
    }

    ModelFitOutcome fit(const std::string& memorybase, int64_t nowMs,
                        const std::function<bool(double)>& progress) override {
        // Reads the logs itself, so the fit depends on nothing that the window holds or may
        // replace meanwhile.
        const Logs logs = readLogs(memorybase);
        const ParameterSchedule schedule(logs.parameters);
        const ParameterSchedule::Entry& inForce = parametersInForce(schedule, nowMs);
        // Taken before the fit, so a kept record carries the retention that was in force when the
        // fit began.
        const double retention = inForce.scheduler.retention();
        FitResult result =
            fitParameters(compileSteps(logs, nowMs), inForce.scheduler.parameters(), progress);
        ModelFitOutcome outcome;
        switch (result.outcome) {
        case FitOutcome::Cancelled:
            outcome.cancelled = true;
            return outcome;
        case FitOutcome::TooFew:
            outcome.refusal = "too few scored reviews to fit (8 needed); nothing changed";
            return outcome;
        case FitOutcome::NotConverged:
        case FitOutcome::NotFinite:
            outcome.refusal = result.refusal.empty() ? "the fit did not converge; nothing changed"
                                                     : result.refusal;
            return outcome;
        case FitOutcome::Fitted:
            break;
        }
        outcome.fitted = true;
        outcome.better = result.better();
        outcome.allParameters = result.allParameters;
        outcome.before = shownFigures(result.before);
        outcome.after = shownFigures(result.after);
        // The result moves into the closure, so whatever the outcome needs from it has to be
        // copied above. The record is stamped with the moment of keeping, not the start of the
        // fit; the :: is needed because the parameter nowMs hides the function.
        if (outcome.better) {
            outcome.keep = [memorybase, fitted = std::move(result), retention] {
                return appendParameterRecord(memorybase, fitRecord(fitted, retention, ::nowMs()));
            };
        }
        return outcome;
    }

    std::string keepRetention(const std::string& memorybase, double retention,
                              int64_t nowMs) override {
        const ParameterSchedule schedule(readParameterFiles(memorybase));
        return appendParameterRecord(
            memorybase, retentionRecord(parametersInForce(schedule, nowMs), retention, nowMs));
    }
};

} // namespace

// The class has no fields, so calls from several threads share no state through the object.
std::shared_ptr<ModelBackend> memorybaseModel() {
    return std::make_shared<MemorybaseModel>();
}
