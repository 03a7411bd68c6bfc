#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "findFiles.h"

// The outcome for one entry of the work list.
struct Verdict {
    std::string unreadable; // why the file cannot be read; then nothing else is set
    std::string error;      // the transpile error, empty when the file is correct
    int32_t row = -1;
    int32_t column = -1;
    size_t questions = 0;
};

// Reads and transpiles every file of `work` on `threads` (at least 1) threads, as
// many at once as fit in a quarter of physical memory (see memoryBudget.h), and hands each
// verdict to `report` on the calling thread, in the order of `work`, as soon as
// it and every one before it are known.
void checkFiles(const std::vector<FoundPath>& work, unsigned threads,
                const std::function<void(const FoundPath&, const Verdict&)>& report);
