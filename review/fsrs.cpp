#include "fsrs.h"

#include <algorithm>
#include <cmath>

namespace fsrs {

namespace {

double clampDifficulty(double d) {
    return std::clamp(d, minDifficulty, maxDifficulty);
}

} // namespace

Scheduler::Scheduler(const Parameters& parameters)
    : p(parameters), decay(-p.w[20]), factor(std::pow(0.9, 1 / decay) - 1), expW8(std::exp(p.w[8])),
      expW17W18(std::exp(p.w[17] * p.w[18])), easyInitialDifficulty(initialDifficulty(4)) {}

// D0(G) = w4 - e^(w5 (G - 1)) + 1
double Scheduler::initialDifficulty(uint8_t grade) const {
    return p.w[4] - std::exp(p.w[5] * (grade - 1)) + 1;
}

Memory Scheduler::first(uint8_t grade) const {
    return {p.w[grade - 1], clampDifficulty(initialDifficulty(grade))};
}

// R = (1 + FACTOR Δ / S)^DECAY
double Scheduler::retrievability(double stability, double elapsedDays) const {
    return std::pow(1 + factor * elapsedDays / stability, decay);
}

// S' = S e^(w17 (G - 3 + w18)) S^(-w19), for G >= 3 at least S
double Scheduler::sameDayStability(Memory m, uint8_t grade) const {
    const double s =
        m.stability * std::exp(p.w[17] * (grade - 3 + p.w[18])) * std::pow(m.stability, -p.w[19]);
    return grade >= 3 ? std::max(s, m.stability) : s;
}

// S' = min(w11 D^(-w12) ((S + 1)^w13 - 1) e^(w14 (1 - R)), S / e^(w17 w18))
double Scheduler::lapseStability(Memory m, double recall) const {
    const double s = p.w[11] * std::pow(m.difficulty, -p.w[12]) *
                     (std::pow(m.stability + 1, p.w[13]) - 1) * std::exp(p.w[14] * (1 - recall));
    return std::min(s, m.stability / expW17W18);
}

// S' = S (1 + e^w8 (11 - D) S^(-w9) (e^(w10 (1 - R)) - 1) h e)
double Scheduler::recallStability(Memory m, uint8_t grade, double recall) const {
    const double hard = grade == 2 ? p.w[15] : 1;
    const double easy = grade == 4 ? p.w[16] : 1;
    return m.stability * (1 + expW8 * (11 - m.difficulty) * std::pow(m.stability, -p.w[9]) *
                                  (std::exp(p.w[10] * (1 - recall)) - 1) * hard * easy);
}

// D' = w7 D0(4) + (1 - w7) (D - w6 (G - 3) (10 - D) / 9)
double Scheduler::nextDifficulty(double d, uint8_t grade) const {
    return clampDifficulty(p.w[7] * easyInitialDifficulty +
                           (1 - p.w[7]) * (d - p.w[6] * (grade - 3) * (10 - d) / 9));
}

Memory Scheduler::next(Memory m, uint8_t grade, int32_t elapsedDays) const {
    double s;
    if (elapsedDays <= 0) {
        s = sameDayStability(m, grade);
    } else {
        const double recall = retrievability(m.stability, elapsedDays);
        s = grade == 1 ? lapseStability(m, recall) : recallStability(m, grade, recall);
    }
    return {std::max(s, minStability), nextDifficulty(m.difficulty, grade)};
}

int32_t interval(double stability, uint8_t lastGrade, double cooldown) {
    double days = std::clamp(std::floor(stability + 0.5), double(minInterval), double(maxInterval));
    if (lastGrade >= 2 && std::isfinite(cooldown) && cooldown > 0) {
        days = std::min(std::max(days, std::ceil(cooldown)), double(maxInterval));
    }
    return int32_t(days);
}

} // namespace fsrs
