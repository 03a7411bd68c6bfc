#include "key.h"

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

int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

} // namespace

std::string foldText(std::string_view text) {
    std::string field;
    appendField(field, text);
    return field.substr(1);
}

std::string canonicalBytes(const Question& question) {
    const QuestionKind kind = kindOf(question);
    std::string out(1, kindLetter(kind));
    appendField(out, question.QuestionText);
    if (kind == QuestionKind::Groups) {
        for (const Group& group : static_cast<const GroupQuestion&>(question).Groups) {
            appendField(out, group.name, ':');
            for (const std::string& element : group.elements) {
                appendField(out, element, '-');
            }
        }
    } else {
        for (const Choice& choice : static_cast<const MultiElementQuestion&>(question).Choices) {
            appendField(out, choice.Answer, choice.IsCorrect ? '+' : '-');
        }
    }
    return out;
}

uint64_t questionKey(const Question& question) {
    const std::string bytes = canonicalBytes(question);
    return XXH3_64bits(bytes.data(), bytes.size());
}

void writeKeyText(uint64_t key, char* out) {
    static constexpr char hexDigits[] = "0123456789abcdef";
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
    uint64_t key = 0;
    for (char c : text) {
        const int digit = hexValue(c);
        if (digit < 0) {
            return std::nullopt;
        }
        key = key << 4 | uint64_t(digit);
    }
    return key;
}
