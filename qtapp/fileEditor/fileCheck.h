#pragma once

// Reading and checking one question file, shared by the editor's live check
// and the memorybase tree's marks. Nothing here prints or touches shared
// state, so any of it may run on a worker thread.

#include <QString>
#include <cstdint>
#include <string>
#include <string_view>

// The largest file taken for a question file: anything bigger is not written
// by hand, and reading it would only stall the window.
inline constexpr int64_t questionFileLimit = int64_t(64) << 20;

// A whole file read at once, or why it could not be read.
struct FileRead {
    std::string bytes;
    QString error; // empty when `bytes` holds the file
};

// Reads a regular file of at most questionFileLimit bytes with one read.
// Never blocks on a FIFO or a device: those are refused, like directories.
FileRead readQuestionFile(const QString& path);

// What the transpiler makes of a text.
struct TextCheck {
    QString error; // the transpile error; empty when the text is good
    int row = 0;
    int column = 0;
    int questions = 0;
    // The bytes the error marks, [errorBegin, errorEnd); empty when unknown.
    uint32_t errorBegin = 0;
    uint32_t errorEnd = 0;

    bool broken() const { return !error.isEmpty(); }
};

// Transpiles `text` silently and counts its questions.
TextCheck checkText(std::string text);
// Finds the bytes of `text` that the error of `check` is about: the lexer's
// offending byte, or the token at the error's row and column as the lexer
// gives them (the first such token, the earlier of a pair the grammar refused).
void locateError(std::string_view text, TextCheck& check);
// Reads and checks a file; an unreadable file is broken with the reason.
TextCheck checkQuestionFile(const QString& path);

// "{n} questions", "1 question" or "No questions".
QString questionCountText(int questions);
