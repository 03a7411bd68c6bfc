/*
 * Keeps a run as a list of visits in two parallel vectors, questions_ and entries_, so an insert
 * or erase in one needs the same in the other. Answers wait in visit_ until leave() fixes them
 * into the current entry, may have bringBack() insert a repeat, and tells the observers. Moving,
 * ending and fix() all go through leave(); start(), goTo() and the undo of a result open a visit
 * with beginVisit(). Entry ids hold while indexes shift, and undo() takes them from newest to
 * oldest.
 */
#include "practiceRun.h"

#include <algorithm>
#include <chrono>
#include <unordered_set>

UnixMs unixMsNow() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
}

bool countsAsRight(Outcome outcome) {
    return outcome == Outcome::Right || outcome == Outcome::KnewIt;
}

int gradeOf(Outcome outcome) {
    return countsAsRight(outcome) ? 3 : 1;
}

void Run::addObserver(RunObserver* observer) {
    // An observer added twice is kept once, or it would be told of each step twice. The loops that
    // notify walk this vector directly, so a callback must not add or remove observers.
    if (std::find(observers_.begin(), observers_.end(), observer) == observers_.end()) {
        observers_.push_back(observer);
    }
}

void Run::removeObserver(RunObserver* observer) {
    std::erase(observers_, observer);
}

void Run::start(std::vector<Question*> questions, UnixMs now, ComeBack comeBack) {
    // The old run ends before its questions are replaced, so observers of runEnded() still see the
    // list it practised.
    end();
    questions_ = std::move(questions);
    entries_.assign(questions_.size(), Entry{});
    for (Entry& entry : entries_) {
        // Ids start at 1 and go on across runs, which leaves 0 free to mean no come-back.
        entry.id = nextId_++;
    }
    fixedOrder_.clear();
    comeBack_ = comeBack;
    position_ = 0;
    finished_ = false;
    visit_ = Visit{};
    if (questions_.empty()) {
        return;
    }
    active_ = true;
    beginVisit(now);
    for (RunObserver* observer : observers_) {
        observer->runStarted(*this);
    }
}

void Run::end() {
    if (!active_) {
        return;
    }
    // Must come before active_ is cleared: leave() fixes nothing once resultOpen() is false.
    leave();
    active_ = false;
    for (RunObserver* observer : observers_) {
        observer->runEnded(*this);
    }
}

void Run::finish() {
    if (active_) {
        end();
        finished_ = true;
    }
}

void Run::fix() {
    leave();
}

std::vector<Question*> Run::practised() const {
    std::vector<Question*> once;
    for (size_t i = 0; i < questions_.size(); ++i) {
        if (!entries_[i].cameBack) {
            once.push_back(questions_[i]);
        }
    }
    return once;
}

Question* Run::current() const {
    return position_ < questions_.size() ? questions_[position_] : nullptr;
}

bool Run::cameBack(size_t index) const {
    return index < entries_.size() && entries_[index].cameBack;
}

bool Run::goTo(size_t index, UnixMs now) {
    // The range is checked before the visit is left, so next() on the last visit returns false and
    // fixes nothing. After fix(), a missed last question may have added a visit to go to.
    if (index >= questions_.size()) {
        return false;
    }
    leave();
    // Leaving may have brought a question back in front of `index`.
    if (index >= questions_.size()) {
        return false;
    }
    position_ = index;
    beginVisit(now);
    return true;
}

bool Run::next(UnixMs now) {
    return goTo(position_ + 1, now);
}

bool Run::previous(UnixMs now) {
    return position_ > 0 && goTo(position_ - 1, now);
}

void Run::judged(bool right, UnixMs now) {
    answer(right ? Outcome::Right : Outcome::Wrong, now);
}

void Run::graded(bool knewIt, UnixMs now) {
    answer(knewIt ? Outcome::KnewIt : Outcome::DidNotKnow, now);
}

Undone Run::undo(UnixMs now) {
    if (resultOpen() && visit_.outcome != Outcome::NotJudged) {
        // The visit goes on from the moment it was shown.
        const UnixMs shownAt = visit_.shownAt;
        // Clearing the visit makes the next answer a first answer again: shown at 1000, graded at
        // 4000, undone and graded at 9000 gives a duration of 8000.
        visit_ = Visit{};
        visit_.shownAt = shownAt;
        return Undone::Grade;
    }
    if (fixedOrder_.empty()) {
        return Undone::Nothing;
    }
    const uint32_t id = fixedOrder_.back();
    fixedOrder_.pop_back();
    auto at = [this](uint32_t id) {
        return size_t(std::find_if(entries_.begin(), entries_.end(),
                                   [id](const Entry& e) { return e.id == id; }) -
                      entries_.begin());
    };
    size_t index = at(id);
    Entry& entry = entries_[index];
    FixedResult result = entry.result;
    // A come-back the wrong result brought goes with it; it has no result of its
    // own, or that would have been taken back first.
    if (entry.bringsBack != 0) {
        const size_t back = at(entry.bringsBack);
        entry.bringsBack = 0;
        if (back < entries_.size()) {
            questions_.erase(questions_.begin() + ptrdiff_t(back));
            entries_.erase(entries_.begin() + ptrdiff_t(back));
            if (back < index) {
                --index;
            }
        }
    }
    entries_[index].fixed = Outcome::NotJudged;
    entries_[index].isFixed = false;
    entries_[index].result = {};
    result.index = index;
    position_ = index;
    if (!active_) {
        // The run is active again and runStarted() sent before resultUndone(), so that observers
        // have a run under way when the result is withdrawn.
        active_ = true;
        finished_ = false;
        for (RunObserver* observer : observers_) {
            observer->runStarted(*this);
        }
    }
    beginVisit(now);
    for (RunObserver* observer : observers_) {
        observer->resultUndone(*this, result, now);
    }
    return Undone::Result;
}

Outcome Run::outcome(size_t index) const {
    return index < entries_.size() ? entries_[index].fixed : Outcome::NotJudged;
}

bool Run::isFixed(size_t index) const {
    return index < entries_.size() && entries_[index].isFixed;
}

bool Run::resultOpen() const {
    return active_ && position_ < entries_.size() && !entries_[position_].isFixed;
}

Outcome Run::shownOutcome() const {
    return resultOpen() ? visit_.outcome : outcome(position_);
}

size_t Run::rightCount() const {
    return size_t(std::count_if(entries_.begin(), entries_.end(), [](const Entry& e) {
        return !e.cameBack && countsAsRight(e.fixed);
    }));
}

std::vector<Question*> Run::missed() const {
    std::vector<Question*> missed;
    for (size_t i = 0; i < questions_.size(); ++i) {
        const Entry& e = entries_[i];
        // isFixed keeps out questions left without an answer, since NotJudged does not count as
        // right either.
        if (!e.cameBack && e.isFixed && !countsAsRight(e.fixed)) {
            missed.push_back(questions_[i]);
        }
    }
    return missed;
}

Summary Run::summary() const {
    Summary summary;
    summary.right = rightCount();
    summary.missed = missed();
    // A question may come back several times, so a set counts it once: wrong, wrong again, then
    // right adds 1 to rightInTheEnd and nothing to right.
    std::unordered_set<const Question*> rightAtLast;
    for (size_t i = 0; i < questions_.size(); ++i) {
        const Entry& e = entries_[i];
        if (e.cameBack) {
            if (countsAsRight(e.fixed)) {
                rightAtLast.insert(questions_[i]);
            }
            continue;
        }
        ++summary.total;
        summary.notGraded += !e.isFixed;
    }
    for (const Question* question : summary.missed) {
        summary.rightInTheEnd += rightAtLast.contains(question);
    }
    return summary;
}

void Run::answer(Outcome outcome, UnixMs now) {
    // Once the visit's result is fixed or the run has ended, an answer is dropped here and
    // shownOutcome() goes on giving the fixed result.
    if (!resultOpen()) {
        return;
    }
    if (visit_.outcome == Outcome::NotJudged) {
        // Kept through later corrections: shown at 1000, judged at 4000 and again at 6000 gives a
        // duration of 3000 and answeredAt 6000.
        visit_.firstAnswerAt = now;
    }
    visit_.outcome = outcome;
    visit_.lastAnswerAt = now;
}

int Run::comeBacksOf(const Question* question) const {
    int count = 0;
    for (size_t i = 0; i < questions_.size(); ++i) {
        count += entries_[i].cameBack && questions_[i] == question;
    }
    return count;
}

// The question of visit `index` comes back after comeBackAfter others, or
// last when fewer are left.
void Run::bringBack(size_t index) {
    Question* question = questions_[index];
    if (comeBack_ != ComeBack::Missed || comeBacksOf(question) >= maxComeBacks) {
        return;
    }
    // Missed at index 2 of 10 visits, the question goes in at 8, behind visits 3 to 7; of 4
    // visits, it goes in at 4, the end. The place is always behind `index`, so position_ still
    // points at the same visit.
    const size_t at = std::min(index + 1 + comeBackAfter, questions_.size());
    Entry back;
    back.cameBack = true;
    back.id = nextId_++;
    entries_[index].bringsBack = back.id;
    questions_.insert(questions_.begin() + ptrdiff_t(at), question);
    entries_.insert(entries_.begin() + ptrdiff_t(at), back);
}

// The visit's latest judgement or grade becomes the result, once.
void Run::leave() {
    if (!resultOpen() || visit_.outcome == Outcome::NotJudged) {
        return;
    }
    Entry& entry = entries_[position_];
    entry.fixed = visit_.outcome;
    entry.isFixed = true;
    // The moments come from the caller, so a clock set back between showing and answering could
    // give a negative duration; it becomes 0.
    entry.result = {
        position_,           questions_[position_],
        entry.fixed,         gradeOf(entry.fixed),
        visit_.lastAnswerAt, std::max<int64_t>(0, visit_.firstAnswerAt - visit_.shownAt)};
    // A copy, since the insert in bringBack() may move the entries and leave `entry` dangling.
    const FixedResult result = entry.result;
    fixedOrder_.push_back(entry.id);
    visit_.outcome = Outcome::NotJudged;
    if (!countsAsRight(result.outcome)) {
        bringBack(position_);
    }
    for (RunObserver* observer : observers_) {
        observer->resultFixed(*this, result);
    }
}

void Run::beginVisit(UnixMs now) {
    visit_ = Visit{};
    visit_.shownAt = now;
}
