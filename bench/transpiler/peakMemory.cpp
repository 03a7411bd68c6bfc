/*
 * Resets and reads this process's memory figures through /proc/self, so that a caller can reset,
 * run its work and then read the peak.
 */
#include "peakMemory.h"

#include <cstdio>
#include <cstring>
#include <malloc.h>

bool resetPeakMemory() {
    malloc_trim(0);
    FILE* file = std::fopen("/proc/self/clear_refs", "w");
    if (file == nullptr) {
        return false;
    }
    // "5" resets the peak resident set size to the current one.
    bool written = std::fputs("5", file) >= 0;
    // The text may leave the buffer only in fclose, so both results count; fclose comes first to
    // run even after a failed fputs.
    return std::fclose(file) == 0 && written;
}

MemoryUse readMemoryUse() {
    MemoryUse use;
    FILE* file = std::fopen("/proc/self/status", "r");
    if (file == nullptr) {
        return use;
    }
    char line[256];
    while (std::fgets(line, sizeof line, file) != nullptr) {
        size_t kb = 0;
        if (std::sscanf(line, "VmRSS: %zu kB", &kb) == 1) {
            use.current = kb * 1024;
        } else if (std::sscanf(line, "VmHWM: %zu kB", &kb) == 1) {
            use.peak = kb * 1024;
        }
    }
    std::fclose(file);
    return use;
}
