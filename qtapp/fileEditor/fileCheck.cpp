/*
 * Reads a question file, transpiles its text and condenses the outcome into a TextCheck: a
 * question count, or an error with its row and column. A failed read fills the same error field,
 * so broken() covers both. Turning row and column into a byte span is a separate step, which scans
 * the text again and so needs the very text that was checked.
 */
#include "fileCheck.h"

#include <QFile>
#include <algorithm>

#include "api.h"
#include "lexer.h"
#include "readFile.h"

namespace {

constexpr std::string_view lexicalPrefix = "Lexical analysis error: ";

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isContinuation(char c) {
    // UTF-8 continuation bytes have the form 10xxxxxx: of the bytes C3 A9, only A9 passes.
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Widens [begin, end) to whole UTF-8 characters, and an empty span (the end
// of the file) to the last character that is not blank, so that the mark can
// be seen.
void widenToCharacters(std::string_view text, uint32_t& begin, uint32_t& end) {
    // For "ab\n" and the span [3, 3), begin steps back over the line feed to 2, end becomes 2 and
    // begin 1, which marks the b.
    if (begin == end) {
        while (begin > 0 && isBlank(text[begin - 1])) {
            --begin;
        }
        if (begin == 0) {
            end = 0;
            return;
        }
        end = begin;
        --begin;
    }
    while (begin > 0 && isContinuation(text[begin])) {
        --begin;
    }
    while (end < text.size() && isContinuation(text[end])) {
        ++end;
    }
}

} // namespace

FileRead readWholeFile(const QString& path) {
    Result<std::string> read = readQuestionFile(QFile::encodeName(path).toStdString());
    return {std::move(read.value), QString::fromStdString(read.error)};
}

TextCheck checkText(std::string text) {
    TextCheck check;
    Result<ParseInfo> result = transpileSilently(std::move(text));
    if (result.error.empty()) {
        // Counted before deleteQuestions is given the result.
        check.questions = int(result.value.questions.size());
        deleteQuestions(result.value);
        return check;
    }
    check.error = QString::fromStdString(result.error);
    check.row = result.row;
    check.column = result.column;
    return check;
}

void locateError(std::string_view text, TextCheck& check) {
    // Cleared first, so that an early return leaves no span from a former check.
    check.errorBegin = check.errorEnd = 0;
    if (!check.broken()) {
        return;
    }
    TokenScan scan = scanTokens(text);
    bool lexical =
        check.error.startsWith(QLatin1String(lexicalPrefix.data(), int(lexicalPrefix.size())));
    if (lexical && !scan.failure.error.empty()) {
        check.errorBegin = scan.failureOffset;
        // One byte for now; the widening below takes in the rest of its character.
        check.errorEnd = scan.failureOffset + 1;
    } else {
        auto token = std::find_if(scan.tokens.begin(), scan.tokens.end(), [&](const TokenRange& t) {
            return t.row == check.row && t.column == check.column;
        });
        if (token == scan.tokens.end()) {
            return;
        }
        check.errorBegin = token->begin;
        check.errorEnd = token->end;
    }
    widenToCharacters(text, check.errorBegin, check.errorEnd);
}

TextCheck checkQuestionFile(const QString& path) {
    FileRead read = readWholeFile(path);
    // Returns before checkText, whose result would replace the reason for the failed read.
    if (!read.error.isEmpty()) {
        TextCheck check;
        check.error = read.error;
        return check;
    }
    return checkText(std::move(read.bytes));
}

QString questionCountText(int questions) {
    if (questions == 0) {
        return QStringLiteral("No questions");
    }
    if (questions == 1) {
        return QStringLiteral("1 question");
    }
    return QStringLiteral("%1 questions").arg(questions);
}
