#include "practiceRun.h"

#include <algorithm>
#include <chrono>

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
    if (std::find(observers_.begin(), observers_.end(), observer) == observers_.end()) {
        observers_.push_back(observer);
    }
}

void Run::removeObserver(RunObserver* observer) {
    std::erase(observers_, observer);
}

void Run::start(std::vector<Question*> questions, UnixMs now) {
    end();
    questions_ = std::move(questions);
    entries_.assign(questions_.size(), Entry{});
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

Question* Run::current() const {
    return position_ < questions_.size() ? questions_[position_] : nullptr;
}

bool Run::goTo(size_t index, UnixMs now) {
    if (index >= questions_.size()) {
        return false;
    }
    leave();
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
    return static_cast<size_t>(std::count_if(
        entries_.begin(), entries_.end(), [](const Entry& e) { return countsAsRight(e.fixed); }));
}

std::vector<Question*> Run::missed() const {
    std::vector<Question*> missed;
    for (size_t i = 0; i < questions_.size(); ++i) {
        if (!countsAsRight(entries_[i].fixed)) {
            missed.push_back(questions_[i]);
        }
    }
    return missed;
}

Summary Run::summary() const {
    return {rightCount(), questions_.size(), missed()};
}

void Run::answer(Outcome outcome, UnixMs now) {
    if (!resultOpen()) {
        return;
    }
    if (visit_.outcome == Outcome::NotJudged) {
        visit_.firstAnswerAt = now;
    }
    visit_.outcome = outcome;
    visit_.lastAnswerAt = now;
}

// The visit's latest judgement or grade becomes the result, once.
void Run::leave() {
    if (!resultOpen() || visit_.outcome == Outcome::NotJudged) {
        return;
    }
    Entry& entry = entries_[position_];
    entry.fixed = visit_.outcome;
    entry.isFixed = true;
    const FixedResult result{
        position_,           questions_[position_],
        entry.fixed,         gradeOf(entry.fixed),
        visit_.lastAnswerAt, std::max<int64_t>(0, visit_.firstAnswerAt - visit_.shownAt)};
    visit_.outcome = Outcome::NotJudged;
    for (RunObserver* observer : observers_) {
        observer->resultFixed(*this, result);
    }
}

void Run::beginVisit(UnixMs now) {
    visit_ = Visit{};
    visit_.shownAt = now;
}
