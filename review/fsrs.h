#pragma once

#include <cstdint>

// The FSRS-6 scheduler, computed in doubles in the order its formulas are
// written.

namespace fsrs {

// w0 ... w20; the published defaults unless a caller asks for others.
struct Parameters {
    double w[21] = {0.212,  1.2931, 2.3065, 8.2956, 6.4133, 0.8334, 3.0194,
                    0.001,  1.8722, 0.1666, 0.796,  1.4835, 0.0614, 0.2629,
                    1.6483, 0.6014, 1.8729, 0.5425, 0.0912, 0.0658, 0.1542};
};

constexpr double desiredRetention = 0.9;
constexpr double minStability = 0.001;
constexpr double minDifficulty = 1;
constexpr double maxDifficulty = 10;

// Stability (days) and difficulty (1 ... 10) of a memory.
struct Memory {
    double stability;
    double difficulty;
};

class Scheduler {
  public:
    explicit Scheduler(const Parameters& parameters = {});

    // The memory after the first review, grade 1 ... 4.
    Memory first(uint8_t grade) const;
    // The memory after a later review, `elapsedDays` days (04:00 days) after
    // the one before it.
    Memory next(Memory memory, uint8_t grade, int32_t elapsedDays) const;
    // The probability of recall `elapsedDays` after a review that left `stability`.
    double retrievability(double stability, double elapsedDays) const;

  private:
    double initialDifficulty(uint8_t grade) const;
    double sameDayStability(Memory memory, uint8_t grade) const;
    double lapseStability(Memory memory, double recall) const;
    double recallStability(Memory memory, uint8_t grade, double recall) const;
    double nextDifficulty(double difficulty, uint8_t grade) const;

    Parameters p;
    double decay;
    double factor;
    // Terms that depend on the parameters alone, computed once: the same
    // doubles the formulas would compute each time.
    double expW8;
    double expW17W18;
    double easyInitialDifficulty; // D0(4), unclamped
};

// Limits of the interval between reviews, in days.
constexpr int32_t minInterval = 1;
constexpr int32_t maxInterval = 36500;
// The days after the last review at which recall falls to the desired
// retention, raised to the author's cooldown (days) after a grade of 2 or more
// when the cooldown is finite and positive.
int32_t interval(double stability, uint8_t lastGrade, double cooldown);

} // namespace fsrs
