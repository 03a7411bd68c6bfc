#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "parser.h"

// The questions of a memorybase as the review history sees them: a key and a
// cooldown per question, files in byte order of their relative paths.

struct CatalogueQuestion {
    uint64_t key;
    double cooldown;
    QuestionKind kind;
};

struct CatalogueFile {
    std::string path;                         // relative to the memorybase, `/` between folders
    std::vector<CatalogueQuestion> questions; // in file order
};

// A question file that could not be used: unreadable (its reason) or broken
// (the transpile error with its 1-based row and column).
struct SkippedFile {
    std::string path; // relative to the memorybase
    std::string unreadable;
    std::string error;
    int32_t row = -1;
    int32_t column = -1;
};

struct Catalogue {
    std::string unreadable;           // why the memorybase itself cannot be read
    std::vector<CatalogueFile> files; // the files read, in byte order of their paths
    std::vector<SkippedFile> skipped; // in the same order
};

// The catalogue entry of one file's questions.
CatalogueFile catalogueFile(std::string path, const std::vector<Question*>& questions);
CatalogueFile catalogueFile(std::string path,
                            const std::vector<std::unique_ptr<Question>>& questions);

// Reads every question file below `memorybase` (*.krel, links to folders not
// followed) on `threads` threads (0: one per core the process may use),
// without printing anything.
Catalogue loadCatalogue(const std::string& memorybase, unsigned threads = 0);
