#pragma once

// What the review targets make of their input: the bytes of up to four logs,
// cut apart at form feeds (which no log line holds), parsed as the reader
// parses a file.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "logs.h"

inline Logs logsOf(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    Logs logs;
    for (size_t k = 0; k < 4; ++k) {
        const size_t cut = k == 3 ? std::string_view::npos : bytes.find('\f');
        logs.files.push_back({"log" + std::to_string(k) + ".tsv", {}, 0, {}});
        parseLog(bytes.substr(0, cut), logs.files.back());
        if (cut == std::string_view::npos) {
            break;
        }
        bytes.remove_prefix(cut + 1);
    }
    return logs;
}

[[noreturn]] inline void fail(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    __builtin_trap();
}

// The same moment every run: the replay leaves out what comes after it.
inline constexpr int64_t fuzzNowMs = 1767225600000; // 2026-01-01T00:00:00Z
