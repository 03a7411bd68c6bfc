#include "parser.h"

#include <array>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <cwctype>
#include <locale.h>
#include <string_view>

#include <fmt/core.h>

#include "config.h"
#include "stringUtils.h"
#include "tokenList.h"

namespace {

// Failures of the parser.
constexpr const char* orderModifierInDefinition =
    "cannot have order modifier ('^') in the question definition";
constexpr const char* unreadableCooldown = "error parsing cooldown";
constexpr const char* missingQuestionEnd = "expected '>' after the question text";
constexpr const char* invalidIdentifierPlacement = "Invalid identifier placement";
constexpr const char* orderedGroupQuestion =
    "question with groups cannot be ordered ('-^' and ':')";
constexpr const char* groupInOrderQuestion = "cannot have groups in order question('-^' and ':')";
constexpr const char* groupWithoutDash = "group questions can only be used with dashes ('-')";
constexpr const char* unexpectedToken = "Unexpected token encountered";

constexpr uint16_t bit(TokenType type) {
    return uint16_t(1u << type);
}

// The grammar automaton: which kinds of token may follow each kind, in
// TokenType order.
constexpr std::array<uint16_t, 11> successors = {
    // TextFragment
    bit(QuestionEnd) | bit(ElementDashStart) | bit(ElementPlusStart) | bit(MatchGroupEnd) |
        bit(EndOfFile),
    bit(ElementDashStart) | bit(ElementPlusStart),                      // QuestionEnd
    bit(ElementDashStart),                                              // MatchGroupEnd
    bit(CooldownStart) | bit(TextFragment) | bit(ElementOrderModifier), // ElementDashStart
    bit(TextFragment),                                                  // ElementPlusStart
    bit(TextFragment),                                                  // ElementOrderModifier
    bit(CooldownEnd),                                                   // Cooldown
    bit(Cooldown),                                                      // CooldownStart
    bit(TextFragment),                                                  // CooldownEnd
    bit(TextFragment) | bit(ElementDashStart) | bit(EndOfFile),         // StartOfFile
    0,                                                                  // EndOfFile
};

bool mayFollow(TokenType type, TokenType next) {
    if (type < 0 || size_t(type) >= successors.size() || next < 0 || next > EndOfFile) {
        return false;
    }
    return successors[size_t(type)] & bit(next);
}

std::string capitalize(std::string str) {
    if (!str.empty()) {
        str[0] = char(std::towupper(wint_t((unsigned char)str[0])));
    }
    return str;
}

// The public token vector, seen through the interface of TokenList.
struct TokenVector {
    const std::vector<Token>& tokens;

    size_t size() const { return tokens.size(); }
    TokenType type(size_t k) const { return tokens[k].tokenType; }
    std::string_view content(size_t k) const { return tokens[k].content; }
    int32_t row(size_t k) const { return tokens[k].row; }
    int32_t column(size_t k) const { return tokens[k].column; }
};

template <class Tokens> Result<NoneType> validateGrammar(const Tokens& tokens) {
    for (size_t i = 0; i + 1 < tokens.size(); ++i) {
        TokenType type = tokens.type(i);
        TokenType next = tokens.type(i + 1);
        if (!mayFollow(type, next)) {
            return {{},
                    fmt::format("Invalid token sequence: {} cannot precede {}",
                                capitalize(Token::ToString(&type)),
                                capitalize(Token::ToString(&next))),
                    tokens.row(i),
                    tokens.column(i)};
        }
    }
    return {};
}

// One element of the question being read, its text still raw.
struct QuestionElement {
    bool isDash;
    bool isGroup;
    std::string_view content;
};

// The working state of one parse.
template <class Tokens> struct Parse {
    const Tokens& tokens;
    ParseInfo info;
    size_t i = 0;
    std::string_view questionText;
    std::vector<QuestionElement> questionElements;
    double cooldown = 0;
    bool isOrderQuestion = false;
    bool isGroupQuestion = false;
    bool isPlusQuestion = false;
    std::string number; // the cooldown text, terminated for strtod
    // The first failure: its message and the token it is reported at.
    const char* error = nullptr;
    size_t errorAt = 0;

    explicit Parse(const Tokens& list) : tokens(list) {}

    // Past the end reads as the end of the file, so a token vector that lacks
    // it cannot make the fixed look-ahead read out of bounds.
    TokenType typeAt(size_t k) const { return k < tokens.size() ? tokens.type(k) : EndOfFile; }
    std::string_view textAt(size_t k) const {
        return k < tokens.size() ? tokens.content(k) : std::string_view();
    }
    bool isInBounds(size_t k) const { return typeAt(k) != EndOfFile; }
    bool isAt(size_t k, TokenType type) const { return isInBounds(k) && typeAt(k) == type; }
    bool fail(const char* message, size_t k) {
        error = message;
        errorAt = k;
        return false;
    }
};

// Cooldowns read with the C locale's rules whatever the process's locale is,
// since the writer always writes a decimal point.
bool readCooldown(std::string& number, std::string_view text, double& value) {
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    number.assign(text);
    char* end = nullptr;
    errno = 0;
    value = strtod_l(number.c_str(), &end, cLocale);
    return end != number.c_str() && errno != ERANGE;
}

// The header: a day.month.year hours:minutes of the last training; whatever
// fields it fills are kept, matched whole or not.
time_t readHeaderTime(std::string_view text) {
    std::string header(text);
    std::tm time{};
    strptime(header.c_str(), "%d.%m.%Y %H:%M", &time);
    return mktime(&time);
}

template <class Tokens> void finishQuestion(Parse<Tokens>& p) {
    if (p.questionElements.empty()) {
        return;
    }
    Question* question;
    if (p.isGroupQuestion) {
        // Group headings open groups; elements before the first one are dropped.
        auto* groupQuestion = new GroupQuestion();
        groupQuestion->QuestionText = std::string(p.questionText);
        size_t groupCount = 0;
        for (const QuestionElement& element : p.questionElements) {
            groupCount += element.isGroup;
        }
        groupQuestion->Groups.reserve(groupCount);
        for (size_t e = 0; e < p.questionElements.size(); ++e) {
            const QuestionElement& element = p.questionElements[e];
            if (element.isGroup) {
                size_t members = 0;
                for (size_t m = e + 1; m < p.questionElements.size(); ++m) {
                    if (p.questionElements[m].isGroup) {
                        break;
                    }
                    ++members;
                }
                Group& group = groupQuestion->Groups.emplace_back();
                group.name = cleanContent(element.content);
                group.elements.reserve(members);
            } else if (!groupQuestion->Groups.empty()) {
                groupQuestion->Groups.back().elements.push_back(cleanContent(element.content));
            }
        }
        question = groupQuestion;
    } else {
        auto* multiElement = new MultiElementQuestion();
        multiElement->QuestionText = cleanContent(p.questionText);
        multiElement->Choices.reserve(p.questionElements.size());
        for (const QuestionElement& element : p.questionElements) {
            multiElement->Choices.push_back({cleanContent(element.content), !element.isDash});
        }
        multiElement->type = p.isPlusQuestion ? MultiChoice : p.isOrderQuestion ? Order : Regular;
        question = multiElement;
    }
    question->Cooldown = p.cooldown;
    p.info.questions.push_back(question);
    if (debug) {
        fmt::print("{}\n", question->ToString());
    }
}

// Reads the question whose "-" is at i, up to the "-" of the next question or
// the end of the file.
template <class Tokens> bool readQuestion(Parse<Tokens>& p) {
    size_t& i = p.i;
    p.questionText = {};
    p.questionElements.clear();
    p.isOrderQuestion = p.isGroupQuestion = p.isPlusQuestion = false;

    // question: "-" ("[" cooldown "]")? text ">"
    size_t questionEnd;
    if (p.isAt(i + 1, ElementOrderModifier)) {
        return p.fail(orderModifierInDefinition, i + 1);
    } else if (p.isAt(i + 1, CooldownStart)) {
        if (!readCooldown(p.number, p.textAt(i + 2), p.cooldown)) {
            return p.fail(unreadableCooldown, i + 1);
        }
        p.questionText = p.textAt(i + 4);
        questionEnd = i + 5;
        i += 6;
    } else {
        p.cooldown = 0;
        p.questionText = p.textAt(i + 1);
        questionEnd = i + 2;
        i += 3;
    }
    // The ">" itself is not examined (a ":" does as well), but an element
    // marker in its place means it is missing.
    TokenType end = p.typeAt(questionEnd);
    if (end == ElementDashStart || end == ElementPlusStart) {
        return p.fail(missingQuestionEnd, questionEnd);
    }

    while (p.isInBounds(i)) {
        // next question: "-" ("^")? ("[" cooldown "]")? text ">"
        if (p.isInBounds(i + 3) && p.typeAt(i) == ElementDashStart) {
            size_t offset = p.typeAt(i + 1) == CooldownStart ? 5 : 2;
            if (p.typeAt(i + 1) == ElementOrderModifier) {
                offset = p.typeAt(i + 2) == CooldownStart ? 6 : 3;
            }
            if (p.isAt(i + offset, QuestionEnd)) {
                break;
            }
            if (offset == 5 && p.typeAt(i + 5) != QuestionEnd) {
                return p.fail(invalidIdentifierPlacement, i);
            }
        }
        // An element needs a text after its marker; only a reading shifted by
        // a "+" element's ">" lands on the file's last text, and an element
        // without text could never be written back.
        if (!p.isInBounds(i + 1)) {
            i += 2;
            continue;
        }

        // element: ("-" | "+") ("^")? text (":")?
        bool isOrder = false;
        bool isGroup = false;
        bool isDash = p.typeAt(i) == ElementDashStart;
        if (!isDash) {
            p.isPlusQuestion = true;
        }
        if (p.isAt(i + 1, ElementOrderModifier)) {
            isOrder = p.isOrderQuestion = true;
            if (p.isGroupQuestion) {
                return p.fail(orderedGroupQuestion, i);
            }
            if (p.isAt(i + 3, MatchGroupEnd)) {
                return p.fail(groupInOrderQuestion, i);
            }
        }
        if (p.isAt(i + 2, MatchGroupEnd)) {
            isGroup = p.isGroupQuestion = true;
            if (!isDash) {
                return p.fail(groupWithoutDash, i);
            }
        }
        p.questionElements.push_back({isDash, isGroup, p.textAt(isOrder ? i + 2 : i + 1)});
        i += 2 + size_t(isOrder) + size_t(isGroup);
    }
    finishQuestion(p);
    return true;
}

template <class Tokens> Result<ParseInfo> parseWith(const Tokens& tokens) {
    Result<ParseInfo> result;
    result.row = result.column = 0;
    if (tokens.size() == 0) {
        return result;
    }
    Result<NoneType> grammar = validateGrammar(tokens);
    if (!grammar.error.empty()) {
        return {{}, std::move(grammar.error), grammar.row, grammar.column};
    }
    if (debug) {
        fmt::print("SECTION: Parser output:\n");
    }

    Parse<Tokens> p(tokens);
    // file: header? question*
    if (p.isAt(0, TextFragment)) {
        p.info.lastTrainedAt = readHeaderTime(p.textAt(0));
        p.i = 1;
    }
    while (p.i < tokens.size()) {
        TokenType type = tokens.type(p.i);
        if (type == ElementDashStart) {
            if (!readQuestion(p)) {
                break;
            }
        } else if (type == EndOfFile) {
            if (debug) {
                fmt::print("File terminated: EndOfFile\n");
            }
            break;
        } else {
            p.fail(unexpectedToken, p.i);
            break;
        }
    }
    if (p.error != nullptr) {
        // A failure hands out no questions.
        for (Question* question : p.info.questions) {
            delete question;
        }
        return {{}, p.error, tokens.row(p.errorAt), tokens.column(p.errorAt)};
    }

    if (debug) {
        fmt::print("SECTION END: Parser output:\n");
    }
    result.value = std::move(p.info);
    return result;
}

} // namespace

std::string MultiElementQuestion::ToString() const {
    std::string list;
    for (const Choice& choice : Choices) {
        list += type == Order ? '^' : choice.IsCorrect ? '+' : '-';
        list += ' ';
        list += choice.Answer;
        list += "; ";
    }
    return fmt::format("<Multiple element>\nsection:{}\nid:{}\n{}\n{}", Section, Cooldown,
                       QuestionText, list);
}

std::string GroupQuestion::ToString() const {
    std::string list;
    for (const Group& group : Groups) {
        list += group.name;
        list += ": ";
        for (const std::string& element : group.elements) {
            list += element;
            list += ", ";
        }
        list += "; ";
    }
    return fmt::format("<GroupQuestion>\nsection:{}\nid:{}\n{}\n{}", Section, Cooldown,
                       QuestionText, list);
}

Result<NoneType> ValidateGrammar(const std::vector<Token>& tokens) {
    return validateGrammar(TokenVector{tokens});
}

Result<ParseInfo> parseQuestions(const std::vector<Token>& tokens) {
    return parseWith(TokenVector{tokens});
}

Result<ParseInfo> parseTokenList(const TokenList& tokens) {
    return parseWith(tokens);
}
