#pragma once

#include <fmt/format.h>
#include <string_view>
#include <utility>

// Everything the program prints on standard output goes through here: one
// writer thread writes the text handed to it in the order it was handed, so
// that no caller waits for a slow terminal or a full pipe. What is still
// queued when the program ends is written before it exits.

// Hands a copy of `text` to the writer.
void writeOut(std::string_view text);
// The same for a block built in place (the dumps), handed over without a copy.
void writeOut(fmt::memory_buffer&& block);

template <typename... Args> void printOut(fmt::format_string<Args...> pattern, Args&&... args) {
    writeOut(fmt::format(pattern, std::forward<Args>(args)...));
}

// Waits until everything handed over so far is written, or cannot be: for
// whoever points standard output elsewhere, or must know it is out.
void flushOut();
