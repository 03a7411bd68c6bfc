#pragma once

// Reading and transpiling one question file in one step, for every program
// that loads one: the main window, folder sessions, the editor's check and
// the command-line tools.

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "parser.h"

// What a load gave: the questions, or why there are none. `unreadable` wins
// over `error`: a file that could not be read was never transpiled.
struct LoadedFile {
    std::string path;
    time_t lastTrainedAt = 0; // the header's time; 0 without a header
    std::vector<std::unique_ptr<Question>> questions;
    std::string unreadable; // why the file could not be read; empty when it was read
    std::string error;      // the transpile error; empty for a good file
    int32_t row = -1;
    int32_t column = -1;
    // The first line is read as the time of the last training but is none.
    bool headerIsNoTime = false;

    bool isUnreadable() const { return !unreadable.empty(); }
    bool isBroken() const { return !error.empty(); }
    bool isGood() const { return unreadable.empty() && error.empty(); }
};

// Whether the transpiler prints its dumps and its timing line on the way.
enum class LoadOutput {
    Silent, // nothing printed, no shared state touched: safe on any thread
    Dumps,  // as transpile(text, true): the main window's load, on its thread only
};

// Reads the file at `path` (a regular file of at most 64 MiB, see readFile.h)
// and transpiles it.
// With HeaderTime::Skip (silent loads only) `lastTrainedAt` stays 0.
LoadedFile loadQuestionFile(std::string path, LoadOutput output = LoadOutput::Silent,
                            HeaderTime headerTime = HeaderTime::Read);
// Transpiles `text` as the content of the file at `path`, for text already in
// memory (an editor's buffer).
LoadedFile loadQuestionText(std::string path, std::string text,
                            LoadOutput output = LoadOutput::Silent,
                            HeaderTime headerTime = HeaderTime::Read);
// Hands the questions over as the raw pointers that older code holds; the
// receiver deletes them.
std::vector<Question*> releaseQuestions(LoadedFile& loaded);
