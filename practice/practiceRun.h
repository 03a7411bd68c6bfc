#pragma once

// A practice run: the questions practised, in order, the position in them, and
// what each question came to. A question's result is fixed when the user first
// leaves it (next, previous, finish, the end of the run) after judging or
// grading it; until then a new judgement or grade replaces the old one, so a
// slip of the key can be mended. A later visit may be judged again, for the
// user to see, but the fixed result stays. A question left without a
// judgement or grade has no result. In a run of the due questions a question
// whose result is wrong comes back: a visit of its own, later in the run,
// with a result of its own. The last fixed result can be taken back. The run
// never reads a clock: every step that happens at a moment is given that
// moment.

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
    size_t index = 0; // in the run's visits
    const Question* question = nullptr;
    Outcome outcome = Outcome::NotJudged;
    int grade = 0;         // gradeOf(outcome)
    UnixMs answeredAt = 0; // the judgement or grade that became the result
    // From the moment the question was shown, in the visit that fixed its
    // result, to its first judgement or grade in that visit; never negative.
    int64_t durationMs = 0;
};

class Run;

// Told of what happens to a run. Each run that starts ends once, and again
// each time an undo from its summary takes it up again; each visit gets at
// most one fixed result at a time in between.
class RunObserver {
  public:
    virtual ~RunObserver() = default;
    virtual void runStarted(const Run& run) = 0;
    virtual void resultFixed(const Run& run, const FixedResult& result) = 0;
    // The user took back `result`, fixed before, at `undoneAt`: as if it had
    // never been.
    virtual void resultUndone(const Run& run, const FixedResult& result, UnixMs undoneAt) = 0;
    // The summary was reached, or the run was closed or replaced. The run's
    // questions are still the ones it practised.
    virtual void runEnded(const Run& run) = 0;
};

// Whether a wrong result brings its question back later in the run.
enum class ComeBack : bool { No, Missed };

// How often a question comes back at most, and how many other questions come
// in between.
inline constexpr int maxComeBacks = 3;
inline constexpr size_t comeBackAfter = 5;

// The figures of a run's summary: each question counts by its first result.
struct Summary {
    size_t right = 0;
    size_t total = 0;              // the questions of the run
    std::vector<Question*> missed; // first result not right, in the run's order
    size_t notGraded = 0;          // questions left without a result
    size_t rightInTheEnd = 0;      // missed, came back and were right at last
};

// What an undo took back.
enum class Undone { Nothing, Grade, Result };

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
    void start(std::vector<Question*> questions, UnixMs now, ComeBack comeBack = ComeBack::No);
    // Leaves the question on screen, fixing its result, and ends the run.
    // Nothing once the run has ended.
    void end();
    // The summary: ends the run like end(). The questions can still be shown.
    void finish();
    // Fixes the result of the question on screen, as leaving it would: a wrong
    // one may bring the question back after it.
    void fix();

    // Started and not ended: judgements and grades can still become results.
    bool active() const { return active_; }
    // Whether the run ended at its summary.
    bool finished() const { return finished_; }

    // The visits in order: a question that came back stands here again. The
    // list grows while the run goes on.
    const std::vector<Question*>& questions() const { return questions_; }
    // Each question of the run once, in the order it was handed over.
    std::vector<Question*> practised() const;
    size_t position() const { return position_; }
    // The question at the position; null when there is none.
    Question* current() const;
    // Whether the visit at `index` is a question that came back.
    bool cameBack(size_t index) const;

    // Leaves the question on screen, fixing its result, and shows visit
    // `index` afresh at `now`; false, changing nothing, when there is none.
    // Showing the same question again is a new look at the same visit.
    bool goTo(size_t index, UnixMs now);
    bool next(UnixMs now);
    bool previous(UnixMs now);

    // The question on screen was judged (every row right or not) at `now`.
    void judged(bool right, UnixMs now);
    // The user graded the plain answer on screen at `now`.
    void graded(bool knewIt, UnixMs now);

    // Takes back, at `now`, the grade of the question on screen that is not
    // fixed yet; else the last fixed result of the run, whose visit becomes
    // the one on screen again, shown afresh, with its result open. A run
    // ended at its summary goes on. Nothing before the first result.
    Undone undo(UnixMs now);

    // The fixed result of visit `index`; NotJudged until it is fixed.
    Outcome outcome(size_t index) const;
    bool isFixed(size_t index) const;
    // Whether a judgement or grade of the question on screen can still become
    // its result: the run is active and the result is not fixed.
    bool resultOpen() const;
    // What the question on screen stands at: the judgement or grade of this
    // visit while its result is open, else the fixed result.
    Outcome shownOutcome() const;

    // Fixed first results only: the question on screen counts once it is left.
    size_t rightCount() const;
    std::vector<Question*> missed() const;
    Summary summary() const;

  private:
    struct Entry {
        Outcome fixed = Outcome::NotJudged;
        bool isFixed = false;
        bool cameBack = false;
        uint32_t id = 0;         // the visit's own, kept while visits move
        uint32_t bringsBack = 0; // the visit this one's wrong result brought back; 0 for none
        FixedResult result;      // what was fixed, for an undo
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
    void bringBack(size_t index);
    int comeBacksOf(const Question* question) const;

    std::vector<RunObserver*> observers_;
    std::vector<Question*> questions_;
    std::vector<Entry> entries_;
    std::vector<uint32_t> fixedOrder_; // ids of the visits with a fixed result, oldest first
    uint32_t nextId_ = 1;
    size_t position_ = 0;
    Visit visit_;
    ComeBack comeBack_ = ComeBack::No;
    bool active_ = false;
    bool finished_ = false;
};
