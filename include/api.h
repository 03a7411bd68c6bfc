#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "parser.h"
#include "result.h"

// Turns the whole text of a question file into questions, or the first error
// with its position. On success the caller owns the questions.
Result<ParseInfo> transpile(std::string fileContent, bool isDebug);

// Writes questions back as question-language text; never changes or frees them.
std::string outputKrel(std::vector<Question*> questions);
// Puts a backslash before every character the lexer would take as a token.
std::string escapeText(std::string text);
// Breaks one line at spaces to `width` columns, indenting continuation lines
// as deep as the line's lead-in.
std::string wrapText(std::string text, size_t width);
