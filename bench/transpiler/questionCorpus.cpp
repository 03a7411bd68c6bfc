/*
 * Builds question files for the transpiler benchmarks, in two ways. generateQuestionCorpus draws
 * random questions: the generator picks a kind, and the writer appends that question to the krel
 * and Markdown texts side by side, both fed by the same draws. everydayKrel uses no random numbers
 * and cycles through four fixed patterns. The writer and its caller share one generator, so an
 * extra draw anywhere changes what follows it.
 */
#include "questionCorpus.h"

#include <fmt/core.h>

#include <array>
#include <string_view>

namespace {

// splitmix64: tiny, fast and identical everywhere, unlike std's distributions.
struct Rng {
    uint64_t state;

    // Moves the state on by a fixed step and returns a scrambled copy of it; the unsigned
    // arithmetic wraps on overflow by definition. between(3, 10) takes the remainder by 8 and adds
    // 3, so both ends can occur.
    uint64_t next() {
        uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    // A number in [low, high].
    size_t between(size_t low, size_t high) { return low + next() % (high - low + 1); }
    // True in `percent` of the calls.
    bool chance(unsigned percent) { return next() % 100 < percent; }
};

constexpr std::array<std::string_view, 48> words = {
    "what",    "is",       "the",      "capital",  "of",     "France",  "which",    "numbers",
    "are",     "prime",    "put",      "planets",  "in",     "order",   "nearest",  "to",
    "Sun",     "first",    "sort",     "animals",  "mammal", "bird",    "Paris",    "Berlin",
    "river",   "mountain", "equation", "solve",    "for",    "x",       "derive",   "integral",
    "protein", "enzyme",   "cell",     "membrane", "Größe",  "naïve",   "Ångström", "1848",
    "42",      "3.14",     "why",      "does",     "it",     "matter?", "(often)",  "e.g.",
};

// Words that hold every character the lexer would take as a token, escaped the
// same way in both formats (all are ASCII punctuation, which Markdown escapes too).
constexpr std::array<std::string_view, 8> escapedWords = {
    "x\\^2", "a\\-b", "18\\:30", "\\[note\\]", "C\\+\\+", "path\\\\dir", "a\\>b", "well\\-known",
};

constexpr std::array<std::string_view, 6> groupNames = {
    "Mammals", "Birds", "Metals", "Gases", "Early works", "Late works",
};

// Both files grow together so that they always hold the same questions.
struct Writer {
    // Holds references only, so the corpus and the generator must outlive the writer.
    QuestionCorpus& out;
    Rng& rng;

    void words(size_t count) {
        for (size_t w = 0; w < count; ++w) {
            if (w > 0) {
                out.krel += ' ';
                out.markdown += ' ';
            }
            // About 6 in 100 words come from the escaped list. The leading :: is needed because
            // this method's own name hides the array.
            std::string_view word = rng.chance(6) ? escapedWords[rng.next() % escapedWords.size()]
                                                  : ::words[rng.next() % ::words.size()];
            out.krel += word;
            out.markdown += word;
        }
    }

    // A text of `count` words that now and then goes on over a second line,
    // indented as deep as its opening line in each format.
    void text(size_t count, std::string_view krelIndent, std::string_view mdIndent) {
        // Texts of one or two words stay on one line. A longer one is split at half its count,
        // rounded down: 5 words become 2 and 3.
        if (count > 2 && rng.chance(8)) {
            size_t firstLine = count / 2;
            words(firstLine);
            out.krel += '\n';
            out.krel += krelIndent;
            out.markdown += '\n';
            out.markdown += mdIndent;
            words(count - firstLine);
            return;
        }
        words(count);
    }

    void header() {
        // The krel text needs the colon escaped, while Markdown takes it as it is and needs a
        // blank line to end the paragraph before the list.
        out.krel += "03.04.2024 18\\:30\n";
        out.markdown += "03.04.2024 18:30\n\n";
    }

    void questionLine() {
        out.krel += "- ";
        out.markdown += "- ";
        if (rng.chance(25)) {
            std::string cooldown =
                std::to_string(rng.between(0, 30)) + "." + std::to_string(rng.between(10, 99));
            // Brackets are plain syntax in the question file but escaped in Markdown, where they
            // stay ordinary text.
            out.krel += "[" + cooldown + "] ";
            out.markdown += "\\[" + cooldown + "\\] ";
        }
        // The two spaces match the width of "- ", so a second line sits under the first word.
        text(rng.between(3, 10), "  ", "  ");
        out.krel += " >\n";
        out.markdown += '\n';
    }

    void regular() {
        questionLine();
        for (size_t n = rng.between(1, 4); n > 0; --n) {
            out.krel += "\t- ";
            out.markdown += "  - ";
            // The continuation lines up with the answer text: a tab and two spaces after "\t- ",
            // four spaces after "  - ".
            text(rng.between(1, 5), "\t  ", "    ");
            out.krel += '\n';
            out.markdown += '\n';
        }
    }

    void multipleChoice() {
        questionLine();
        for (size_t n = rng.between(2, 5); n > 0; --n) {
            // Drawn for each answer separately, so a question may end up with no correct answer or
            // with all of them correct.
            bool correct = rng.chance(40);
            out.krel += correct ? "\t+ " : "\t- ";
            out.markdown += correct ? "  - [x] " : "  - [ ] ";
            text(rng.between(1, 4), "\t  ", "    ");
            out.krel += '\n';
            out.markdown += '\n';
        }
    }

    void order() {
        questionLine();
        size_t count = rng.between(3, 6);
        // The question file gives the order by position alone, while Markdown needs the number
        // written out. At most 6 entries keep that number to one digit, so "  1. " is five
        // characters wide and the five-space indent below fits.
        for (size_t n = 1; n <= count; ++n) {
            out.krel += "\t-^ ";
            out.markdown += "  " + std::to_string(n) + ". ";
            text(rng.between(1, 4), "\t   ", "     ");
            out.krel += '\n';
            out.markdown += '\n';
        }
    }

    void group() {
        questionLine();
        for (size_t g = rng.between(2, 3); g > 0; --g) {
            // Names are drawn with replacement, so two groups of one question can share a name.
            std::string_view name = groupNames[rng.next() % groupNames.size()];
            out.krel += "\t- ";
            out.krel += name;
            out.krel += ":\n";
            out.markdown += "  - ";
            out.markdown += name;
            out.markdown += '\n';
            for (size_t n = rng.between(1, 4); n > 0; --n) {
                out.krel += "\t\t- ";
                out.markdown += "    - ";
                text(rng.between(1, 3), "\t\t  ", "      ");
                out.krel += '\n';
                out.markdown += '\n';
            }
        }
    }
};

} // namespace

QuestionCorpus generateQuestionCorpus(size_t minBytes, uint64_t seed, QuestionMix mix) {
    QuestionCorpus corpus;
    // Room for the last question, which may run past minBytes; the Markdown text gets a quarter
    // more. The strings still grow if this falls short.
    corpus.krel.reserve(minBytes + 1024);
    corpus.markdown.reserve(minBytes + minBytes / 4);
    Rng rng{seed};
    Writer writer{corpus, rng};
    writer.header();
    // The size is tested before each question, so the last one is written whole. The header counts
    // too: a minBytes of 0 gives a header and no questions.
    while (corpus.krel.size() < minBytes) {
        // With the default mix, 0 to 39 is regular, 40 to 64 multiple choice, 65 to 79 order and
        // 80 to 99 group. mix.group itself is not read: groups take whatever the other three
        // leave.
        size_t kind = rng.next() % 100;
        if (kind < mix.regular) {
            writer.regular();
        } else if (kind < mix.regular + mix.multipleChoice) {
            writer.multipleChoice();
        } else if (kind < mix.regular + mix.multipleChoice + mix.order) {
            writer.order();
        } else {
            writer.group();
        }
        ++corpus.questionCount;
    }
    return corpus;
}

std::string everydayKrel(size_t questionCount, size_t minBytes) {
    std::string text = "03.04.2024 18\\:30\n";
    // Goes on while either minimum is unmet, so the larger demand decides. With minBytes at 0, a
    // questionCount of 6 gives the four kinds once and then the first two again.
    for (size_t i = 0; i < questionCount || text.size() < minBytes; ++i) {
        switch (i % 4) {
        case 0:
            text += fmt::format("- What is the capital of country number {}? >\n"
                                "\t- The city of {}\n",
                                i, i);
            break;
        case 1:
            text += fmt::format("- [2.5] Which of these numbers are prime, question {}? >\n"
                                "\t+ 2\n\t+ 3\n\t- 4\n\t+ 5\n\t- 6\n",
                                i);
            break;
        case 2:
            text += fmt::format("- Put the planets in order, question {} >\n"
                                "\t-^ Mercury\n\t-^ Venus\n\t-^ Earth\n\t-^ Mars\n",
                                i);
            break;
        default:
            text += fmt::format("- Sort the animals, question {} >\n"
                                "\t- Mammals:\n\t\t- dog\n\t\t- cat\n\t- Birds:\n\t\t- crow\n",
                                i);
            break;
        }
    }
    return text;
}
