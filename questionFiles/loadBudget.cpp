#include "loadBudget.h"

#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include "readFile.h"

namespace {

// Below this a check leaves too little behind to be worth the walk over every
// arena (folders hold thousands of small files).
constexpr uint64_t trimmedCost = uint64_t(64) << 20;

} // namespace

uint64_t checkCost(const std::string& path) {
    struct stat info;
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0 ||
        info.st_size > maxQuestionFileBytes) {
        return 0;
    }
    return uint64_t(info.st_size) * checkMemoryFactor;
}

uint64_t quarterOfPhysicalMemory() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0) {
        // Unknown: no bound but the one-file-at-a-time of files over it.
        return UINT64_MAX;
    }
    return uint64_t(pages) / 4 * uint64_t(pageSize);
}

LoadBudget::Share::Share(LoadBudget& budget, uint64_t cost) : budget(budget), cost(cost) {
    budget.acquire(cost);
}

LoadBudget::Share::~Share() {
    // A large check frees its many small blocks into its thread's malloc arena,
    // which keeps them; the next file, on another thread and arena, would take
    // fresh memory beside them. Hand them back before the next file is let in.
    if (cost >= trimmedCost) {
        malloc_trim(0);
    }
    budget.release(cost);
}

uint64_t LoadBudget::inProgress() const {
    std::lock_guard lock(mutex);
    return taken;
}

void LoadBudget::acquire(uint64_t cost) {
    std::unique_lock lock(mutex);
    const uint64_t ticket = nextTicket++;
    changed.wait(lock, [&] { return ticket == serving && admits(files, taken, cost, budget); });
    ++serving;
    ++files;
    taken += cost;
    lock.unlock();
    // The next in line may fit beside this one.
    changed.notify_all();
}

void LoadBudget::release(uint64_t cost) {
    {
        std::lock_guard lock(mutex);
        --files;
        taken -= cost;
    }
    changed.notify_all();
}
