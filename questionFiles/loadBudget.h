#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

// Checking a question file takes, at its peak, up to this many times its size
// in memory: the text, and the questions made of it, or the tokens its
// warnings are looked for in, which come first and cost more. Measured on files
// of the smallest questions, which cost the most per byte ("- q >\n\t- a\n" a
// question: 1.16 GB for 64 MiB transpiled; 412 MiB for 16 MiB with warnings).
constexpr uint64_t checkMemoryFactor = 26;

// Whether a file whose check takes `cost` bytes may start while `files` checks
// taking `inProgress` bytes run, under `budget`: while they fit together, and
// a file larger than the whole budget only alone (an empty file, costing
// nothing, is still one in progress).
constexpr bool admits(size_t files, uint64_t inProgress, uint64_t cost, uint64_t budget) {
    return files == 0 || (cost <= budget && inProgress <= budget - cost);
}

// The memory that checking the file at `path` takes: its size times the
// factor, or 0 for what is refused unread (not a regular file, too large,
// missing).
uint64_t checkCost(const std::string& path);

// A quarter of the machine's physical memory, the default budget.
uint64_t quarterOfPhysicalMemory();

// Bounds the memory of the files checked at once, by the rule of admits(), in
// the order the files ask: a file that does not fit yet holds back the ones
// that ask after it, so none waits for ever. Shared by any number of threads.
class LoadBudget {
  public:
    explicit LoadBudget(uint64_t bytes = quarterOfPhysicalMemory()) : budget(bytes) {}
    LoadBudget(const LoadBudget&) = delete;
    LoadBudget& operator=(const LoadBudget&) = delete;

    // One file's share, taken while it is checked: waits until it fits.
    class Share {
      public:
        Share(LoadBudget& budget, uint64_t cost);
        ~Share();
        Share(const Share&) = delete;
        Share& operator=(const Share&) = delete;

      private:
        LoadBudget& budget;
        uint64_t cost;
    };

    uint64_t inProgress() const;

  private:
    void acquire(uint64_t cost);
    void release(uint64_t cost);

    const uint64_t budget;
    mutable std::mutex mutex;
    std::condition_variable changed;
    uint64_t taken = 0;
    size_t files = 0;
    uint64_t nextTicket = 0;
    uint64_t serving = 0;
};
