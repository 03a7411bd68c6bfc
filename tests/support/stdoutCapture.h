#pragma once

#include <cstdio>
#include <string>
#include <unistd.h>

#include "standardOutput.h"

// Collects what the code under test writes to standard output, from
// construction until finish(). Both stdio and iostreams end up in fd 1, and
// so does the program's own writer, emptied at both ends.
class StdoutCapture {
  public:
    StdoutCapture() {
        flushOut();
        std::fflush(stdout);
        saved = dup(STDOUT_FILENO);
        file = std::tmpfile();
        dup2(fileno(file), STDOUT_FILENO);
    }
    StdoutCapture(const StdoutCapture&) = delete;
    StdoutCapture& operator=(const StdoutCapture&) = delete;
    ~StdoutCapture() {
        if (file != nullptr) {
            finish();
        }
    }

    std::string finish() {
        flushOut();
        std::fflush(stdout);
        dup2(saved, STDOUT_FILENO);
        close(saved);
        std::rewind(file);
        std::string text;
        char chunk[4096];
        for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;) {
            text.append(chunk, n);
        }
        std::fclose(file);
        file = nullptr;
        return text;
    }

  private:
    int saved = -1;
    std::FILE* file = nullptr;
};

// Runs `action` and returns what it printed.
template <typename Action> std::string captured(Action&& action) {
    StdoutCapture capture;
    action();
    return capture.finish();
}

// How many whole lines of `text` read exactly `line`.
inline int countLines(const std::string& text, const std::string& line) {
    int count = 0;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        if (text.compare(start, end - start, line) == 0 && end - start == line.size()) {
            ++count;
        }
        start = end + 1;
    }
    return count;
}
