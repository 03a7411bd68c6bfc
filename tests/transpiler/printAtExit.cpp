// Hands the writer more than a pipe holds and returns from main at once: the
// test reading its standard output expects every byte, in order, including a
// line printed by a static object destroyed after the writer's own end.
#include <string>

#include "standardOutput.h"

namespace {

struct LastWords {
    ~LastWords() { printOut("{}\n", "last words"); }
} lastWords;

} // namespace

int main() {
    for (int k = 0; k < 64; ++k) {
        fmt::memory_buffer block;
        fmt::format_to(fmt::appender(block), "block {}\n{}\n", k,
                       std::string(1 << 16, 'a' + k % 26));
        writeOut(std::move(block));
        printOut("line {}\n", k);
    }
    return 0;
}
