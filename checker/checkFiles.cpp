/*
 * Checks a list of files on several threads and reports the outcomes on the calling thread in list
 * order. Workers claim indexes from a shared counter, fill the slot of that index and raise its
 * ready flag. The caller waits on the flags from the first slot up, so a slow early file holds
 * back the reports of later ones but not their checking.
 */
#include "checkFiles.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>

#include "lint.h"
#include "loadBudget.h"
#include "loadFile.h"
#include "readFile.h"

namespace {

Verdict check(const FoundPath& entry, bool warnings) {
    Verdict verdict;
    if (!entry.unreadable.empty()) {
        verdict.unreadable = entry.unreadable;
        return verdict;
    }
    Result<std::string> text = readQuestionFile(entry.path);
    if (!text.error.empty()) {
        verdict.unreadable = std::move(text.error);
        return verdict;
    }
    // Linting has to come before the load, which moves the text away.
    if (warnings) {
        verdict.warnings = lintQuestions(text.value);
    }
    LoadedFile loaded =
        loadQuestionText(entry.path, std::move(text.value), LoadOutput::Silent, HeaderTime::Skip);
    verdict.error = std::move(loaded.error);
    verdict.hint = errorHint(verdict.error);
    verdict.row = loaded.row;
    verdict.column = loaded.column;
    verdict.questions = loaded.questions.size();
    return verdict;
}

struct Slot {
    Verdict verdict;
    std::atomic<bool> ready{false};
};

// Workers take the next unclaimed entry until none is left, each starting it
// once it fits in the load budget; the caller waits for the slots in order,
// so output stays in order however the work is shared.
class OrderedCheck {
  public:
    OrderedCheck(const std::vector<FoundPath>& list, bool lint)
        : work(list), warnings(lint), slots(std::make_unique<Slot[]>(list.size())) {}

    void run(unsigned threads,
             const std::function<void(const FoundPath&, const Verdict&)>& report) {
        // A jthread joins when destroyed, so run cannot return while a worker still uses the slots
        // or the budget.
        std::vector<std::jthread> pool;
        pool.reserve(threads);
        for (unsigned t = 0; t < threads; ++t) {
            pool.emplace_back(&OrderedCheck::checkUnclaimed, this);
        }
        for (size_t k = 0; k < work.size(); ++k) {
            slots[k].ready.wait(false, std::memory_order_acquire);
            report(work[k], slots[k].verdict);
            // Drops the reported warnings at once, so that they do not pile up over a long list.
            slots[k].verdict = {};
        }
    }

  private:
    void checkUnclaimed() {
        // Each fetch_add yields a different index, so no two workers write one slot. The counter
        // overshoots by one per worker: 3 files and 2 workers leave it at 5.
        for (size_t k; (k = next.fetch_add(1, std::memory_order_relaxed)) < work.size();) {
            {
                LoadBudget::Share share(budget, checkCost(work[k].path));
                slots[k].verdict = check(work[k], warnings);
            }
            // Pairs with the acquiring wait in run, which may read the verdict only after this
            // store.
            slots[k].ready.store(true, std::memory_order_release);
            slots[k].ready.notify_one();
        }
    }

    const std::vector<FoundPath>& work;
    const bool warnings;
    std::unique_ptr<Slot[]> slots;
    std::atomic<size_t> next{0};
    LoadBudget budget;
};

} // namespace

void checkFiles(const std::vector<FoundPath>& work, unsigned threads, bool warnings,
                const std::function<void(const FoundPath&, const Verdict&)>& report) {
    // More threads than files would only wait.
    OrderedCheck(work, warnings).run(unsigned(std::min<size_t>(threads, work.size())), report);
}
