#pragma once

#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "dates.h"
#include "logs.h"

// Records and logs written in tests by their log times.

inline int64_t timeOf(const char* logTime) {
    std::optional<int64_t> time = parseLogTime(logTime);
    EXPECT_TRUE(time.has_value()) << logTime;
    return time.value_or(0);
}

inline LogRecord reviewAt(const char* time, uint64_t key, uint8_t grade, uint32_t ms = 1000) {
    return {timeOf(time), key, 0, ms, grade};
}

inline LogRecord carryAt(const char* time, uint64_t key, uint64_t fromKey) {
    return {timeOf(time), key, fromKey, 0, 0};
}

inline LogFile logFile(std::string name, std::vector<LogRecord> records) {
    return {std::move(name), {}, 0, std::move(records)};
}

inline Logs oneLog(std::vector<LogRecord> records) {
    Logs logs;
    logs.files.push_back(logFile("a.tsv", std::move(records)));
    return logs;
}

// A time late enough for every record of the tests.
inline int64_t farFuture() {
    return timeOf("9000-01-01T00:00:00.000Z");
}
