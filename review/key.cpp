/*
 * Writes a question as a kind letter and a run of separated, folded fields, hashes those bytes to
 * a 64-bit key, and converts keys to and from 16 hex digits. Every text passes through
 * appendField, so spacing is folded the same way everywhere. Logged histories are found by these
 * keys: changing a letter, a mark, the separator or the field order would part questions from
 * their records.
 */
#include "key.h"

#include <array>
#include <xxhash.h>

namespace {

constexpr char fieldSeparator = 0x1f;

bool isFoldedSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Appends the separator and the folded `text` to `out`.
void appendField(std::string& out, std::string_view text, char lead = 0) {
    out += fieldSeparator;
    if (lead != 0) {
        out += lead;
    }
    bool pendingSpace = false;
    bool started = false;
    for (char c : text) {
        if (isFoldedSpace(c)) {
            // A space is only noted here and written before the next other byte, so spaces at the
            // start and end vanish: " a \t b " gives "a b".
            pendingSpace = started;
            continue;
        }
        if (pendingSpace) {
            out += ' ';
            pendingSpace = false;
        }
        out += c;
        started = true;
    }
}

char kindLetter(QuestionKind kind) {
    switch (kind) {
    case QuestionKind::Regular:
        return 'A';
    case QuestionKind::MultiChoice:
        return 'M';
    case QuestionKind::Order:
        return 'O';
    case QuestionKind::Groups:
        return 'G';
    }
    return '?';
}

// The value of each lowercase hex digit; -1 for every other byte.
constexpr std::array<int8_t, 256> hexValues = [] {
    std::array<int8_t, 256> values{};
    values.fill(-1);
    for (int c = '0'; c <= '9'; ++c) {
        values[size_t(c)] = int8_t(c - '0');
    }
    for (int c = 'a'; c <= 'f'; ++c) {
        values[size_t(c)] = int8_t(c - 'a' + 10);
    }
    return values;
}();

} // namespace

std::string foldText(std::string_view text) {
    std::string field;
    appendField(field, text);
    // Drops the separator that appendField puts first.
    return field.substr(1);
}

std::string canonicalBytes(const Question& question) {
    std::string out;
    writeCanonicalBytes(question, out);
    return out;
}

size_t writeCanonicalBytes(const Question& question, std::string& out) {
    const QuestionKind kind = kindOf(question);
    // assign discards what the buffer held, which lets callers share one scratch string.
    out.assign(1, kindLetter(kind));
    appendField(out, question.QuestionText);
    const size_t textEnd = out.size();
    if (kind == QuestionKind::Groups) {
        for (const Group& group : static_cast<const GroupQuestion&>(question).Groups) {
            // The leads tell names from elements: group x with element y adds 0x1F ":x" 0x1F "-y".
            appendField(out, group.name, ':');
            for (const std::string& element : group.elements) {
                appendField(out, element, '-');
            }
        }
    } else {
        for (const Choice& choice : static_cast<const MultiElementQuestion&>(question).Choices) {
            // The mark is hashed too, so changing which choice is correct, or the order of the
            // choices, changes the key.
            appendField(out, choice.Answer, choice.IsCorrect ? '+' : '-');
        }
    }
    return textEnd;
}

uint64_t canonicalKey(std::string_view bytes) {
    return XXH3_64bits(bytes.data(), bytes.size());
}

uint64_t questionKey(const Question& question, std::string& scratch) {
    writeCanonicalBytes(question, scratch);
    return canonicalKey(scratch);
}

uint64_t questionKey(const Question& question) {
    std::string bytes;
    return questionKey(question, bytes);
}

void writeKeyText(uint64_t key, char* out) {
    static constexpr char hexDigits[] = "0123456789abcdef";
    // Fills from the lowest digit backwards and keeps leading zeros: 0x2f ends in "2f" after
    // fourteen zeros. No terminator is written.
    for (int i = 15; i >= 0; --i) {
        out[i] = hexDigits[key & 0xf];
        key >>= 4;
    }
}

std::string keyText(uint64_t key) {
    std::string text(16, '0');
    writeKeyText(key, text.data());
    return text;
}

std::optional<uint64_t> parseKey(std::string_view text) {
    if (text.size() != 16) {
        return std::nullopt;
    }
    // Every digit looked up without a branch; one test at the end.
    uint64_t key = 0;
    int bad = 0;
    for (char c : text) {
        // The cast keeps bytes above 127 from becoming negative indexes.
        const int digit = hexValues[static_cast<unsigned char>(c)];
        // A -1 sets the sign bit and no later OR clears it, while digits 0 to 15 never set it.
        bad |= digit;
        key = key << 4 | uint64_t(digit & 0xf);
    }
    if (bad < 0) {
        return std::nullopt;
    }
    return key;
}
