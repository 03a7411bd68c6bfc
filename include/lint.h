#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A place where the reader takes a question file otherwise than its writer
// most likely meant, though the file is read without an error.
struct LintWarning {
    int32_t row = 0;
    int32_t column = 0;
    std::string message;
    // The bytes it is about, [begin, end) in the text as given, for marking.
    uint32_t begin = 0;
    uint32_t end = 0;
};

// The warnings of a question file's whole text, in order of position, rows
// and columns counted as the errors' are. A broken text gets the warnings of
// what can be read of it. Prints nothing and touches no shared state, so it
// may run on any thread.
std::vector<LintWarning> lintQuestions(std::string_view text);

// Whether the first line of `text` draws the warning that it is read as the
// time of the last training but is none. Reads no further than the first
// special character.
bool misreadsHeader(std::string_view text);

// The hint in plain words for an error message of the transpiler, with or
// without its stage's prefix: what went wrong and how to mend it. Empty for a
// message the transpiler does not give.
std::string_view errorHint(std::string_view message);
