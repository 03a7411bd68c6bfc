#pragma once

#include <string>
#include <string_view>

// Which bytes escapePath writes as \xHH beyond its four named escapes.
enum class ControlBytes : bool {
    AsGiven, // as the file system gives them (the review logs)
    AsHex,   // every other control byte as \xHH (lines read in a terminal)
};

// A path written so that one line or one field holds it whole: `\` as `\\`,
// tab as `\t`, line feed as `\n`, carriage return as `\r`, and other control
// bytes (0x00-0x1f, 0x7f) as `controls` says. Every other byte stays as given.
std::string escapePath(std::string_view path, ControlBytes controls);
