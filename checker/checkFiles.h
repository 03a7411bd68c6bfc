#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "findFiles.h"
#include "lint.h"

// The outcome for one entry of the work list.
struct Verdict {
    std::string unreadable; // why the file cannot be read; then nothing else is set
    std::string error;      // the transpile error, empty when the file is correct
    std::string_view hint;  // the error in plain words
    int32_t row = -1;
    int32_t column = -1;
    size_t questions = 0;
    std::vector<LintWarning> warnings; // in order of position
};

// Reads and transpiles every file of `work` (looking for warnings too when
// `warnings` is set) on `threads` (at least 1) threads, as
// many at once as fit in a quarter of physical memory (see loadBudget.h), and hands each
// verdict to `report` on the calling thread, in the order of `work`, as soon as
// it and every one before it are known.
void checkFiles(const std::vector<FoundPath>& work, unsigned threads, bool warnings,
                const std::function<void(const FoundPath&, const Verdict&)>& report);
