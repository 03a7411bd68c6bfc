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

// How often each kind of question comes, in per cent (adding up to 100).
struct QuestionMix {
    unsigned regular = 40;
    unsigned multipleChoice = 25;
    unsigned order = 15;
    unsigned group = 20;
};

// Generates questions until the question file holds at least `minBytes`. The
// output depends on `seed` and `mix` alone, never on the platform's random
// library.
QuestionCorpus generateQuestionCorpus(size_t minBytes, uint64_t seed, QuestionMix mix = {});

// A question file of every kind in turn, with texts of everyday length (about
// 82 bytes a question): at least `questionCount` questions and `minBytes` bytes.
std::string everydayKrel(size_t questionCount, size_t minBytes = 0);
