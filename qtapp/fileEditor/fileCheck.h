#pragma once

// Reading and checking one question file, shared by the editor's live check
// and the memorybase tree's marks. Nothing here prints or touches shared
// state, so any of it may run on a worker thread.

#include <QString>
#include <cstdint>
#include <string>
#include <string_view>

// A whole file read at once, or why it could not be read.
struct FileRead {
    std::string bytes;
    QString error; // empty when `bytes` holds the file
};

// Reads a regular file of at most 64 MiB with one read, as vantle-check does
// (readFile.h). A FIFO, a device or a directory is refused, never opened.
FileRead readWholeFile(const QString& path);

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
