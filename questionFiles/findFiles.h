#pragma once

#include <string>
#include <string_view>
#include <vector>

// The ending that makes a file a question file.
inline constexpr std::string_view questionFileSuffix = ".krel";

// One entry of the work list: a file to check, or a path that cannot be read.
struct FoundPath {
    std::string path;       // the command-line PATH joined with the path below it
    std::string unreadable; // why it cannot be read; empty for a file to check
};

// What a command-line PATH names: a directory gives every *.krel file below it
// in byte order of their paths relative to it, without following symbolic links
// to directories inside it nor entering a folder named .vantle; anything else is
// the one file to check.
std::vector<FoundPath> findQuestionFiles(const std::string& argument);
