/*
 * Counts the CPUs in the process's affinity mask, else takes the standard library's figure,
 * raising 0 to 1.
 */
#include "threads.h"

#include <algorithm>
#include <sched.h>
#include <thread>

unsigned coreCount() {
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 0) {
        return unsigned(CPU_COUNT(&allowed));
    }
    return std::max(std::thread::hardware_concurrency(), 1u);
}
