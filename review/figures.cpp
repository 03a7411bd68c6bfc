/*
 * Measures how well scheduler parameters predict the answers in the review logs, as log loss,
 * binned root mean square error and a calibration table. compileSteps goes through the records
 * once and turns them into compact steps, grouped into parts that can be replayed independently.
 * computeFigures replays those parts, on several threads where possible, and merges their sums.
 * The steps do not depend on the parameters, so one compile can serve many evaluations.
 */
#include "figures.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <numeric>
#include <thread>
#include <tuple>

#include "dates.h"
#include "keyMap.h"
#include "modelReplay.h"
#include "replay.h"
#include "threads.h"

namespace {

// What the compile keeps of a key's history.
struct Track {
    int32_t lastDay = 0;
    uint32_t parent;     // union-find over carries
    uint64_t length = 0; // reviews at least a day after the one before
    uint64_t lapses = 0; // of which graded 1
    // Set by a first review or by a carry onto the key; from then on further carries onto it are
    // ignored and its reviews become Next steps.
    bool hasState = false;
    bool scored = false; // the key has a scored review of its own
};

// A root is its own parent. Each slot passed on the way is pointed at its grandparent, which
// shortens later searches and is why the tracks are not const.
uint32_t rootOf(std::vector<Track>& tracks, uint32_t slot) {
    while (tracks[slot].parent != slot) {
        tracks[slot].parent = tracks[tracks[slot].parent].parent;
        slot = tracks[slot].parent;
    }
    return slot;
}

// Parts are never smaller than this, nor more than maxParts.
constexpr size_t stepsPerPart = 4096;
constexpr size_t maxParts = 64;

struct BinLess {
    bool operator()(const ModelSteps::Bin& a, const ModelSteps::Bin& b) const {
        return std::tie(a.delta, a.length, a.lapses) < std::tie(b.delta, b.length, b.lapses);
    }
};

// The sums of one part, merged in part order.
struct PartSums {
    double logLoss = 0; // sum of y ln p + (1 - y) ln(1 - p)
    std::vector<double> binPredicted;
    std::vector<double> binObserved;
    std::vector<uint64_t> binCount;
    std::array<CalibrationBin, calibrationBinCount> calibration{}; // sums, not means yet
};

} // namespace

namespace {

// base^floor(log_base x)
double powerBelow(double x, double base) {
    // For x = 10 and base 3.62 the logarithm is about 1.79, so the result is 3.62. For x = 0 it is
    // minus infinity and the result 0, which the cache meets when it fills its first entry.
    return std::pow(base, std::floor(std::log(x) / std::log(base)));
}
int64_t deltaBin(uint64_t delta) {
    // The factor 100 keeps two decimals in an integer, so bins compare exactly. Deltas 4 to 13 all
    // give 2.48 * 3.62 * 100, rounded to 898.
    return int64_t(std::round(2.48 * powerBelow(double(delta), 3.62) * 100));
}
int64_t lengthBin(uint64_t length) {
    // Adding 1 counts the first review, which length leaves out. Lengths 1 and 2 both give 4,
    // length 3 gives 7.
    return int64_t(std::round(1.99 * powerBelow(double(length + 1), 1.89)));
}
int64_t lapseBin(uint64_t lapses) {
    // One lapse gives 2, two give 3 and three give 5.
    return lapses == 0 ? 0 : int64_t(std::round(1.65 * powerBelow(double(lapses), 1.73)));
}

// The bins of small values, computed once by the same formulas; larger ones
// are rare and computed each time.
class BinCache {
  public:
    ModelSteps::Bin operator()(uint64_t delta, uint64_t length, uint64_t lapses) {
        return {of(deltas, delta, deltaBin), of(lengths, length, lengthBin),
                of(lapseCounts, lapses, lapseBin)};
    }

  private:
    // The table is filled on first use, so a given vector must always come with the same bin
    // function, and one cache must not be shared between threads.
    static int64_t of(std::vector<int64_t>& known, uint64_t x, int64_t (*bin)(uint64_t)) {
        if (x >= cached) {
            return bin(x);
        }
        if (known.empty()) {
            known.resize(cached);
            for (uint64_t k = 0; k < cached; ++k) {
                known[k] = bin(k);
            }
        }
        return known[x];
    }
    static constexpr uint64_t cached = 4096;
    std::vector<int64_t> deltas, lengths, lapseCounts;
};

// The index of each bin met, in the order met.
class BinIndex {
  public:
    // The index is the bin's position in `bins`, so every call on one BinIndex must pass the same
    // vector, and nothing else may add to it.
    uint32_t indexOf(const ModelSteps::Bin& bin, std::vector<ModelSteps::Bin>& bins) {
        // Bins are few: a short search past the last one found.
        if (last < bins.size() && same(bins[last], bin)) {
            return uint32_t(last);
        }
        auto [at, added] = known.try_emplace(bin, uint32_t(bins.size()));
        if (added) {
            bins.push_back(bin);
        }
        last = at->second;
        return at->second;
    }

  private:
    static bool same(const ModelSteps::Bin& a, const ModelSteps::Bin& b) {
        return a.delta == b.delta && a.length == b.length && a.lapses == b.lapses;
    }
    std::map<ModelSteps::Bin, uint32_t, BinLess> known;
    // Fails the bounds test in indexOf until a first bin has been found.
    size_t last = SIZE_MAX;
};

} // namespace

// delta must not be negative: the cast would turn -1 into an enormous number of days.
ModelSteps::Bin binOf(int32_t delta, uint64_t length, uint64_t lapses) {
    return {deltaBin(uint64_t(delta)), lengthBin(length), lapseBin(lapses)};
}

// Calls work once for each index below count and returns when all calls are done. Calls may
// overlap and come in any order, so work may write only to what belongs to its own index. It must
// not throw, since an exception leaving a pool thread ends the program.
void forEachPart(size_t count, const std::function<void(size_t)>& work) {
    const size_t threads = std::min<size_t>(coreCount(), count);
    if (threads <= 1) {
        for (size_t k = 0; k < count; ++k) {
            work(k);
        }
        return;
    }
    // Threads draw the next index from this counter, so one that finishes a short part early goes
    // on with another.
    std::atomic<size_t> next{0};
    auto run = [&] {
        for (size_t k; (k = next.fetch_add(1)) < count;) {
            work(k);
        }
    };
    // Declared after the counter and the lambda, so it is destroyed first: the jthreads join while
    // what they refer to still exists.
    std::vector<std::jthread> pool;
    for (size_t t = 1; t < threads; ++t) {
        pool.emplace_back(run);
    }
    // The calling thread works too, which is why the pool holds one thread fewer.
    run();
}

ModelSteps compileSteps(const Logs& logs, int64_t nowMs) {
    size_t total = 0;
    for (const LogFile& file : logs.files) {
        total += file.records.size();
    }
    std::vector<ModelStep> steps;
    steps.reserve(total);
    std::vector<Track> tracks;
    KeyMap<uint32_t> slots;
    std::vector<ModelSteps::Bin> bins;
    BinCache binOfReview;
    BinIndex binIndex;
    ModelSteps compiled;
    DayCache days;
    auto slotOf = [&](uint64_t key) {
        if (const uint32_t* slot = slots.find(key)) {
            return *slot;
        }
        const uint32_t slot = uint32_t(tracks.size());
        slots.insert(key, slot);
        tracks.push_back({});
        tracks.back().parent = slot;
        return slot;
    };
    forEachRecord(logs, nowMs, [&](const LogRecord& r) {
        if (r.isCarry()) {
            // A carry from a key without a history, or onto a key that has one, leaves no step.
            const uint32_t* from = slots.find(r.fromKey);
            if (from == nullptr || !tracks[*from].hasState) {
                return;
            }
            // Copied out before slotOf, which may grow both the map and the tracks. For the same
            // reason the references to source and target are taken only after that call.
            const uint32_t fromSlot = *from;
            const uint32_t to = slotOf(r.key);
            if (tracks[to].hasState) {
                return;
            }
            const Track& source = tracks[fromSlot];
            Track& target = tracks[to];
            target.lastDay = source.lastDay;
            target.length = source.length;
            target.lapses = source.lapses;
            target.hasState = true;
            // A Copy step needs the state of its source during the replay, so the two histories
            // are joined here and later land in the same part. The smaller slot becomes the root.
            const uint32_t a = rootOf(tracks, fromSlot);
            const uint32_t b = rootOf(tracks, to);
            tracks[std::max(a, b)].parent = std::min(a, b);
            steps.push_back({to, int32_t(fromSlot), 0, ModelStep::Copy, 0, false});
            return;
        }
        if (!r.isReview()) {
            return;
        }
        const int32_t day = days.dayOf(r.timeMs);
        const uint32_t slot = slotOf(r.key);
        Track& track = tracks[slot];
        if (!track.hasState) {
            track.hasState = true;
            track.lastDay = day;
            steps.push_back({slot, 0, 0, ModelStep::First, r.grade, false});
            return;
        }
        // A review dated before the last day counts as one on the same day: delta 0 and not
        // scored.
        const int32_t delta = std::max(day - track.lastDay, 0);
        track.lastDay = day;
        ModelStep step{slot, delta, 0, ModelStep::Next, r.grade, delta >= 1};
        // The order matters: length includes this review, but lapses only the earlier ones, so the
        // answer does not influence its own bin. A second review failed after 10 days is binned
        // with length 1 and 0 lapses, giving 898, 4, 0; only the next one sees the lapse.
        if (step.scored) {
            ++track.length;
            step.bin = binIndex.indexOf(binOfReview(uint64_t(delta), track.length, track.lapses),
                                        bins);
            track.lapses += r.grade == 1;
            track.scored = true;
            ++compiled.scored;
        }
        steps.push_back(step);
    });
    compiled.bins = std::move(bins);
    // A key with nothing but a first review, same-day reviews or a carried history is not counted.
    for (const Track& track : tracks) {
        compiled.keys += track.scored;
    }

    // Histories a carry joins stay in one part; whole histories fill the
    // parts in the order they begin.
    std::vector<uint32_t> roots(tracks.size());
    for (uint32_t slot = 0; slot < tracks.size(); ++slot) {
        roots[slot] = rootOf(tracks, slot);
    }
    std::vector<uint64_t> sizeOfRoot(tracks.size(), 0);
    for (const ModelStep& step : steps) {
        ++sizeOfRoot[roots[step.slot]];
    }
    // The number of parts follows from the steps, not from the cores, so the grouping of the sums
    // does not change with the thread count. 10000 steps give 2 parts with a target of 5000; no
    // steps still give one part.
    const size_t partCount = std::clamp<size_t>(steps.size() / stepsPerPart, 1, maxParts);
    const uint64_t target = (steps.size() + partCount - 1) / partCount;
    std::vector<uint32_t> partOfRoot(tracks.size(), UINT32_MAX);
    std::vector<uint64_t> filled(partCount, 0);
    size_t current = 0;
    for (const ModelStep& step : steps) {
        const uint32_t root = roots[step.slot];
        if (partOfRoot[root] == UINT32_MAX) {
            // A part is left only once it has reached the target, so it may overshoot by part of
            // its last history, and the final part takes whatever remains.
            if (filled[current] >= target && current + 1 < partCount) {
                ++current;
            }
            partOfRoot[root] = uint32_t(current);
            filled[current] += sizeOfRoot[root];
        }
    }
    compiled.parts.resize(partCount);
    for (size_t k = 0; k < partCount; ++k) {
        compiled.parts[k].steps.reserve(filled[k]);
    }
    // Slots are renumbered from 0 within their part, so a replay needs states only for its own
    // keys. One table serves all parts because a slot belongs to just one.
    std::vector<uint32_t> local(tracks.size(), UINT32_MAX);
    for (const ModelStep& step : steps) {
        ModelSteps::Part& part = compiled.parts[partOfRoot[roots[step.slot]]];
        auto localOf = [&](uint32_t slot) {
            if (local[slot] == UINT32_MAX) {
                local[slot] = part.slots++;
            }
            return local[slot];
        };
        ModelStep moved = step;
        moved.slot = localOf(step.slot);
        // Only here is the argument a slot that needs renumbering; for the other kinds it is a
        // number of days or 0.
        if (step.kind == ModelStep::Copy) {
            moved.argument = int32_t(localOf(uint32_t(step.argument)));
        }
        // Steps are moved in their overall order, so each history keeps its sequence and a Copy
        // stays behind the steps that built its source.
        part.steps.push_back(moved);
    }
    return compiled;
}

Figures computeFigures(const ModelSteps& steps, const fsrs::Parameters& parameters) {
    const fsrs::Model<double> model(parameters.w);
    std::vector<PartSums> sums(steps.parts.size());
    forEachPart(steps.parts.size(), [&](size_t k) {
        // Each call writes only to its own element, so the threads need no lock.
        PartSums& sum = sums[k];
        sum.binPredicted.assign(steps.bins.size(), 0);
        sum.binObserved.assign(steps.bins.size(), 0);
        sum.binCount.assign(steps.bins.size(), 0);
        std::vector<fsrs::MemoryState> states;
        replayPart(model, steps.parts[k], states, [&](const ModelStep& step, double p) {
            const double y = step.grade >= 2 ? 1 : 0;
            sum.logLoss += logLikelihood(p, y);
            sum.binPredicted[step.bin] += p;
            sum.binObserved[step.bin] += y;
            ++sum.binCount[step.bin];
            // p = 1 would give calibrationBinCount, one past the end, so it is put into the last
            // bin.
            CalibrationBin& c =
                sum.calibration[std::min(size_t(p * calibrationBinCount), calibrationBinCount - 1)];
            c.predicted += p;
            c.observed += y;
            ++c.count;
        });
    });
    Figures figures;
    figures.scored = steps.scored;
    figures.keys = steps.keys;
    // Without scored reviews the divisions below would be by zero; the figures keep their initial
    // values.
    if (steps.scored == 0) {
        return figures;
    }
    double logLikelihoods = 0;
    std::vector<double> predicted(steps.bins.size(), 0);
    std::vector<double> observed(steps.bins.size(), 0);
    std::vector<uint64_t> count(steps.bins.size(), 0);
    // Floating-point sums depend on their order, so merging by part index gives the same result
    // whichever thread finished first.
    for (const PartSums& sum : sums) {
        logLikelihoods += sum.logLoss;
        for (size_t b = 0; b < steps.bins.size(); ++b) {
            predicted[b] += sum.binPredicted[b];
            observed[b] += sum.binObserved[b];
            count[b] += sum.binCount[b];
        }
        for (size_t c = 0; c < calibrationBinCount; ++c) {
            figures.calibration[c].predicted += sum.calibration[c].predicted;
            figures.calibration[c].observed += sum.calibration[c].observed;
            figures.calibration[c].count += sum.calibration[c].count;
        }
    }
    figures.logLoss = -logLikelihoods / double(steps.scored);
    double squares = 0;
    for (size_t b = 0; b < steps.bins.size(); ++b) {
        if (count[b] > 0) {
            const double n = double(count[b]);
            // With 4 reviews, predictions adding up to 3.6 and 3 successes, the difference is 0.9
            // - 0.75 = 0.15, and the bin adds 4 * 0.0225 = 0.09. Weighting by n lets full bins
            // count for more than sparse ones.
            const double difference = predicted[b] / n - observed[b] / n;
            squares += n * difference * difference;
        }
    }
    figures.rmseBins = std::sqrt(squares / double(steps.scored));
    // Sums become means here; a bin with count 0 stays at 0, so its count must be looked at before
    // its means.
    for (CalibrationBin& c : figures.calibration) {
        if (c.count > 0) {
            c.predicted /= double(c.count);
            c.observed /= double(c.count);
        }
    }
    return figures;
}

// Compiles the logs anew on each call; to compare several parameter sets, compile once and use the
// overload above.
Figures computeFigures(const Logs& logs, const fsrs::Parameters& parameters, int64_t nowMs) {
    return computeFigures(compileSteps(logs, nowMs), parameters);
}
