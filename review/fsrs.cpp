/*
 * Checks a parameter set against its bounds, prepares the scheduler's interval factor, and turns a
 * stability into a whole number of days.
 */
#include "fsrs.h"

namespace fsrs {

bool withinBounds(const Parameters& parameters) {
    for (size_t i = 0; i < parameterCount; ++i) {
        const double w = parameters.w[i];
        // Written so that a NaN fails.
        if (!(w >= bounds[i].lower && w <= bounds[i].upper)) {
            return false;
        }
    }
    return true;
}

// factor is computed from model, so the class must keep declaring model before it.
Scheduler::Scheduler(const Parameters& parameters, double retention)
    : p(parameters), model(p.w), desired(retention),
      factor(retention == desiredRetention
                 ? 1.0
                 : (std::pow(retention, 1 / model.decay) - 1) / model.factor) {}

int32_t interval(double stability, double intervalFactor, uint8_t lastGrade, double cooldown) {
    double days = std::clamp(std::floor(stability * intervalFactor + 0.5), double(minInterval),
                             double(maxInterval));
    // A cooldown can only lengthen: 3 days with a cooldown of 3.2 become 4, still capped at
    // maxInterval.
    if (lastGrade >= 2 && std::isfinite(cooldown) && cooldown > 0) {
        days = std::min(std::max(days, std::ceil(cooldown)), double(maxInterval));
    }
    return int32_t(days);
}

} // namespace fsrs
