#include "parser.h"

#include <array>
#include <cassert>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <cwctype>
#include <iterator>
#include <locale.h>
#include <optional>
#include <string_view>

#include <fmt/format.h>

#include "config.h"
#include "messages.h"
#include "stringUtils.h"
#include "tokens.h"

namespace {

constexpr uint16_t bit(TokenType type) {
    return uint16_t(1u << type);
}

// The grammar automaton: which kinds of token may follow each kind, in
// TokenType order.
constexpr std::array<uint16_t, tokenTypeCount> successors = {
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
    if (type < 0 || size_t(type) >= tokenTypeCount || next < 0 || size_t(next) >= tokenTypeCount) {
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

Result<NoneType> grammarFailure(TokenType type, TokenType next, int32_t row, int32_t column) {
    return {{},
            fmt::format(fmt::runtime(grammarPattern), capitalize(Token::ToString(&type)),
                        capitalize(Token::ToString(&next))),
            row,
            column};
}

// The public token vector, seen through the interface of TokenList.
struct TokenVector {
    const std::vector<Token>& tokens;

    bool has(size_t k) const { return k < tokens.size(); }
    size_t size() const { return tokens.size(); }
    TokenType type(size_t k) const { return tokens[k].tokenType; }
    std::string_view content(size_t k) const { return tokens[k].content; }
    // Nothing is known of these texts: each is folded.
    bool folds(size_t) const { return true; }
    int32_t row(size_t k) const { return tokens[k].row; }
    int32_t column(size_t k) const { return tokens[k].column; }
};

template <class Tokens> Result<NoneType> validateGrammar(const Tokens& tokens) {
    for (size_t i = 0; i + 1 < tokens.size(); ++i) {
        if (!mayFollow(tokens.type(i), tokens.type(i + 1))) {
            return grammarFailure(tokens.type(i), tokens.type(i + 1), tokens.row(i),
                                  tokens.column(i));
        }
    }
    return {};
}

// Tokens made as the parser asks for them, each checked against the one
// before it as it comes. Only the last few are kept: the parser looks at most
// six tokens ahead and never back.
struct TokenStream {
    Lexer lexer;
    std::string_view text;
    std::array<TokenSpan, 16> window;
    size_t made = 0;
    TokenSpan previous{};
    Result<NoneType> grammar; // the first pair the automaton refuses
    bool stopped = false;
    DumpBuffer* dump = nullptr; // when set, every token made is listed here

    bool has(size_t k) { return k < made || makeUpTo(k); }
    const TokenSpan& at(size_t k) const {
        assert(k < made && k + window.size() >= made);
        return window[k % window.size()];
    }
    TokenType type(size_t k) const { return at(k).tokenType; }
    std::string_view content(size_t k) const { return text.substr(at(k).begin, at(k).length); }
    bool folds(size_t k) const { return at(k).folds; }
    int32_t row(size_t k) const { return at(k).row; }
    int32_t column(size_t k) const { return at(k).column; }

    // Kept out of line so that has() stays a comparison where it is asked.
    [[gnu::noinline]] bool makeUpTo(size_t k) {
        while (made <= k) {
            if (!makeMore()) {
                return false;
            }
        }
        return true;
    }

    // Every token the lexer makes is listed, checked or not.
    int lex(TokenSpan pair[2]) {
        int count = lexStep(lexer, pair);
        if (dump != nullptr) {
            for (int t = 0; t < count; ++t) {
                appendTokenLine(dump->out(), pair[t].tokenType,
                                text.substr(pair[t].begin, pair[t].length), pair[t].row,
                                pair[t].column);
            }
            dump->maybeFlush();
        }
        return count;
    }

    bool makeMore() {
        TokenSpan pair[2];
        int count = stopped ? 0 : lex(pair);
        for (int t = 0; t < count; ++t) {
            if (made > 0 && !mayFollow(previous.tokenType, pair[t].tokenType)) {
                grammar = grammarFailure(previous.tokenType, pair[t].tokenType, previous.row,
                                         previous.column);
                count = 0;
                break;
            }
            previous = window[made % window.size()] = pair[t];
            ++made;
        }
        stopped = count == 0;
        return !stopped;
    }

    // The lexer's failure and the first refused pair come before any failure of
    // the parser, wherever they stand in the text: both are looked for to the end.
    void finish() {
        while (makeMore()) {
        }
        TokenSpan pair[2];
        while (lex(pair) > 0) {
        }
    }
};

// One element of the question being read, its text still raw.
struct QuestionElement {
    bool isDash;
    bool isGroup;
    bool folds; // whether cleanContent may change it
    std::string_view content;
};

// The working state of one parse.
template <class Tokens> struct Parse {
    Tokens& tokens;
    ParseInfo info;
    size_t i = 0;
    std::string_view questionText;
    bool questionTextFolds = false;
    std::vector<QuestionElement> questionElements;
    double cooldown = 0;
    int32_t questionRow = 0;
    bool isOrderQuestion = false;
    bool isGroupQuestion = false;
    bool isPlusQuestion = false;
    std::string number; // the cooldown text, terminated for strtod
    // The first failure: its message and the position of its token.
    const char* error = nullptr;
    int32_t errorRow = 0;
    int32_t errorColumn = 0;
    bool reachedEnd = false; // the main loop met the EndOfFile token
    // When set, where each question and element stands is recorded here
    // instead of building questions.
    ParseShape* shape = nullptr;

    explicit Parse(Tokens& list) : tokens(list) {}

    // Past the end reads as the end of the file, so a token vector that lacks
    // it cannot make the fixed look-ahead read out of bounds.
    TokenType typeAt(size_t k) { return tokens.has(k) ? tokens.type(k) : EndOfFile; }
    std::string_view textAt(size_t k) {
        return tokens.has(k) ? tokens.content(k) : std::string_view();
    }
    bool foldsAt(size_t k) { return !tokens.has(k) || tokens.folds(k); }
    bool isInBounds(size_t k) { return typeAt(k) != EndOfFile; }
    bool isAt(size_t k, TokenType type) { return isInBounds(k) && typeAt(k) == type; }
    bool fail(const char* message, size_t k) {
        error = message;
        errorRow = tokens.row(k);
        errorColumn = tokens.column(k);
        return false;
    }
};

bool readCooldown(std::string& number, std::string_view text, double& value) {
    return readCooldownNumber(number, text, value) > 0;
}

// The header: a day.month.year hours:minutes of the last training; whatever
// fields it fills are kept, matched whole or not.
constexpr const char* headerPattern = "%d.%m.%Y %H:%M";
constexpr const char* headerDatePattern = "%d.%m.%Y";

time_t readHeaderTime(std::string_view text) {
    std::string header(text);
    std::tm time{};
    strptime(header.c_str(), headerPattern, &time);
    return mktime(&time);
}

// Whether `format` reads the whole of `header` into a date that exists.
bool readsWhole(const std::string& header, const char* format) {
    std::tm time{};
    const char* end = strptime(header.c_str(), format, &time);
    if (end == nullptr || *end != '\0') {
        return false;
    }
    static constexpr int monthDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int year = time.tm_year + 1900;
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    int days = time.tm_mon == 1 && !leap ? 28 : monthDays[time.tm_mon];
    return time.tm_mday <= days;
}

} // namespace

size_t readCooldownNumber(std::string& number, std::string_view text, double& value) {
    // The C locale's rules whatever the process's locale is, since the writer
    // always writes a decimal point.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    number.assign(text);
    char* end = nullptr;
    errno = 0;
    value = strtod_l(number.c_str(), &end, cLocale);
    if (errno == ERANGE) {
        return 0;
    }
    return size_t(end - number.c_str());
}

bool isHeaderTime(std::string_view text) {
    std::string header(text);
    return readsWhole(header, headerPattern) || readsWhole(header, headerDatePattern);
}

namespace {

// cleanContent(text), copied as it is when the lexer saw nothing in it to fold.
std::string cleaned(std::string_view text, bool folds) {
    return folds ? cleanContent(text) : std::string(text);
}

template <class Tokens> void finishQuestion(Parse<Tokens>& p) {
    if (p.shape != nullptr) {
        QuestionShape& shape = p.shape->questions.back();
        shape.elementEnd = uint32_t(p.shape->elements.size());
        shape.isOrder = p.isOrderQuestion;
        shape.isGroup = p.isGroupQuestion;
        shape.isPlus = p.isPlusQuestion;
        shape.finished = true;
        return;
    }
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
                group.name = cleaned(element.content, element.folds);
                group.elements.reserve(members);
            } else if (!groupQuestion->Groups.empty()) {
                groupQuestion->Groups.back().elements.push_back(
                    cleaned(element.content, element.folds));
            }
        }
        question = groupQuestion;
    } else {
        auto* multiElement = new MultiElementQuestion();
        multiElement->QuestionText = cleaned(p.questionText, p.questionTextFolds);
        multiElement->Choices.reserve(p.questionElements.size());
        for (const QuestionElement& element : p.questionElements) {
            multiElement->Choices.push_back(
                {cleaned(element.content, element.folds), !element.isDash});
        }
        multiElement->type = p.isPlusQuestion ? MultiChoice : p.isOrderQuestion ? Order : Regular;
        question = multiElement;
    }
    question->Cooldown = p.cooldown;
    question->Row = p.questionRow;
    p.info.questions.push_back(question);
}

// question: "-" ("[" cooldown "]")? text ">"
// The ">" itself is not examined (a ":" does as well), but an element marker in
// its place means it is missing. Leaves i on the first element.
template <class Tokens> bool readQuestionLine(Parse<Tokens>& p) {
    size_t& i = p.i;
    size_t questionEnd;
    if (p.isAt(i + 1, ElementOrderModifier)) {
        return p.fail(orderModifierInDefinition, i + 1);
    } else if (p.isAt(i + 1, CooldownStart)) {
        if (!readCooldown(p.number, p.textAt(i + 2), p.cooldown)) {
            return p.fail(unreadableCooldown, i + 1);
        }
        if (p.shape != nullptr) {
            p.shape->questions.back().cooldownStart = uint32_t(i + 1);
        }
        p.questionText = p.textAt(i + 4);
        p.questionTextFolds = p.foldsAt(i + 4);
        questionEnd = i + 5;
        i += 6;
    } else {
        p.cooldown = 0;
        p.questionText = p.textAt(i + 1);
        p.questionTextFolds = p.foldsAt(i + 1);
        questionEnd = i + 2;
        i += 3;
    }
    TokenType end = p.typeAt(questionEnd);
    if (end == ElementDashStart || end == ElementPlusStart) {
        return p.fail(missingQuestionEnd, questionEnd);
    }
    return true;
}

enum class Lookahead { Element, NextQuestion, Failed };

// next question: "-" ("^")? ("[" cooldown "]")? text ">"
// A "-" whose text is followed by ">" opens the next question; a cooldown on
// any other "-" stands on an element, which it may not.
template <class Tokens> Lookahead lookAhead(Parse<Tokens>& p) {
    size_t i = p.i;
    if (!p.isInBounds(i + 3) || p.typeAt(i) != ElementDashStart) {
        return Lookahead::Element;
    }
    size_t offset = p.typeAt(i + 1) == CooldownStart ? 5 : 2;
    if (p.typeAt(i + 1) == ElementOrderModifier) {
        offset = p.typeAt(i + 2) == CooldownStart ? 6 : 3;
    }
    if (p.isAt(i + offset, QuestionEnd)) {
        return Lookahead::NextQuestion;
    }
    if (offset == 5 && p.typeAt(i + 5) != QuestionEnd) {
        p.fail(invalidIdentifierPlacement, i);
        return Lookahead::Failed;
    }
    return Lookahead::Element;
}

// element: ("-" | "+") ("^")? text (":")?
// "^" makes the question an order question and ":" a group question, which
// exclude each other; only "-" may open a group.
template <class Tokens> bool readElement(Parse<Tokens>& p) {
    size_t& i = p.i;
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
    size_t text = isOrder ? i + 2 : i + 1;
    p.questionElements.push_back({isDash, isGroup, p.foldsAt(text), p.textAt(text)});
    if (p.shape != nullptr) {
        p.shape->elements.push_back({uint32_t(i), isDash, isGroup, isOrder});
    }
    i += 2 + size_t(isOrder) + size_t(isGroup);
    return true;
}

// Reads the question whose "-" is at i, up to the "-" of the next question or
// the end of the file.
template <class Tokens> bool readQuestion(Parse<Tokens>& p) {
    p.questionText = {};
    p.questionElements.clear();
    p.isOrderQuestion = p.isGroupQuestion = p.isPlusQuestion = false;
    p.questionRow = p.tokens.row(p.i);
    if (p.shape != nullptr) {
        QuestionShape& shape = p.shape->questions.emplace_back();
        shape.dash = uint32_t(p.i);
        shape.firstElement = uint32_t(p.shape->elements.size());
    }
    if (!readQuestionLine(p)) {
        return false;
    }
    while (p.isInBounds(p.i)) {
        Lookahead next = lookAhead(p);
        if (next == Lookahead::NextQuestion) {
            break;
        }
        if (next == Lookahead::Failed) {
            return false;
        }
        // An element needs a text after its marker; only a reading shifted by
        // a "+" element's ">" lands on the file's last text, and an element
        // without text could never be written back.
        if (!p.isInBounds(p.i + 1)) {
            p.i += 2;
            continue;
        }
        if (!readElement(p)) {
            return false;
        }
    }
    finishQuestion(p);
    return true;
}

// What readQuestions leaves: the questions read (also those read before a
// failure, for the dump), whether the end of the file was met, and the failure.
struct ReadOutcome {
    ParseInfo info;
    bool reachedEnd = false;
    const char* error = nullptr;
    int32_t errorRow = 0;
    int32_t errorColumn = 0;
};

// The questions of a token list that passed the grammar check.
template <class Tokens> ReadOutcome readQuestions(Tokens& tokens, ParseShape* shape = nullptr) {
    Parse<Tokens> p(tokens);
    p.shape = shape;
    // file: header? question*
    if (p.isAt(0, TextFragment)) {
        if (shape != nullptr) {
            shape->header = true;
        } else {
            p.info.lastTrainedAt = readHeaderTime(p.textAt(0));
        }
        p.i = 1;
    }
    while (tokens.has(p.i)) {
        TokenType type = tokens.type(p.i);
        if (type == ElementDashStart) {
            if (!readQuestion(p)) {
                break;
            }
        } else if (type == EndOfFile) {
            p.reachedEnd = true;
            break;
        } else {
            p.fail(unexpectedToken, p.i);
            break;
        }
    }
    return {std::move(p.info), p.reachedEnd, p.error, p.errorRow, p.errorColumn};
}

void appendQuestion(fmt::memory_buffer& out, const Question& question);

// The parser's dump: each question as it was read, then how the file ended.
// A failure cuts it short after the questions read before it.
void appendParserDump(DumpBuffer& dump, const ReadOutcome& read) {
    dump.append("SECTION: Parser output:\n");
    for (const Question* question : read.info.questions) {
        appendQuestion(dump.out(), *question);
        dump.append("\n");
        dump.maybeFlush();
    }
    if (read.reachedEnd) {
        dump.append("File terminated: EndOfFile\n");
    }
    if (read.error == nullptr) {
        dump.append("SECTION END: Parser output:\n");
    }
}

// A failure hands out no questions.
Result<ParseInfo> finished(ReadOutcome&& read) {
    if (read.error != nullptr) {
        deleteQuestions(read.info);
        return {{}, read.error, read.errorRow, read.errorColumn};
    }
    return {std::move(read.info), {}, 0, 0};
}

} // namespace

namespace {

// The lines a question's ToString begins with: its kind, section, cooldown
// (shortest form that reads back the same) and text.
void appendHeading(fmt::memory_buffer& out, std::string_view kind, const Question& question) {
    out.append(kind);
    out.append(std::string_view("\nsection:"));
    out.append(question.Section);
    out.append(std::string_view("\nid:"));
    fmt::format_to(fmt::appender(out), "{}", question.Cooldown);
    out.push_back('\n');
    out.append(question.QuestionText);
    out.push_back('\n');
}

void appendMultiElement(fmt::memory_buffer& out, const MultiElementQuestion& question) {
    appendHeading(out, "<Multiple element>", question);
    for (const Choice& choice : question.Choices) {
        out.push_back(question.type == Order ? '^' : choice.IsCorrect ? '+' : '-');
        out.push_back(' ');
        out.append(choice.Answer);
        out.append(std::string_view("; "));
    }
}

void appendGroupQuestion(fmt::memory_buffer& out, const GroupQuestion& question) {
    appendHeading(out, "<GroupQuestion>", question);
    for (const Group& group : question.Groups) {
        out.append(group.name);
        out.append(std::string_view(": "));
        for (const std::string& element : group.elements) {
            out.append(element);
            out.append(std::string_view(", "));
        }
        out.append(std::string_view("; "));
    }
}

// The question's ToString, written straight into the dump.
void appendQuestion(fmt::memory_buffer& out, const Question& question) {
    switch (kindOf(question)) {
    case QuestionKind::Regular:
    case QuestionKind::MultiChoice:
    case QuestionKind::Order:
        appendMultiElement(out, static_cast<const MultiElementQuestion&>(question));
        return;
    case QuestionKind::Groups:
        appendGroupQuestion(out, static_cast<const GroupQuestion&>(question));
        return;
    }
}

} // namespace

QuestionKind kindOf(const Question& question) {
    if (auto* multiElement = dynamic_cast<const MultiElementQuestion*>(&question)) {
        switch (multiElement->type) {
        case MultiChoice:
            return QuestionKind::MultiChoice;
        case Order:
            return QuestionKind::Order;
        case Regular:
            break;
        }
        return QuestionKind::Regular;
    }
    if (dynamic_cast<const GroupQuestion*>(&question) != nullptr) {
        return QuestionKind::Groups;
    }
    return QuestionKind::Regular;
}

std::string MultiElementQuestion::ToString() const {
    fmt::memory_buffer out;
    appendMultiElement(out, *this);
    return fmt::to_string(out);
}

std::string GroupQuestion::ToString() const {
    fmt::memory_buffer out;
    appendGroupQuestion(out, *this);
    return fmt::to_string(out);
}

void deleteQuestions(ParseInfo& info) {
    for (Question* question : info.questions) {
        delete question;
    }
    info.questions.clear();
}

Result<NoneType> ValidateGrammar(const std::vector<Token>& tokens) {
    return validateGrammar(TokenVector{tokens});
}

Result<ParseInfo> parseQuestions(const std::vector<Token>& tokens) {
    TokenVector list{tokens};
    if (tokens.empty()) {
        return {{}, {}, 0, 0};
    }
    Result<NoneType> grammar = validateGrammar(list);
    if (!grammar.error.empty()) {
        return {{}, std::move(grammar.error), grammar.row, grammar.column};
    }
    ReadOutcome read = readQuestions(list);
    if (debug) {
        DumpBuffer dump;
        appendParserDump(dump, read);
    }
    return finished(std::move(read));
}

namespace {

// How many tokens a run over `text` makes, or its failure. The lexer rewrites
// what it reads, so it counts over a copy.
size_t countTokens(const std::string& text, Result<NoneType>& lexed) {
    if (text.size() > maxTextSize) {
        lexed = oversizedText();
        return 0;
    }
    std::string copy(text);
    Lexer lexer;
    startLexing(lexer, copy);
    size_t count = 0;
    TokenSpan pair[2];
    while (int made = lexStep(lexer, pair)) {
        count += size_t(made);
    }
    lexed = std::move(lexer.failure);
    return count;
}

} // namespace

Result<ParseInfo> parseInOnePass(std::string& text, Result<NoneType>& lexed, bool dumps) {
    // With the dumps, "Token count" heads the list of tokens; a text that does
    // not lex prints nothing, and a blank one makes no tokens to list.
    std::optional<DumpBuffer> dump;
    if (dumps) {
        size_t count = countTokens(text, lexed);
        if (!lexed.error.empty()) {
            return {};
        }
        if (count > 0) {
            dump.emplace();
            fmt::format_to(fmt::appender(dump->out()), "SECTION: Lexer output:\nToken count: {}\n",
                           count);
        }
    }
    TokenStream stream;
    startLexing(stream.lexer, text);
    stream.text = text;
    stream.dump = dump ? &*dump : nullptr;
    ReadOutcome read;
    bool parsed = stream.has(0);
    if (parsed) {
        read = readQuestions(stream);
    }
    stream.finish();
    lexed = std::move(stream.lexer.failure);
    if (dump) {
        dump->append("SECTION END: Lexer output\n");
    }
    if (!lexed.error.empty() || !stream.grammar.error.empty()) {
        deleteQuestions(read.info);
        return {{}, std::move(stream.grammar.error), stream.grammar.row, stream.grammar.column};
    }
    if (dump && parsed) {
        appendParserDump(*dump, read);
    }
    return finished(std::move(read));
}

namespace {

// Scanned tokens seen through the interface of TokenList, up to `limit`.
struct ScannedTokens {
    const std::vector<TokenSpan>& spans;
    std::string_view text;
    size_t limit;

    bool has(size_t k) const { return k < limit; }
    size_t size() const { return limit; }
    TokenType type(size_t k) const { return spans[k].tokenType; }
    std::string_view content(size_t k) const {
        return text.substr(spans[k].begin, spans[k].length);
    }
    bool folds(size_t k) const { return spans[k].folds; }
    int32_t row(size_t k) const { return spans[k].row; }
    int32_t column(size_t k) const { return spans[k].column; }
};

} // namespace

ParseShape readShapes(const std::vector<TokenSpan>& spans, std::string_view text) {
    // The earlier token of the first refused pair is the last one read.
    size_t limit = spans.size();
    for (size_t i = 0; i + 1 < spans.size(); ++i) {
        if (!mayFollow(spans[i].tokenType, spans[i + 1].tokenType)) {
            limit = i + 1;
            break;
        }
    }
    ScannedTokens tokens{spans, text, limit};
    ParseShape shape;
    if (limit == 0) {
        return shape;
    }
    ReadOutcome read = readQuestions(tokens, &shape);
    shape.failed = read.error != nullptr;
    // Where the tokens were cut short, the question read up to the cut may
    // have gone on.
    bool cut = limit < spans.size() || spans.back().tokenType != EndOfFile;
    if (cut && !shape.questions.empty()) {
        shape.questions.back().finished = false;
    }
    return shape;
}
