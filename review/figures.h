#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fsrs.h"
#include "logs.h"

// How well a parameter set predicts the history: the scored reviews, their
// log loss, RMSE(bins) and a calibration, from replaying the whole history
// with that one set at every time (the parameters files play no part).

// One record of the replay as a step of the model, in replay order within
// its part. Slots are the states of keys within the part.
struct ModelStep {
    enum Kind : uint8_t { First, Next, Copy };
    uint32_t slot;    // the key's state: set by First, moved on by Next, filled by Copy
    int32_t argument; // Next: days since the review before (0: the same day); Copy: the slot copied
    uint32_t bin;     // Next with at least a day: its RMSE bin (an index into ModelSteps::bins)
    Kind kind;
    uint8_t grade;
    bool scored; // a Next at least a day after the review before
};

// The reviews of a memorybase up to some time, compiled once for replaying
// them with many parameter sets. Histories that no carry joins are
// independent: they are shared out into parts of about equal size, the same
// parts on every machine, so that sums over them come out the same whatever
// the number of cores.
struct ModelSteps {
    struct Part {
        std::vector<ModelStep> steps;
        uint32_t slots = 0;
    };
    std::vector<Part> parts;
    // The bins (a, b, c) of RMSE(bins) that scored reviews fall into.
    struct Bin {
        int64_t delta; // round(2.48 3.62^floor(log_3.62 Δ) 100)
        int64_t length;
        int64_t lapses;
    };
    std::vector<Bin> bins;
    uint64_t scored = 0; // scored reviews
    uint64_t keys = 0;   // keys with at least one scored review
};

// The steps of every record of `logs` not later than `nowMs`.
ModelSteps compileSteps(const Logs& logs, int64_t nowMs);

// The bin (a, b, c) of a scored review Δ days after the one before, the
// `length`-th of its history at least a day after the one before it (this
// one included), after `lapses` such reviews graded 1.
ModelSteps::Bin binOf(int32_t delta, uint64_t length, uint64_t lapses);

constexpr size_t calibrationBinCount = 20;
// Scored reviews whose prediction lies in [k/20, (k+1)/20) (the last bin
// includes 1): their mean prediction and mean outcome.
struct CalibrationBin {
    double predicted = 0;
    double observed = 0;
    uint64_t count = 0;
};

struct Figures {
    uint64_t scored = 0; // scored reviews; without any the figures below are 0
    uint64_t keys = 0;   // keys with at least one scored review
    double logLoss = 0;
    double rmseBins = 0;
    std::array<CalibrationBin, calibrationBinCount> calibration{};
};

// The figures of `parameters` on the compiled reviews; deterministic, computed
// on every core.
Figures computeFigures(const ModelSteps& steps, const fsrs::Parameters& parameters);
// The same on the records of `logs` not later than `nowMs`.
Figures computeFigures(const Logs& logs, const fsrs::Parameters& parameters, int64_t nowMs);

// Runs `work(k)` for every k < count on every core, each k once; returns when
// all are done.
void forEachPart(size_t count, const std::function<void(size_t)>& work);
