#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The same questions twice: as a question file and as a nested Markdown list.
struct QuestionCorpus {
    std::string krel;
    std::string markdown;
    size_t questionCount = 0;
};

// Generates questions until the question file holds at least `minBytes`. The
// output depends on `seed` alone, never on the platform's random library.
QuestionCorpus generateQuestionCorpus(size_t minBytes, uint64_t seed);
