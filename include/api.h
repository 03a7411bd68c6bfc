#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "parser.h"
#include "result.h"

// Prefixes transpile puts before its stages' failures.
constexpr std::string_view lexicalPrefix = "Lexical analysis error: ";
constexpr std::string_view parsingPrefix = "Parsing error: ";

// Turns the whole text of a question file into questions, or the first error
// with its position. On success the caller owns the questions.
Result<ParseInfo> transpile(std::string fileContent, bool isDebug);
// The same result as transpile(fileContent, false), but it prints nothing at
// all (no dumps, no timing line) and touches no shared state, so that it may
// run on any thread while the main window transpiles.
Result<ParseInfo> transpileSilently(std::string fileContent,
                                    HeaderTime headerTime = HeaderTime::Read);

// Writes questions back as question-language text; never changes or frees them.
std::string outputKrel(std::vector<Question*> questions);
// Puts a backslash before every character the lexer would take as a token.
std::string escapeText(std::string text);
// Breaks one line at spaces to `width` columns, indenting continuation lines
// as deep as the line's lead-in.
std::string wrapText(std::string text, size_t width);
