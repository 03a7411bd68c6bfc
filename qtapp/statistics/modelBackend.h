#pragma once

// What the "Memory model" part of the statistics window needs of the
// memorybase's own parameters: the figures of those in force, a fit, and the
// records that keep a fit or a new retention. The window reaches them only
// through this, so that a test can stand in for a fit that takes its time.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

struct Catalogue;
struct History;
struct Logs;

inline constexpr size_t calibrationBins = 20;

// How well a parameter set predicts the scored reviews of the history.
struct ModelFigures {
    uint64_t scored = 0; // without any, the figures below are 0
    double logLoss = 0;
    double rmseBins = 0;
    // Scored reviews whose prediction lies in [k/20, (k+1)/20): their mean
    // prediction and mean outcome.
    struct Bin {
        double predicted = 0;
        double observed = 0;
        uint64_t count = 0;
    };
    std::array<Bin, calibrationBins> calibration{};
};

// The model in force now, read off the GUI thread beside the statistics.
struct ModelReading {
    bool fitted = false;  // false: the default parameters
    int64_t fittedMs = 0; // the time of the latest fit in force
    uint64_t fittedReviews = 0;
    double retention = 0.9; // the desired retention in force
    ModelFigures figures;   // of the parameters in force
    // The reviews a day expected over the next 30 days at a desired
    // retention; it replays, so it is called off the GUI thread.
    std::function<double(double retention)> estimate;
};

// What came of a fit.
struct ModelFitOutcome {
    bool fitted = false; // `before` and `after` hold the figures
    bool cancelled = false;
    bool better = false; // the fit predicts better than the parameters in force
    bool allParameters = true;
    std::string refusal; // why nothing was fitted
    ModelFigures before; // of the parameters in force
    ModelFigures after;  // of the fitted ones
    // Appends the fit's record (only a better fit has one); the reason when
    // it could not, empty when it was kept. Touches the disk.
    std::function<std::string()> keep;
};

class ModelBackend {
  public:
    virtual ~ModelBackend() = default;
    // The model of the memorybase at `nowMs`, from the logs the statistics
    // were read from, their replay and the question files.
    virtual ModelReading read(const std::string& memorybase, const Logs& logs,
                              std::shared_ptr<const History> history,
                              std::shared_ptr<const Catalogue> catalogue, int64_t nowMs) = 0;
    // Fits the parameters to the history up to `nowMs`. Runs for seconds off
    // the GUI thread; `progress` gets the share done and returns false to stop.
    virtual ModelFitOutcome fit(const std::string& memorybase, int64_t nowMs,
                                const std::function<bool(double)>& progress) = 0;
    // Appends a record that keeps the parameters in force with `retention`
    // from `nowMs` on; the reason when it could not. Touches the disk.
    virtual std::string keepRetention(const std::string& memorybase, double retention,
                                      int64_t nowMs) = 0;
};

// The memorybase's own model, as vantle-optimize fits and keeps it.
std::shared_ptr<ModelBackend> memorybaseModel();
