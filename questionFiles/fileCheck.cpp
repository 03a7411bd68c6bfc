/*
 * Turns a question text, or the file it is read from, into a TextCheck: an error with its place
 * and hint, or a question count, with any lint warnings beside either. The entry points that check
 * differ in where the text comes from and whether the loaded questions are kept; they meet in one
 * helper that lints first, then loads, then sums up the result. Finding the bytes of an error is a
 * separate, later step, which scans the text again and so needs the same text that was checked.
 */
#include "fileCheck.h"

#include <algorithm>

#include "api.h"
#include "lexer.h"
#include "lint.h"
#include "loadFile.h"
#include "readFile.h"

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The top two bits of a continuation byte are 10: 0xA9 masked with 0xC0 gives 0x80, while a lead
// byte such as 0xC3 gives 0xC0.
bool isContinuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Widens [begin, end) to whole UTF-8 characters, and an empty span (the end
// of the file) to the last character that is not blank, so that the mark can
// be seen.
void widenToCharacters(std::string_view text, uint32_t& begin, uint32_t& end) {
    if (begin == end) {
        while (begin > 0 && isBlank(text[begin - 1])) {
            --begin;
        }
        // A text of blanks alone has nothing to mark, so the span stays empty at 0.
        if (begin == 0) {
            end = 0;
            return;
        }
        // For "ab \n" and an empty span at 4, begin has stepped back to 2, and the mark becomes
        // [1, 2), the "b".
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

TextCheck checked(LoadedFile& loaded) {
    TextCheck check;
    if (loaded.isUnreadable()) {
        check.error = std::move(loaded.unreadable);
    } else if (loaded.isBroken()) {
        check.error = std::move(loaded.error);
        // Read from `check`, because the line above has moved the error out of `loaded`.
        check.hint = errorHint(check.error);
        check.row = loaded.row;
        check.column = loaded.column;
    } else {
        check.questions = int(loaded.questions.size());
    }
    return check;
}

// The text's warnings, then its questions or its error; the questions go to
// `questions` when it is given.
TextCheck checkedWithWarnings(std::string path, std::string text,
                              std::vector<std::unique_ptr<Question>>* questions = nullptr,
                              bool lint = true) {
    std::vector<LintWarning> warnings;
    if (lint) {
        // Linting comes before loading, which takes the text away by move.
        warnings = lintQuestions(text);
    }
    LoadedFile loaded =
        loadQuestionText(std::move(path), std::move(text), LoadOutput::Silent, HeaderTime::Skip);
    // The questions are counted here, before they are moved out to the caller.
    TextCheck check = checked(loaded);
    if (questions != nullptr && loaded.isGood()) {
        *questions = std::move(loaded.questions);
    }
    check.warnings = std::move(warnings);
    return check;
}

} // namespace

TextCheck checkText(std::string text) {
    return checkedWithWarnings({}, std::move(text));
}

void locateError(std::string_view text, TextCheck& check) {
    // Cleared first, so that a good text or an error whose token is not found ends with an empty
    // span, not an earlier one.
    check.errorBegin = check.errorEnd = 0;
    if (!check.broken()) {
        return;
    }
    TokenScan scan = scanTokens(text);
    bool lexical = check.error.starts_with(lexicalPrefix);
    // The scan must fail too; otherwise its offset means nothing and the row and column decide.
    if (lexical && !scan.failure.error.empty()) {
        check.errorBegin = scan.failureOffset;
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

TextCheck checkQuestionFile(const std::string& path) {
    Result<std::string> read = readQuestionFile(path);
    if (!read.error.empty()) {
        TextCheck check;
        check.error = std::move(read.error);
        return check;
    }
    return checkedWithWarnings(path, std::move(read.value));
}

CheckedFile checkAndLoadQuestionFile(const std::string& path, Warnings warnings) {
    CheckedFile file;
    Result<std::string> read = readQuestionFile(path, file.identity);
    if (!read.error.empty()) {
        // Tells a failed read from a text that does not load, since both leave their reason in
        // `check.error`.
        file.unreadable = true;
        file.check.error = std::move(read.error);
        return file;
    }
    file.check = checkedWithWarnings(path, std::move(read.value), &file.questions,
                                     warnings == Warnings::Found);
    return file;
}

// Three questions and two warnings give "3 questions, 2 warnings". The error is not looked at: a
// broken check keeps its count of 0 and would read "No questions".
std::string questionAndWarningText(const TextCheck& check) {
    std::string text = questionCountText(check.questions);
    size_t warnings = check.warnings.size();
    if (warnings == 1) {
        text += ", 1 warning";
    } else if (warnings > 1) {
        text += ", " + std::to_string(warnings) + " warnings";
    }
    return text;
}

std::string questionCountText(int questions) {
    if (questions == 0) {
        return "No questions";
    }
    if (questions == 1) {
        return "1 question";
    }
    return std::to_string(questions) + " questions";
}
