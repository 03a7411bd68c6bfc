#pragma once

#include <cstddef>

// Resident-set figures of this process from /proc/self, in bytes.
struct MemoryUse {
    size_t current = 0; // VmRSS
    size_t peak = 0;    // VmHWM, the high-water mark since the last reset
};

// Hands freed heap back to the system, then lowers the high-water mark to the
// current resident size, so that the next peak belongs to what runs after it.
// Returns false where the kernel refuses the reset.
bool resetPeakMemory();
MemoryUse readMemoryUse();
