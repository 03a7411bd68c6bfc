#pragma once

#include <string>
#include <string_view>

// Removes every line feed, turns every run of tabs into one space, then every
// run of two or more white-space characters into one space. Does not trim.
std::string cleanContent(std::string_view answer);

// Removes every line feed, then turns every run of two or more white-space
// characters into one space: how the lexer's dump shows a text fragment.
std::string foldLines(std::string_view text);
// Writes foldLines(text) to `out`, which has room for text.size() bytes;
// returns the length written.
size_t foldLinesTo(char* out, std::string_view text);
