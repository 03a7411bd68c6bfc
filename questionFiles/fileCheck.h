#pragma once

// Checking one question file or text, shared by the editor's live check and
// the memorybase tree's marks. Nothing here prints or touches shared state, so
// any of it may run on a worker thread.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "lint.h"
#include "parser.h"
#include "readFile.h"

// What the transpiler makes of a text.
struct TextCheck {
    std::string error; // the transpile error or why the file is unreadable; empty when good
    int32_t row = 0;
    int32_t column = 0;
    std::string hint; // the error in plain words: what went wrong and how to mend it
    int questions = 0;
    // The bytes the error marks, [errorBegin, errorEnd); empty when unknown.
    uint32_t errorBegin = 0;
    uint32_t errorEnd = 0;
    // Findings that do not make the text broken, in order of position.
    std::vector<LintWarning> warnings;

    bool broken() const { return !error.empty(); }
};

// Transpiles `text` silently, counts its questions and finds its warnings.
TextCheck checkText(std::string text);
// Finds the bytes of `text` that the error of `check` is about: the lexer's
// offending byte, or the token at the error's row and column as the lexer
// gives them (the first such token, the earlier of a pair the grammar refused).
void locateError(std::string_view text, TextCheck& check);
// Reads and checks the file at `path`, warnings included (bytes as the file system takes them);
// an unreadable file is broken with the reason, at 0:0.
TextCheck checkQuestionFile(const std::string& path);

// A file's check with the questions it gave, for readers that want both
// from one read: the memorybase's index.
struct CheckedFile {
    TextCheck check;
    bool unreadable = false;                          // `check.error` is then the reason
    FileIdentity identity;                            // of the content read
    std::vector<std::unique_ptr<Question>> questions; // of a good file
};
// `Skipped` spares a reader that shows no warnings the lint, most of the time.
enum class Warnings : bool { Found, Skipped };
CheckedFile checkAndLoadQuestionFile(const std::string& path, Warnings warnings = Warnings::Found);

// "{n} questions", "1 question" or "No questions".
std::string questionCountText(int questions);
// A good file's summary: questionCountText, then ", {w} warnings" ("1 warning")
// when it has any.
std::string questionAndWarningText(const TextCheck& check);
