#pragma once

#include <cstdint>
#include <string>

// The value type of a Result that reports nothing but success or failure.
struct NoneType {};

// A value together with an error report. An empty `error` means success and
// `value` is meaningful; otherwise `error` holds the message and `row` and
// `column` the 1-based position at which the failure was found.
template <typename T> struct Result {
    T value{};
    std::string error;
    int32_t row = -1;
    int32_t column = -1;
};
