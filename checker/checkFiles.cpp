#include "checkFiles.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>

#include "loadFile.h"

namespace {

Verdict check(const FoundPath& entry) {
    Verdict verdict;
    if (!entry.unreadable.empty()) {
        verdict.unreadable = entry.unreadable;
        return verdict;
    }
    LoadedFile loaded = loadQuestionFile(entry.path);
    verdict.unreadable = std::move(loaded.unreadable);
    verdict.error = std::move(loaded.error);
    verdict.row = loaded.row;
    verdict.column = loaded.column;
    verdict.questions = loaded.questions.size();
    return verdict;
}

struct Slot {
    Verdict verdict;
    std::atomic<bool> ready{false};
};

// Workers take the next unclaimed entry until none is left; the caller waits
// for the slots in order, so output stays in order however the work is shared.
class OrderedCheck {
  public:
    explicit OrderedCheck(const std::vector<FoundPath>& list)
        : work(list), slots(std::make_unique<Slot[]>(list.size())) {}

    void run(unsigned threads,
             const std::function<void(const FoundPath&, const Verdict&)>& report) {
        std::vector<std::jthread> pool;
        pool.reserve(threads);
        for (unsigned t = 0; t < threads; ++t) {
            pool.emplace_back(&OrderedCheck::checkUnclaimed, this);
        }
        for (size_t k = 0; k < work.size(); ++k) {
            slots[k].ready.wait(false, std::memory_order_acquire);
            report(work[k], slots[k].verdict);
            slots[k].verdict = {};
        }
    }

  private:
    void checkUnclaimed() {
        for (size_t k; (k = next.fetch_add(1, std::memory_order_relaxed)) < work.size();) {
            slots[k].verdict = check(work[k]);
            slots[k].ready.store(true, std::memory_order_release);
            slots[k].ready.notify_one();
        }
    }

    const std::vector<FoundPath>& work;
    std::unique_ptr<Slot[]> slots;
    std::atomic<size_t> next{0};
};

} // namespace

void checkFiles(const std::vector<FoundPath>& work, unsigned threads,
                const std::function<void(const FoundPath&, const Verdict&)>& report) {
    // More threads than files would only wait.
    OrderedCheck(work).run(unsigned(std::min<size_t>(threads, work.size())), report);
}
