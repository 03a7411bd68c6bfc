#pragma once

#include <chrono>
#include <string_view>

// Start and end of the current transpilation, read by showTime.
extern std::chrono::system_clock::time_point start;
extern std::chrono::system_clock::time_point end;

void showTime(std::string_view label);
