/*
 * Prints the time from `start` to `end` under a label.
 */
#include "time.h"

#include "standardOutput.h"

void showTime(std::string_view label) {
    auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(end - start);
    // Dividing as double keeps the fraction: 1500 microseconds print as 1.500.
    printOut("{}: {:.3f} ms\n", label, double(elapsed.count()) / 1000);
}
