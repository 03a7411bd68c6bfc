#pragma once

// A practice run: the questions practised, in order, the position in them, and
// what each question came to. A question's result is fixed when the user first
// leaves it (next, previous, finish, the end of the run) after judging or
// grading it; until then a new judgement or grade replaces the old one, so a
// slip of the key can be mended. A later visit may be judged again, for the
// user to see, but the fixed result stays. The run never reads a clock: every
// step that happens at a moment is given that moment.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "parser.h"

// A moment as milliseconds since 1970-01-01 00:00 UTC.
using UnixMs = int64_t;

// The moment the system clock gives.
UnixMs unixMsNow();

// What a question came to.
enum class Outcome : int8_t {
    NotJudged,
    Right,      // judged, every row right
    Wrong,      // judged, some row wrong
    KnewIt,     // a plain answer the user knew
    DidNotKnow, // a plain answer the user did not know
};

// Right or known.
bool countsAsRight(Outcome outcome);
// What an answer is worth in the review log: 3 when it counts as right, else 1.
int gradeOf(Outcome outcome);

// A question's result, as it was fixed.
struct FixedResult {
    size_t index = 0; // in the run's questions
    const Question* question = nullptr;
    Outcome outcome = Outcome::NotJudged;
    int grade = 0;         // gradeOf(outcome)
    UnixMs answeredAt = 0; // the judgement or grade that became the result
    // From the moment the question was shown, in the visit that fixed its
    // result, to its first judgement or grade in that visit; never negative.
    int64_t durationMs = 0;
};

class Run;

// Told of what happens to a run. Each run that starts ends exactly once, and
// each of its questions gets at most one fixed result in between.
class RunObserver {
  public:
    virtual ~RunObserver() = default;
    virtual void runStarted(const Run& run) = 0;
    virtual void resultFixed(const Run& run, const FixedResult& result) = 0;
    // The summary was reached, or the run was closed or replaced. The run's
    // questions are still the ones it practised.
    virtual void runEnded(const Run& run) = 0;
};

// The figures of a run's summary.
struct Summary {
    size_t right = 0;
    size_t total = 0;
    std::vector<Question*> missed; // every question not right, in the run's order
};

class Run {
  public:
    Run() = default;
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    // Observers stay with the object across its runs; the caller keeps them alive.
    void addObserver(RunObserver* observer);
    void removeObserver(RunObserver* observer);

    // Ends the run under way and starts one over `questions`, showing the first
    // at `now`. An empty list only ends. The caller keeps the questions alive
    // until the run has ended.
    void start(std::vector<Question*> questions, UnixMs now);
    // Leaves the question on screen, fixing its result, and ends the run.
    // Nothing once the run has ended.
    void end();
    // The summary: ends the run like end(). The questions can still be shown.
    void finish();

    // Started and not ended: judgements and grades can still become results.
    bool active() const { return active_; }
    // Whether the run ended at its summary.
    bool finished() const { return finished_; }

    const std::vector<Question*>& questions() const { return questions_; }
    size_t position() const { return position_; }
    // The question at the position; null when there is none.
    Question* current() const;

    // Leaves the question on screen, fixing its result, and shows question
    // `index` afresh at `now`; false, changing nothing, when there is none.
    // Showing the same question again is a new visit.
    bool goTo(size_t index, UnixMs now);
    bool next(UnixMs now);
    bool previous(UnixMs now);

    // The question on screen was judged (every row right or not) at `now`.
    void judged(bool right, UnixMs now);
    // The user graded the plain answer on screen at `now`.
    void graded(bool knewIt, UnixMs now);

    // The fixed result of question `index`; NotJudged until it is fixed.
    Outcome outcome(size_t index) const;
    bool isFixed(size_t index) const;
    // Whether a judgement or grade of the question on screen can still become
    // its result: the run is active and the result is not fixed.
    bool resultOpen() const;
    // What the question on screen stands at: the judgement or grade of this
    // visit while its result is open, else the fixed result.
    Outcome shownOutcome() const;

    // Fixed results only: the question on screen counts once it is left.
    size_t rightCount() const;
    std::vector<Question*> missed() const;
    Summary summary() const;

  private:
    struct Entry {
        Outcome fixed = Outcome::NotJudged;
        bool isFixed = false;
    };
    // The visit of the question on screen.
    struct Visit {
        UnixMs shownAt = 0;
        Outcome outcome = Outcome::NotJudged; // this visit's latest judgement or grade
        UnixMs firstAnswerAt = 0;
        UnixMs lastAnswerAt = 0;
    };

    void answer(Outcome outcome, UnixMs now);
    void leave();
    void beginVisit(UnixMs now);

    std::vector<RunObserver*> observers_;
    std::vector<Question*> questions_;
    std::vector<Entry> entries_;
    size_t position_ = 0;
    Visit visit_;
    bool active_ = false;
    bool finished_ = false;
};
