#pragma once

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "dates.h"
#include "fsrs.h"
#include "key.h"
#include "logs.h"

// A learner whose memory follows FSRS-6 with parameters of its own: review
// histories to fit and to score, the same on every machine for a seed.

struct SimulatedLearner {
    fsrs::Parameters truth = [] {
        fsrs::Parameters p;
        const double w[fsrs::parameterCount] = {0.4,  1.8,  3.5,  12.0, 5.8, 1.1,  2.2,
                                                0.02, 1.5,  0.25, 1.1,  1.8, 0.1,  0.35,
                                                1.9,  0.45, 2.4,  0.7,  0.3, 0.12, 0.25};
        std::copy(std::begin(w), std::end(w), p.w);
        return p;
    }();
    uint64_t seed = 1;
    int questions = 100;
    int reviewsPerQuestion = 10;
    int64_t startMs = 1704096000000; // 2024-01-01T08:00:00Z
};

// Reviews of `learner.questions` keys in time order: grades as this program
// writes them (1 and 3) with some 2 and 4, same-day re-drills after a miss,
// and gaps from minutes to a year around the scheduled intervals.
inline std::vector<LogRecord> simulateReviews(const SimulatedLearner& learner) {
    std::mt19937_64 random(learner.seed);
    auto uniform = [&random] { return double(random() >> 11) * 0x1.0p-53; };
    const fsrs::Scheduler truth(learner.truth);
    std::vector<LogRecord> records;
    for (int q = 0; q < learner.questions; ++q) {
        const uint64_t key = random() | 1;
        int64_t at =
            learner.startMs + int64_t(uniform() * 30) * 86400000 + int64_t(uniform() * 3600000);
        fsrs::MemoryState memory{};
        int64_t lastMs = 0;
        for (int r = 0; r < learner.reviewsPerQuestion && at < lastLogTimeMs; ++r) {
            uint8_t grade;
            if (r == 0) {
                grade = uniform() < 0.3 ? 1 : 3;
                memory = truth.first(grade);
            } else {
                const double days = double(dayOf(at) - dayOf(lastMs));
                const double recall =
                    days <= 0 ? 0.97 : truth.retrievability(memory.stability, days);
                const bool right = uniform() < recall;
                const double other = uniform();
                grade = !right ? 1 : other < 0.1 ? 2 : other < 0.2 ? 4 : 3;
                memory = truth.next(memory, grade, int32_t(std::max(days, 0.0)));
            }
            records.push_back({at, key, 0, 1000, grade});
            lastMs = at;
            if (grade == 1 && uniform() < 0.5) {
                at += int64_t(60000 + uniform() * 600000); // a re-drill minutes later
            } else {
                const double days =
                    std::clamp(memory.stability * (0.3 + 1.4 * uniform()), 1.0, 365.0);
                at += int64_t(days * 86400000);
            }
        }
    }
    std::stable_sort(records.begin(), records.end(),
                     [](const LogRecord& a, const LogRecord& b) { return a.timeMs < b.timeMs; });
    return records;
}

// The records as the lines of a log, its first line included.
inline std::string logText(const std::vector<LogRecord>& records) {
    std::string text = logHeaderLine;
    for (const LogRecord& r : records) {
        text += logTimeText(r.timeMs);
        text += '\t';
        text += keyText(r.key);
        text += '\t';
        text += char('0' + r.grade);
        text += "\t";
        text += std::to_string(r.ms);
        text += "\tq.krel\n";
    }
    return text;
}
