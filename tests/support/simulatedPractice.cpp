/*
 * Simulates a learner day by day and derives from that one history the log text and the reference
 * data to check against. simulate draws answers from Random, lets Memory decide how likely recall
 * is, and schedules each question's next day. logText prints the reviews, referenceSet turns them
 * into grades and day gaps, splitAt cuts them in time, and referenceJson writes a set out.
 * referenceSet and splitAt rely on the reviews being in time order, and the day used while
 * simulating has to agree with utcDay.
 */
#include "simulatedPractice.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unordered_set>

namespace learner {

namespace {

constexpr int64_t dayMs = 86400000;
constexpr int64_t dayStartMs = 4 * 3600000; // days begin at 04:00

// splitmix64: a few lines, and the same numbers everywhere (the standard
// library's distributions are not).
class Random {
  public:
    explicit Random(uint64_t seed) : state(seed) {}
    uint64_t next() {
        uint64_t z = (state += 0x9e3779b97f4a7c15u);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
        return z ^ (z >> 31);
    }
    // [0, 1)
    double uniform() { return double(next() >> 11) * 0x1p-53; }
    double between(double low, double high) { return low + (high - low) * uniform(); }
    bool chance(double p) { return uniform() < p; }
    // Box-Muller transform: two uniform draws give one standard normal value. Flipping the first
    // draw to 1 - uniform() keeps 0 out of the logarithm.
    double normal() {
        const double u = 1 - uniform(); // (0, 1]
        return std::sqrt(-2 * std::log(u)) * std::cos(2 * M_PI * uniform());
    }

  private:
    uint64_t state;
};

// The learner's own memory: FSRS-6 in doubles.
class Memory {
  public:
    // The factor is chosen so that recall is 0.9 after exactly `stability` days: (1 +
    // factor)^decay = (0.9^(1/decay))^decay = 0.9.
    explicit Memory(const Weights& w) : w(w), decay(-w[20]), factor(std::pow(0.9, 1 / decay) - 1) {}

    double recall(double stability, double days) const {
        return std::pow(1 + factor * days / stability, decay);
    }
    // Grades must be 1 to 4, since g - 1 picks one of the first four weights as the starting
    // stability.
    void first(uint8_t g, double& s, double& d) const {
        s = w[g - 1];
        d = std::clamp(initialDifficulty(g), 1.0, 10.0);
    }
    // Updates s and d in place. The new stability is computed from the old difficulty, so d may
    // change only after `after` is known.
    void next(uint8_t g, int32_t days, double& s, double& d) const {
        double after;
        if (days == 0) {
            // Same-day reviews use a formula of their own without recall, and a grade of 2 or more
            // can't lower the stability.
            after = s * std::exp(w[17] * (g - 3 + w[18])) * std::pow(s, -w[19]);
            if (g >= 2) {
                after = std::max(after, s);
            }
        } else {
            const double r = recall(s, days);
            // After a miss the second argument of min caps the result below the old stability:
            // with simulatedWeights, exp(0.38 * 0.25) is about 1.10, so at most about 0.91 * s
            // remains.
            if (g == 1) {
                after = std::min(w[11] * std::pow(d, -w[12]) * (std::pow(s + 1, w[13]) - 1) *
                                     std::exp(w[14] * (1 - r)),
                                 s / std::exp(w[17] * w[18]));
            } else {
                after = s * (1 + std::exp(w[8]) * (11 - d) * std::pow(s, -w[9]) *
                                     (std::exp(w[10] * (1 - r)) - 1) * (g == 2 ? w[15] : 1) *
                                     (g == 4 ? w[16] : 1));
            }
        }
        // Grade 3 leaves the middle term at d, lower grades raise it and higher ones reduce it,
        // ever less as d nears 10. The result is then pulled slightly towards
        // initialDifficulty(4), which enters unclamped (about -16.5 with simulatedWeights); only
        // the sum is clamped.
        d = std::clamp(w[7] * initialDifficulty(4) +
                           (1 - w[7]) * (d - w[6] * (g - 3) * (10 - d) / 9),
                       1.0, 10.0);
        s = std::max(after, 0.001);
    }

  private:
    double initialDifficulty(uint8_t g) const { return w[4] - std::exp(w[5] * (g - 1)) + 1; }

    Weights w;
    // Must stay declared before `factor`, whose initializer reads it.
    double decay;
    double factor;
};

// The learner's state for one question. Until `seen` is set, the other fields hold no meaningful
// values; the days count from 1970-01-01 as in utcDay.
struct Question {
    double stability = 0;
    double difficulty = 0;
    int64_t lastMs = 0;
    int32_t lastDay = 0;
    int32_t dueDay = 0;
    bool seen = false;
};

// Days from 1970-01-01 to the date, and back (proleptic Gregorian).
void civilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
    // Counts from 0000-03-01 in eras of 400 years (146097 days), so that a leap day falls at the
    // end of its year. Day 19723 becomes 739191: era 5, day 8706 of it, year 23, day 306 of that
    // year, month index 10, which gives 2024-01-01.
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = int64_t(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y += m <= 2;
}

// Expects a time from 1970 on, as / and % round towards zero. With a four-digit year the text is
// 24 characters long, which splitAt relies on when it cuts it.
void appendTime(std::string& out, int64_t timeMs) {
    const int64_t days = timeMs / dayMs;
    const int64_t inDay = timeMs % dayMs;
    int64_t y;
    unsigned m, d;
    civilFromDays(days, y, m, d);
    char text[64];
    std::snprintf(text, sizeof text, "%04lld-%02u-%02uT%02lld:%02lld:%02lld.%03lldZ", (long long)y,
                  m, d, (long long)(inDay / 3600000), (long long)(inDay / 60000 % 60),
                  (long long)(inDay / 1000 % 60), (long long)(inDay % 1000));
    out += text;
}

} // namespace

// Rounds down for times before the first day start too: 1970-01-01T03:59:59.999Z shifts to -1 and
// gives day -1, not 0.
int32_t utcDay(int64_t timeMs) {
    const int64_t shifted = timeMs - dayStartMs;
    return int32_t(shifted >= 0 ? shifted / dayMs : (shifted - dayMs + 1) / dayMs);
}

// Each practice day queues due questions, a few early ones and new ones, then answers them until
// the queue or the session ends. All chance comes from one generator, so adding, dropping or
// reordering a draw changes the rest of the history for every seed.
SimulatedHistory simulate(const Options& options) {
    Random random(options.seed);
    const Memory memory(options.weights);
    SimulatedHistory history;

    std::unordered_set<uint64_t> taken;
    while (history.keys.size() < options.questions) {
        const uint64_t key = random.next();
        if (taken.insert(key).second) {
            history.keys.push_back(key);
        }
    }
    std::vector<Question> questions(options.questions);
    // New questions come in over the first 60 % of the days.
    const size_t newPerDay =
        std::max<size_t>(1, size_t(std::ceil(double(options.questions) / (0.6 * options.days))));
    // Every question below `introduced` has been seen, and none from it on when a day begins. With
    // the default options newPerDay is ceil(600 / 219) = 3.
    size_t introduced = 0;
    int32_t breakUntil = -1;

    std::vector<uint32_t> queue;
    std::vector<uint8_t> redrills(options.questions, 0);
    for (int32_t index = 0; index < options.days; ++index) {
        const int32_t day = options.firstDay + index;
        if (day < breakUntil) {
            continue;
        }
        if (random.chance(0.004)) {
            // A holiday: weeks, now and then months, without practice.
            breakUntil = day + int32_t(random.between(14, random.chance(0.3) ? 120 : 40));
            continue;
        }
        if (random.chance(0.05)) {
            continue; // a day missed
        }

        queue.clear();
        for (uint32_t q = 0; q < questions.size(); ++q) {
            if (questions[q].seen && questions[q].dueDay <= day) {
                queue.push_back(q);
            }
        }
        // A stable sort keeps questions due on the same day in index order; with std::sort the
        // order of ties would depend on the library.
        std::stable_sort(queue.begin(), queue.end(), [&](uint32_t a, uint32_t b) {
            return questions[a].dueDay < questions[b].dueDay;
        });
        // Now and then a file is practised whole: questions not yet due come early.
        if (introduced > 10 && random.chance(0.1)) {
            // More than 10 introduced keeps the divisor positive, and from + 4 stays below
            // `introduced`. Asking for dueDay > day avoids queueing again what is already there as
            // due.
            const uint32_t from = uint32_t(random.next() % (introduced - 5));
            for (uint32_t q = from; q < from + 5; ++q) {
                if (questions[q].seen && questions[q].dueDay > day && questions[q].lastDay < day) {
                    queue.push_back(q);
                }
            }
        }
        // New questions come last, so a session that runs out of time leaves them for the next
        // practice day.
        for (size_t q = introduced; q < std::min(introduced + newPerDay, questions.size()); ++q) {
            queue.push_back(uint32_t(q));
        }
        std::fill(redrills.begin(), redrills.end(), 0);

        // A session starts between 05:00 and 02:00 the night after (still this day) and stops
        // half an hour before the day ends; what is left stays due.
        const int64_t dayBegin = int64_t(day) * dayMs + dayStartMs;
        int64_t t = dayBegin + int64_t(random.between(1, 22) * 3600000);
        // The half hour is slack for the last answer: one step adds at most about 242 seconds, so
        // t stays within `day` and utcDay(t) agrees with it.
        const int64_t stopAt = dayBegin + dayMs - 1800000;
        // The queue grows inside the loop, hence an index and a fresh size() each round; inserting
        // would invalidate iterators.
        for (size_t i = 0; i < queue.size() && t < stopAt; ++i) {
            const uint32_t q = queue[i];
            Question& question = questions[q];
            const uint32_t ms =
                uint32_t(std::min(1500.0 + 6000 * -std::log(1 - random.uniform()), 86400000.0));
            // Moves on by at least 2000 ms (1500 for the answer, 500 for the pause), which keeps
            // review times distinct and rising.
            t += ms + int64_t(random.between(500, 20000));
            uint8_t grade;
            if (!question.seen) {
                const double u = random.uniform();
                // First answers: 25 % grade 1, 10 % grade 2, 50 % grade 3 and 15 % grade 4.
                grade = u < 0.25 ? 1 : u < 0.35 ? 2 : u < 0.85 ? 3 : 4;
                memory.first(grade, question.stability, question.difficulty);
                question.seen = true;
            } else {
                const int32_t elapsed = day - question.lastDay;
                // Within a day, recall follows the minutes since the last look.
                const double p = memory.recall(question.stability,
                                               elapsed > 0 ? double(elapsed)
                                                           : double(t - question.lastMs) / dayMs);
                if (!random.chance(p)) {
                    grade = 1;
                } else {
                    const double u = random.uniform();
                    // The better the recall, the more often grade 4: at p = 0.9 the limit is 0.27,
                    // so right answers split into 10 % grade 2, 17 % grade 4 and 73 % grade 3.
                    grade = u < 0.1 ? 2 : u < 0.18 + 0.1 * p ? 4 : 3;
                }
                memory.next(grade, elapsed, question.stability, question.difficulty);
            }
            history.reviews.push_back({t, q, ms, grade});
            question.lastMs = t;
            question.lastDay = day;
            // Scatters the interval around the stability with a median factor of 1. A normal value
            // of 1 gives about 1.42, so stability 10 leads to 14 days. The clamp below puts the
            // due day at tomorrow or later.
            const double spread = std::exp(0.35 * random.normal());
            question.dueDay =
                day +
                int32_t(std::clamp(std::floor(question.stability * spread + 0.5), 1.0, 36500.0));
            // A wrong answer comes back after five others, at most three times; a right one
            // now and then once more the same day.
            const bool again =
                grade == 1 ? redrills[q] < 3 : redrills[q] == 0 && random.chance(0.08);
            if (again) {
                ++redrills[q];
                // Position i + 6 leaves five entries between this answer and the repeat; with
                // fewer left, the repeat goes to the end.
                queue.insert(queue.begin() + std::min(queue.size(), i + 6), q);
            }
        }
        // New questions are asked in index order, so the seen ones form a prefix and this stops at
        // the first one not reached.
        while (introduced < questions.size() && questions[introduced].seen) {
            ++introduced;
        }
    }
    return history;
}

std::string logText(const SimulatedHistory& history) {
    std::string text = "# vantle reviews 1\n";
    text.reserve(history.reviews.size() * 64);
    // Holds a tab, 16 hex digits, a tab and the closing null: 19 bytes.
    char key[20];
    for (const Review& review : history.reviews) {
        appendTime(text, review.timeMs);
        std::snprintf(key, sizeof key, "\t%016llx\t",
                      (unsigned long long)history.keys[review.question]);
        text += key;
        text += char('0' + review.grade);
        text += '\t';
        text += std::to_string(review.ms);
        text += "\tquestions.krel\n";
    }
    return text;
}

// Reviews on days 10, 10 and 13 are stored with gaps 0, 0 and 3, and only the third becomes an
// item, with length 3. An item's length marks a prefix of its question's reviews, so later ones
// can be appended without disturbing it. The loop stops at the first review at or after endTime.
ReferenceSet referenceSet(const SimulatedHistory& history, int64_t endTime) {
    ReferenceSet set;
    set.questions.resize(history.keys.size());
    std::vector<int32_t> lastDay(history.keys.size());
    for (size_t i = 0; i < history.reviews.size() && history.reviews[i].timeMs < endTime; ++i) {
        const Review& review = history.reviews[i];
        auto& reviews = set.questions[review.question];
        const int32_t day = utcDay(review.timeMs);
        const int32_t elapsed = reviews.empty() ? 0 : day - lastDay[review.question];
        reviews.emplace_back(review.grade, elapsed);
        lastDay[review.question] = day;
        if (reviews.size() > 1 && elapsed >= 1) {
            set.items.push_back({review.question, uint32_t(reviews.size())});
            set.reviewIndex.push_back(i);
        }
    }
    return set;
}

// Needs at least one review, as the clamp's upper bound is their number. A share of 0.8 of 1000
// reviews makes index 799 the last early one.
SplitHistory splitAt(const SimulatedHistory& history, double share) {
    SplitHistory split;
    const size_t last = std::clamp<size_t>(size_t(share * double(history.reviews.size())), 1,
                                           history.reviews.size()) -
                        1;
    // Reviews lie at least two seconds apart, so the next whole second is before the next one.
    split.nowMs = (history.reviews[last].timeMs / 1000 + 1) * 1000;
    std::string text;
    appendTime(text, split.nowMs);
    // nowMs is a whole second, so dropping ".000Z" after 19 characters loses nothing.
    split.now = text.substr(0, 19) + "Z";
    // endTime is exclusive, so + 1 takes in a review at nowMs itself.
    split.earlier = referenceSet(history, split.nowMs + 1);
    split.whole = referenceSet(history);
    // Both sets are built in the same order, so the earlier items are a prefix of the whole ones
    // and their count is the index of the first later item.
    split.firstLater = split.earlier.items.size();
    return split;
}

// Questions are written in full even when firstItem leaves out earlier items, because the later
// ones need that history. Each is one flat list of grade and gap, so an item's length counts
// pairs, not numbers.
std::string referenceJson(const ReferenceSet& set, const Weights& weights, size_t firstItem) {
    std::string json = "{\"w\":[";
    char number[32];
    for (size_t i = 0; i < weights.size(); ++i) {
        // 17 significant digits are enough to read back the same double.
        std::snprintf(number, sizeof number, "%s%.17g", i ? "," : "", weights[i]);
        json += number;
    }
    json += "],\"questions\":[";
    for (size_t q = 0; q < set.questions.size(); ++q) {
        json += q ? ",[" : "[";
        bool first = true;
        for (const auto& [grade, days] : set.questions[q]) {
            std::snprintf(number, sizeof number, "%s%d,%d", first ? "" : ",", grade, days);
            json += number;
            first = false;
        }
        json += ']';
    }
    json += "],\"items\":[";
    for (size_t i = firstItem; i < set.items.size(); ++i) {
        std::snprintf(number, sizeof number, "%s[%u,%u]", i > firstItem ? "," : "",
                      set.items[i].question, set.items[i].length);
        json += number;
    }
    json += "]}\n";
    return json;
}

} // namespace learner
