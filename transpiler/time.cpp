#include "time.h"

#include <fmt/core.h>

void showTime(std::string_view label) {
    auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(end - start);
    fmt::print("{}: {:.3f} ms\n", label, double(elapsed.count()) / 1000);
}
