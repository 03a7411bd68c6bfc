// A practice run without a window: the position, when a result is fixed, what
// the observer hears, and the score. Each scenario is a list of steps, each at
// a moment of a clock the test drives, and the observer's log it gives.

#include <algorithm>
#include <cctype>
#include <fmt/core.h>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "practiceRun.h"
#include "questionBuilders.h"

namespace {

// A failing case names itself rather than its bytes.
template <typename Case>
requires requires(const Case& c) {
    c.name;
}
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

// Indexed by the numeric value of Outcome, so the order must follow the enumerators. The names
// must not contain " at" or " grade", because the due-run test cuts its log lines at those words.
const char* const outcomeNames[] = {"not judged", "right", "wrong", "knew it", "didn't"};

// Writes down everything the run says, one line per call.
class Log : public RunObserver {
  public:
    std::vector<std::string> lines;

    // This line can come twice for one run: an undo after the summary starts it again before the
    // result is reported as undone.
    void runStarted(const Run& run) override {
        lines.push_back(fmt::format("started {}", run.questions().size()));
    }
    // The index counts visits in the run's question list, not distinct questions. The run must
    // already be consistent when it calls out, so the question is looked up through the run
    // itself.
    void resultFixed(const Run& run, const FixedResult& r) override {
        EXPECT_EQ(r.question, run.questions()[r.index]);
        EXPECT_EQ(r.grade, gradeOf(r.outcome));
        // The duration runs from the moment the question was shown to the first answer of the
        // visit, while the answer time is that of the last. Shown at 1000, graded at 4000 and
        // again at 4500, it reads "at 4500 took 3000".
        lines.push_back(fmt::format("fixed {} {} grade {} at {} took {}", r.index,
                                    outcomeNames[int(r.outcome)], r.grade, r.answeredAt,
                                    r.durationMs));
    }
    // The moment of the undo is ignored; the line carries the time of the answer taken back, which
    // ties it to its "fixed" line.
    void resultUndone(const Run& run, const FixedResult& r, UnixMs) override {
        EXPECT_EQ(r.question, run.questions()[r.index]);
        lines.push_back(
            fmt::format("undone {} {} at {}", r.index, outcomeNames[int(r.outcome)], r.answeredAt));
    }
    // The count read here already includes a result fixed by the ending itself, since "fixed" is
    // reported before "ended".
    void runEnded(const Run& run) override {
        lines.push_back(
            fmt::format("ended {} right of {}", run.rightCount(), run.questions().size()));
    }
};

// Fix settles the open result and stays on the question; Finish and End settle it and end the run.
enum class Act { Next, Previous, GoTo, Judge, Grade, Finish, End, Undo, Fix };

// The value defaults to true, so a step such as {Judge, 10} is a right answer and only wrong ones
// spell it out.
struct Step {
    Act act;
    UnixMs at = 0;
    // The index and the time share one number: {GoTo, 3000} asks for index 3 at 3000 ms, which is
    // past the end of a run of three.
    bool value = true; // right or "I knew it"; for GoTo the index is `at / 1000`
};

struct Scenario {
    const char* name;
    std::vector<Step> steps;
    std::vector<std::string> log; // after "started 3", from a start at 0
    // One entry per question. The test compares only as many as are listed, so a shorter list
    // would leave the rest unchecked.
    std::vector<Outcome> outcomes;
    // The position after the last step. Finishing does not move it: a run finished on its first
    // question stays at 0.
    size_t position;
};

class RunScenario : public testing::TestWithParam<Scenario> {};

// Results of the calls are dropped, as the scenarios check the log and the final state instead.
// Finish, End and Fix take no time, so the time of such a step has no effect.
void apply(Run& run, const Step& step) {
    switch (step.act) {
    case Act::Next:
        run.next(step.at);
        break;
    case Act::Previous:
        run.previous(step.at);
        break;
    case Act::GoTo:
        run.goTo(size_t(step.at / 1000), step.at);
        break;
    case Act::Judge:
        run.judged(step.value, step.at);
        break;
    case Act::Grade:
        run.graded(step.value, step.at);
        break;
    case Act::Finish:
        run.finish();
        break;
    case Act::End:
        run.end();
        break;
    case Act::Undo:
        // Undo first clears a grade that is still open. Only when there is none does it take back
        // the newest fixed result and return to that visit; with neither, it changes nothing.
        run.undo(step.at);
        break;
    case Act::Fix:
        // Once fixed, the visit takes no further answer: a right answer at 30, Fix, then a wrong
        // one at 40 leaves the right result standing.
        run.fix();
        break;
    }
}

// The run is written ::Run because inside a test body the plain name would find the Run member of
// testing::Test.
TEST_P(RunScenario, FixesEachResultOnce) {
    const Scenario& s = GetParam();
    // Three kinds of question, to show that the run handles them alike: the steps hand it the
    // verdicts, and it is never given an arrangement to judge.
    auto q0 = makeMultiQuestion("Q0", MultiChoice, {{"a", true}});
    auto q1 = makeMultiQuestion("Q1", Regular, {{"b"}});
    auto q2 = makeGroupQuestion("Q2", {{"G", {"c"}}});
    ::Run run;
    Log log;
    // The observer has to be added before the start, or the expected first line would be missing.
    run.addObserver(&log);
    // The clock starts at 0, so for the first question the duration equals the time of the first
    // answer.
    run.start({q0.get(), q1.get(), q2.get()}, 0);
    for (const Step& step : s.steps) {
        apply(run, step);
    }
    // The log is compared whole and in order, so an extra or repeated call fails the case just as
    // a missing one does.
    std::vector<std::string> expected{"started 3"};
    expected.insert(expected.end(), s.log.begin(), s.log.end());
    EXPECT_EQ(log.lines, expected);
    for (size_t i = 0; i < s.outcomes.size(); ++i) {
        EXPECT_EQ(run.outcome(i), s.outcomes[i]) << "question " << i;
    }
    EXPECT_EQ(run.position(), s.position);
}

using enum Act;
constexpr Outcome none = Outcome::NotJudged, right = Outcome::Right, wrong = Outcome::Wrong,
                  knew = Outcome::KnewIt, didnt = Outcome::DidNotKnow;

// A duration is counted from the latest showing: question 1 shown again at 10000 and graded at
// 12500 took 2500. Where the clock steps back from 5000 to 4000 the duration is 0, not negative.
// An undo that takes back a result shows the visit afresh, so undone at 50 and graded at 60 it
// took 10; an undo with nothing to take back leaves the clock alone, so shown at 10 and judged at
// 30 it took 20. Only a visit's first fixed result counts, and a second Finish or End reports
// nothing.
INSTANTIATE_TEST_SUITE_P(
    Run, RunScenario,
    testing::Values(
        Scenario{"judged then left",
                 {{Judge, 1500}, {Next, 2000}},
                 {"fixed 0 right grade 3 at 1500 took 1500"},
                 {right, none, none},
                 1},
        Scenario{"nothing fixed until left", {{Judge, 1500, false}}, {}, {none, none, none}, 0},
        Scenario{
            "left unjudged fixes nothing", {{Next, 100}, {Next, 200}}, {}, {none, none, none}, 2},
        // A new grade replaces the old; the time is the last one's, the
        // duration runs to the first.
        Scenario{"a slip mended",
                 {{Next, 1000}, {Grade, 4000, false}, {Grade, 4500, true}, {Previous, 5000}},
                 {"fixed 1 knew it grade 3 at 4500 took 3000"},
                 {none, knew, none},
                 0},
        Scenario{
            "a later visit counts for nothing",
            {{Judge, 100, false}, {Next, 200}, {Previous, 300}, {Judge, 400, true}, {Next, 500}},
            {"fixed 0 wrong grade 1 at 100 took 100"},
            {wrong, none, none},
            1},
        // The duration belongs to the visit that fixed the result.
        Scenario{
            "fixed on a second visit",
            {{Next, 1000}, {Previous, 2000}, {Next, 10000}, {Grade, 12500, false}, {Next, 13000}},
            {"fixed 1 didn't grade 1 at 12500 took 2500"},
            {none, didnt, none},
            2},
        Scenario{"showing the same question again is leaving it",
                 {{Judge, 100}, {GoTo, 0}, {Judge, 900, false}, {Next, 1000}},
                 {"fixed 0 right grade 3 at 100 took 100"},
                 {right, none, none},
                 1},
        Scenario{"finish fixes the last and ends",
                 {{Next, 10}, {Next, 20}, {Judge, 50, false}, {Finish}},
                 {"fixed 2 wrong grade 1 at 50 took 30", "ended 0 right of 3"},
                 {none, none, wrong},
                 2},
        Scenario{"nothing counts after the summary",
                 {{Finish}, {Judge, 10}, {Next, 20}, {Grade, 30}, {Previous, 40}, {Finish}, {End}},
                 {"ended 0 right of 3"},
                 {none, none, none},
                 0},
        Scenario{"closing fixes the question on screen",
                 {{Judge, 10}, {Next, 20}, {Grade, 70}, {End}, {End}},
                 {"fixed 0 right grade 3 at 10 took 10", "fixed 1 knew it grade 3 at 70 took 50",
                  "ended 2 right of 3"},
                 {right, knew, none},
                 1},
        Scenario{"steps past either end change nothing",
                 {{Previous, 10}, {Judge, 20}, {GoTo, 3000}, {Next, 30}, {Next, 40}, {Next, 50}},
                 {"fixed 0 right grade 3 at 20 took 20"},
                 {right, none, none},
                 2},
        // The system clock may step back while a question is on screen.
        Scenario{"a clock stepping back",
                 {{Next, 5000}, {Grade, 4000}, {Next, 6000}},
                 {"fixed 1 knew it grade 3 at 4000 took 0"},
                 {none, knew, none},
                 2},
        // Undo takes back the newest result first, and the visit is on screen
        // again, open: a new grade fixes a new result.
        Scenario{"undo takes back the last result",
                 {{Judge, 10},
                  {Next, 20},
                  {Grade, 30, false},
                  {Next, 40},
                  {Undo, 50},
                  {Grade, 60, true},
                  {Next, 70}},
                 {"fixed 0 right grade 3 at 10 took 10", "fixed 1 didn't grade 1 at 30 took 10",
                  "undone 1 didn't at 30", "fixed 1 knew it grade 3 at 60 took 10"},
                 {right, knew, none},
                 2},
        Scenario{"an open grade is cleared before a result is taken back",
                 {{Judge, 10}, {Next, 20}, {Grade, 30}, {Undo, 40}, {Next, 50}},
                 {"fixed 0 right grade 3 at 10 took 10"},
                 {right, none, none},
                 2},
        Scenario{"undo goes back as far as the run's start",
                 {{Judge, 10},
                  {Next, 20},
                  {Judge, 30, false},
                  {Next, 40},
                  {Undo, 50},
                  {Undo, 60},
                  {Undo, 70},
                  {Undo, 80}},
                 {"fixed 0 right grade 3 at 10 took 10", "fixed 1 wrong grade 1 at 30 took 10",
                  "undone 1 wrong at 30", "undone 0 right at 10"},
                 {none, none, none},
                 0},
        // From the summary the run goes on, and ends again at the next one.
        Scenario{"undo after the summary",
                 {{Next, 10},
                  {Next, 20},
                  {Judge, 30},
                  {Finish},
                  {Undo, 40},
                  {Judge, 50, false},
                  {Finish}},
                 {"fixed 2 right grade 3 at 30 took 10", "ended 1 right of 3", "started 3",
                  "undone 2 right at 30", "fixed 2 wrong grade 1 at 50 took 10",
                  "ended 0 right of 3"},
                 {none, none, wrong},
                 2},
        Scenario{"a run with nothing fixed has nothing to undo",
                 {{Next, 10}, {Undo, 20}, {Judge, 30}, {Fix}, {Judge, 40, false}, {Next, 50}},
                 {"fixed 1 right grade 3 at 30 took 20"},
                 {none, right, none},
                 2}),
    [](const testing::TestParamInfo<Scenario>& info) {
        // Spaces and apostrophes become underscores, as GoogleTest requires, and the names must
        // still differ afterwards.
        std::string name = info.param.name;
        for (char& c : name) {
            c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        }
        return name;
    });

// The grade takes only two values here: 3 for whatever counts as right, 1 for the rest.
struct GradeCase {
    Outcome outcome;
    bool right;
    int grade;
};

// An unjudged question has the grade of a wrong one, but the run reports no result for it, so that
// grade reaches no observer.
TEST(Run, WhatAnAnswerIsWorth) {
    const GradeCase cases[] = {
        {Outcome::NotJudged, false, 1}, {Outcome::Right, true, 3},       {Outcome::Wrong, false, 1},
        {Outcome::KnewIt, true, 3},     {Outcome::DidNotKnow, false, 1},
    };
    for (const GradeCase& c : cases) {
        // All cases run in one loop, so the message names the outcome that failed.
        EXPECT_EQ(countsAsRight(c.outcome), c.right) << outcomeNames[int(c.outcome)];
        EXPECT_EQ(gradeOf(c.outcome), c.grade) << outcomeNames[int(c.outcome)];
    }
}

TEST(Run, SummaryCountsFixedResults) {
    // Owns the questions while the run holds plain pointers to them. It is declared before the run
    // and therefore destroyed after it.
    std::vector<std::unique_ptr<Question>> owned;
    std::vector<Question*> questions;
    for (int i = 0; i < 5; ++i) {
        // The temporary string lives until the end of this statement, long enough for the call
        // that reads its characters.
        owned.push_back(makeMultiQuestion(("Q" + std::to_string(i)).c_str(), Regular, {{"a"}}));
        questions.push_back(owned.back().get());
    }
    ::Run run;
    run.start(questions, 0);
    run.judged(true, 1); // right
    run.next(2);
    run.judged(false, 3); // wrong
    run.next(4);
    run.graded(true, 5); // knew it
    run.next(6);
    run.graded(false, 7); // didn't
    run.next(8);          // the last is left unjudged
    // Two of the four fixed results are right: question 0 was judged right and question 2 was
    // known.
    EXPECT_EQ(run.rightCount(), 2u);
    run.graded(true, 9);
    EXPECT_EQ(run.rightCount(), 2u) << "the question on screen counts once left";
    // The grade on screen can be read before it is fixed, although the count above still leaves it
    // out.
    EXPECT_EQ(run.shownOutcome(), Outcome::KnewIt);
    EXPECT_TRUE(run.resultOpen());
    // Finishing fixes the open grade of question 4, which raises the count from 2 to 3.
    run.finish();
    EXPECT_FALSE(run.resultOpen());
    EXPECT_TRUE(run.finished());
    const Summary summary = run.summary();
    EXPECT_EQ(summary.right, 3u);
    EXPECT_EQ(summary.total, 5u);
    // The missed questions are the run's own pointers, in the order asked: those of the two wrong
    // results.
    EXPECT_EQ(summary.missed, (std::vector<Question*>{questions[1], questions[3]}));
}

// A due run: a question whose result is wrong comes back after five others,
// or last when fewer are left, as a visit with a result of its own; the score
// and the summary count first results.
struct DueStep {
    // The steps carry no time of their own; the test sets them one second apart.
    Act act;
    bool value = true;
};

struct DueScenario {
    const char* name;
    size_t questions;
    std::vector<DueStep> steps; // each a second after the last
    // One character per visit, so a scenario can have at most ten questions. "01211" means
    // question 1 was shown three times.
    std::string visits;         // the question of each visit, as its digit
    // The log lines cut down to kind, visit index and outcome. The index is the visit's: "fixed 3"
    // in the visits 01211 is a result for question 1.
    std::vector<std::string> fixed;
    // Questions right at their first result; a later right answer does not raise it.
    size_t right;
    // Indices into the question list, of those whose first result was wrong, even if they came
    // right later.
    std::vector<size_t> missed;
    // Questions that never got a result. A come-back left ungraded does not count here, as its
    // question has a first result already.
    size_t notGraded;
    // Questions missed at first and right on a later visit. One that was right at once is not
    // among them.
    size_t rightInTheEnd;
};

class DueRun : public testing::TestWithParam<DueScenario> {};

TEST_P(DueRun, TheMissedComeBack) {
    const DueScenario& s = GetParam();
    std::vector<std::unique_ptr<Question>> owned;
    std::vector<Question*> questions;
    for (size_t i = 0; i < s.questions; ++i) {
        owned.push_back(makeMultiQuestion(std::to_string(i).c_str(), Regular, {{"a"}}));
        questions.push_back(owned.back().get());
    }
    ::Run run;
    Log log;
    run.addObserver(&log);
    // Without this argument a wrong result brings no further visit.
    run.start(questions, 0, ComeBack::Missed);
    UnixMs at = 0;
    for (const DueStep& step : s.steps) {
        // GoTo would take its index from this running time, so it is of no use in these scenarios.
        apply(run, {step.act, at += 1000, step.value});
    }
    // Ends the run on whatever visit the steps left on screen, fixing a grade that is still open
    // there.
    run.finish();
    std::string visits;
    // The run's list grows with each come-back and shrinks when one is undone, so it is read only
    // after the last step.
    for (const Question* q : run.questions()) {
        visits += q->QuestionText;
    }
    EXPECT_EQ(visits, s.visits);
    std::vector<std::string> fixed;
    for (const std::string& line : log.lines) {
        if (line.starts_with("fixed") || line.starts_with("undone")) {
            // A "fixed" line is cut before " grade". An "undone" line has none, so find gives
            // npos, the largest value, and the minimum falls back to " at": "undone 0 didn't at
            // 1000" becomes "undone 0 didn't".
            fixed.push_back(line.substr(0, std::min(line.find(" grade"), line.find(" at"))));
        }
    }
    EXPECT_EQ(fixed, s.fixed);
    const Summary summary = run.summary();
    // The total counts questions, not visits: one question shown four times still makes a total of
    // 1.
    EXPECT_EQ(summary.total, s.questions);
    EXPECT_EQ(summary.right, s.right);
    EXPECT_EQ(run.rightCount(), s.right);
    std::vector<Question*> missed;
    for (size_t m : s.missed) {
        missed.push_back(questions[m]);
    }
    EXPECT_EQ(summary.missed, missed);
    EXPECT_EQ(summary.notGraded, s.notGraded);
    EXPECT_EQ(summary.rightInTheEnd, s.rightInTheEnd);
    // Unlike the list of visits, this one keeps the questions as given, without come-backs.
    EXPECT_EQ(run.practised(), questions);
}

constexpr bool knewIt = true, didNot = false;

// With eight questions, 0 missed at visit 0 comes back at visit 6, after 1 to 5: 012345067. Known
// then, it adds to rightInTheEnd but not to right. With three questions fewer than five are left,
// so 1 goes to the end, and again after a second miss: 01211. A question comes back three times at
// most, which makes four visits. Undoing a wrong result also removes the visit it brought, so two
// undos shrink the list to the single visit 0.
INSTANTIATE_TEST_SUITE_P(
    Run, DueRun,
    testing::Values(
        DueScenario{
            "after five others",
            8,
            {{Grade, didNot}, {Next}, {Next}, {Next}, {Next}, {Next}, {Next}, {Grade}, {Next}},
            "012345067",
            {"fixed 0 didn't", "fixed 6 knew it"},
            0,
            {0},
            7,
            1},
        DueScenario{"last when fewer are left, until right",
                    3,
                    {{Next},
                     {Grade, didNot},
                     {Next},
                     {Grade},
                     {Next},
                     {Grade, didNot},
                     {Fix},
                     {Next},
                     {Grade},
                     {Fix}},
                    "01211",
                    {"fixed 1 didn't", "fixed 2 knew it", "fixed 3 didn't", "fixed 4 knew it"},
                    1,
                    {1},
                    1,
                    1},
        DueScenario{"three times at most",
                    1,
                    {{Grade, didNot},
                     {Fix},
                     {Next},
                     {Grade, didNot},
                     {Fix},
                     {Next},
                     {Grade, didNot},
                     {Fix},
                     {Next},
                     {Grade, didNot},
                     {Fix},
                     {Next}},
                    "0000",
                    {"fixed 0 didn't", "fixed 1 didn't", "fixed 2 didn't", "fixed 3 didn't"},
                    0,
                    {0},
                    0,
                    0},
        DueScenario{"a come-back left ungraded brings nothing",
                    2,
                    {{Grade, didNot}, {Next}, {Grade}, {Next}, {Next}},
                    "010",
                    {"fixed 0 didn't", "fixed 1 knew it"},
                    1,
                    {0},
                    0,
                    0},
        // Looking back at a question fixed already fixes nothing more.
        DueScenario{"previous and next keep one visit",
                    2,
                    {{Grade, knewIt}, {Next}, {Previous}, {Grade, didNot}, {Next}, {Grade}, {Next}},
                    "01",
                    {"fixed 0 knew it", "fixed 1 knew it"},
                    2,
                    {},
                    0,
                    0},
        DueScenario{"an undone wrong result loses its come-back",
                    3,
                    {{Grade, didNot}, {Next}, {Undo}, {Grade}, {Next}, {Next}},
                    "012",
                    {"fixed 0 didn't", "undone 0 didn't", "fixed 0 knew it"},
                    1,
                    {},
                    2,
                    0},
        DueScenario{"the come-back's result is undone first",
                    1,
                    {{Grade, didNot},
                     {Fix},
                     {Next},
                     {Grade, didNot},
                     {Fix},
                     {Undo},
                     {Undo},
                     {Grade},
                     {Fix}},
                    "0",
                    {"fixed 0 didn't", "fixed 1 didn't", "undone 1 didn't", "undone 0 didn't",
                     "fixed 0 knew it"},
                    1,
                    {},
                    0,
                    0}),
    [](const testing::TestParamInfo<DueScenario>& info) {
        // The same rule as for the scenarios above: only letters, digits and underscores, and
        // unique within the suite.
        std::string name = info.param.name;
        for (char& c : name) {
            c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        }
        return name;
    });

// Other runs keep one visit per question, whatever the results.
TEST(Run, OnlyADueRunBringsQuestionsBack) {
    auto q0 = makeMultiQuestion("Q0", Regular, {{"a"}});
    auto q1 = makeMultiQuestion("Q1", Regular, {{"b"}});
    ::Run run;
    run.start({q0.get(), q1.get()}, 0);
    run.graded(false, 10);
    run.next(20);
    run.judged(false, 30);
    // Fixes the wrong result while the last question stays on screen, the point at which a due run
    // would add a visit.
    run.fix();
    // False means there was no further visit to move to: two wrong results have added nothing.
    EXPECT_FALSE(run.next(40));
    EXPECT_EQ(run.questions(), (std::vector<Question*>{q0.get(), q1.get()}));
    // The argument is the index of a visit; the second one is the question's first showing.
    EXPECT_FALSE(run.cameBack(1));
}

// A new run over other questions ends the old one while its questions are
// still the run's, so that an observer can read them.
TEST(Run, ANewRunEndsTheOldOne) {
    auto q0 = makeMultiQuestion("Q0", Regular, {{"a"}});
    auto q1 = makeMultiQuestion("Q1", Regular, {{"b"}});
    ::Run run;
    Log log;
    run.addObserver(&log);
    // Adding the same observer again has no effect, otherwise each expected line below would
    // appear twice.
    run.addObserver(&log); // once is enough
    // Before the first start there is no question, and moving on is refused rather than an error.
    EXPECT_EQ(run.current(), nullptr);
    EXPECT_FALSE(run.next(0));
    run.start({q0.get(), q1.get()}, 100);
    run.graded(false, 300);
    // The open grade is settled first: "fixed 0" and "ended 0 right of 2" come before "started 1".
    // The 2 shows that the old list was still in place when the end was reported.
    run.start({q1.get()}, 1000);
    EXPECT_EQ(run.current(), q1.get());
    EXPECT_TRUE(run.active());
    // The run over one question is ended and no "started" line follows, so an observer never hears
    // of an empty run.
    run.start({}, 2000); // an empty list only ends
    EXPECT_FALSE(run.active());
    EXPECT_EQ(run.current(), nullptr);
    EXPECT_TRUE(run.questions().empty());
    // From here on nothing may reach the log: the run started at 3000 and its end leave no line in
    // the list below.
    run.removeObserver(&log);
    run.start({q0.get()}, 3000);
    run.end();
    // The first question was shown at 100 and graded at 300, hence 200. It is fixed by the second
    // start, yet keeps the time of the answer, not the 1000 of that start.
    EXPECT_EQ(log.lines,
              (std::vector<std::string>{"started 2", "fixed 0 didn't grade 1 at 300 took 200",
                                        "ended 0 right of 2", "started 1", "ended 0 right of 1"}));
}

} // namespace
