#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

// The FSRS-6 model: its parameters and their bounds, and its formulas,
// computed in the order they are written. The formulas take any number type:
// doubles for the scheduler, automatic differentiation for the fit's gradient.

namespace fsrs {

constexpr size_t parameterCount = 21;

// w0 ... w20; the published defaults unless a caller asks for others.
struct Parameters {
    double w[parameterCount] = {0.212,  1.2931, 2.3065, 8.2956, 6.4133, 0.8334, 3.0194,
                                0.001,  1.8722, 0.1666, 0.796,  1.4835, 0.0614, 0.2629,
                                1.6483, 0.6014, 1.8729, 0.5425, 0.0912, 0.0658, 0.1542};
    bool operator==(const Parameters& other) const {
        return std::equal(std::begin(w), std::end(w), std::begin(other.w));
    }
};

struct Bound {
    double lower;
    double upper;
};
// The bounds of FSRS-6 with same-day reviews; a fit stays within them and a
// parameter set outside them is not used.
constexpr std::array<Bound, parameterCount> bounds = {{
    {0.001, 100},  {0.001, 100},  {0.001, 100}, {0.001, 100}, {1, 10},      {0.001, 4},
    {0.001, 4},    {0.001, 0.75}, {0, 4.5},     {0, 0.8},     {0.001, 3.5}, {0.001, 5},
    {0.001, 0.25}, {0.001, 0.9},  {0, 4},       {0, 1},       {1, 6},       {0, 2},
    {0, 2},        {0.01, 0.8},   {0.1, 0.8},
}};
// True when every parameter is a number within its bounds.
bool withinBounds(const Parameters& parameters);

constexpr double desiredRetention = 0.9;
// The retentions a user may choose, in hundredths.
constexpr double minRetention = 0.70;
constexpr double maxRetention = 0.99;
constexpr double minStability = 0.001;
constexpr double minDifficulty = 1;
constexpr double maxDifficulty = 10;

// Stability (days) and difficulty (1 ... 10) of a memory.
template <typename T> struct MemoryStateOf {
    T stability;
    T difficulty;
};
using MemoryState = MemoryStateOf<double>;

namespace detail {
inline double valueOf(double x) {
    return x;
}
template <typename T> double valueOf(const T& x) {
    return x.value();
}
// The larger and the smaller by value, derivatives and all.
template <typename T> T larger(const T& a, const T& b) {
    return valueOf(a) < valueOf(b) ? b : a;
}
template <typename T> T smaller(const T& a, const T& b) {
    return valueOf(b) < valueOf(a) ? b : a;
}
template <typename T> T clampDifficulty(const T& d) {
    if (valueOf(d) < minDifficulty) {
        return T(minDifficulty);
    }
    return valueOf(d) > maxDifficulty ? T(maxDifficulty) : d;
}
} // namespace detail

// The formulas with one parameter set; T is double or a number type with the
// same operations (+ - * /, exp, log, pow found by argument lookup).
template <typename T> class Model {
  public:
    explicit Model(const T (&parameters)[parameterCount]) {
        using std::exp;
        using std::pow;
        std::copy(std::begin(parameters), std::end(parameters), w);
        decay = -w[20];
        factor = pow(0.9, 1 / decay) - 1;
        expW8 = exp(w[8]);
        expW17W18 = exp(w[17] * w[18]);
        easyInitialDifficulty = initialDifficulty(4);
    }

    // D0(G) = w4 - e^(w5 (G - 1)) + 1
    T initialDifficulty(int grade) const {
        using std::exp;
        return w[4] - exp(w[5] * double(grade - 1)) + 1;
    }

    // The memory after the first review, grade 1 ... 4.
    MemoryStateOf<T> first(int grade) const {
        return {w[grade - 1], detail::clampDifficulty(initialDifficulty(grade))};
    }

    // R = (1 + FACTOR Δ / S)^DECAY
    T retrievability(const T& stability, double elapsedDays) const {
        using std::pow;
        return pow(1 + factor * elapsedDays / stability, decay);
    }

    // The memory after a later review, `elapsedDays` days (04:00 days) after
    // the one before it.
    MemoryStateOf<T> next(const MemoryStateOf<T>& m, int grade, int32_t elapsedDays) const {
        T s = elapsedDays <= 0 ? sameDayStability(m, grade)
                               : laterStability(m, grade, retrievability(m.stability, elapsedDays));
        return {detail::larger(s, T(minStability)), nextDifficulty(m.difficulty, grade)};
    }

    // S' = S e^(w17 (G - 3 + w18)) S^(-w19), for G >= 2 at least S
    T sameDayStability(const MemoryStateOf<T>& m, int grade) const {
        using std::exp;
        using std::pow;
        const T s =
            m.stability * exp(w[17] * (double(grade - 3) + w[18])) * pow(m.stability, -w[19]);
        return grade >= 2 ? detail::larger(s, m.stability) : s;
    }

    T laterStability(const MemoryStateOf<T>& m, int grade, const T& recall) const {
        using std::exp;
        using std::pow;
        if (grade == 1) {
            // S' = min(w11 D^(-w12) ((S + 1)^w13 - 1) e^(w14 (1 - R)), S / e^(w17 w18))
            const T s = w[11] * pow(m.difficulty, -w[12]) * (pow(m.stability + 1, w[13]) - 1) *
                        exp(w[14] * (1 - recall));
            return detail::smaller(s, T(m.stability / expW17W18));
        }
        // S' = S (1 + e^w8 (11 - D) S^(-w9) (e^(w10 (1 - R)) - 1) h e)
        T growth =
            expW8 * (11 - m.difficulty) * pow(m.stability, -w[9]) * (exp(w[10] * (1 - recall)) - 1);
        if (grade == 2) {
            growth = growth * w[15];
        } else if (grade == 4) {
            growth = growth * w[16];
        }
        return m.stability * (1 + growth);
    }

    // D' = w7 D0(4) + (1 - w7) (D - w6 (G - 3) (10 - D) / 9)
    T nextDifficulty(const T& d, int grade) const {
        return detail::clampDifficulty(
            T(w[7] * easyInitialDifficulty +
              (1 - w[7]) * (d - w[6] * double(grade - 3) * (10 - d) / 9)));
    }

    T w[parameterCount];
    T decay;
    T factor;
    // Terms that depend on the parameters alone, computed once: the same
    // numbers the formulas would compute each time.
    T expW8;
    T expW17W18;
    T easyInitialDifficulty; // D0(4), unclamped
};

// The scheduler of one parameter set and desired retention.
class Scheduler {
  public:
    explicit Scheduler(const Parameters& parameters = {}, double retention = desiredRetention);

    MemoryState first(uint8_t grade) const { return model.first(grade); }
    MemoryState next(MemoryState memory, uint8_t grade, int32_t elapsedDays) const {
        return model.next(memory, grade, elapsedDays);
    }
    // The probability of recall `elapsedDays` after a review that left `stability`.
    double retrievability(double stability, double elapsedDays) const {
        return model.retrievability(stability, elapsedDays);
    }
    // m = (r^(1/DECAY) - 1) / FACTOR: the interval is S m days, after which
    // recall falls to r; exactly 1 at r = 0.9.
    double intervalFactor() const { return factor; }
    double retention() const { return desired; }
    const Parameters& parameters() const { return p; }

  private:
    Parameters p;
    Model<double> model;
    double desired;
    double factor;
};

// Limits of the interval between reviews, in days.
constexpr int32_t minInterval = 1;
constexpr int32_t maxInterval = 36500;
// The days after the last review at which recall falls to the desired
// retention, floor(S m + 0.5) for the interval factor m of that review's
// scheduler, raised to the author's cooldown (days) after a grade of 2 or more
// when the cooldown is finite and positive.
int32_t interval(double stability, double intervalFactor, uint8_t lastGrade, double cooldown);
// The same at r = 0.9.
inline int32_t interval(double stability, uint8_t lastGrade, double cooldown) {
    return interval(stability, 1.0, lastGrade, cooldown);
}

} // namespace fsrs
