#include "api.h"

#include <fmt/core.h>

#include "config.h"
#include "time.h"
#include "tokens.h"

bool debug = false;
std::chrono::system_clock::time_point start;
std::chrono::system_clock::time_point end;

namespace {

// The dumps show every token before the parser's output, so for them the
// tokens are all kept; without them the stages run interleaved over a few
// tokens at a time. The tokens point into `text`, which the lexer rewrites.
Result<ParseInfo> parseInStages(std::string& text, Result<NoneType>& lexed) {
    TokenList tokens;
    lexed = lexKrel(text, tokens);
    if (!lexed.error.empty()) {
        return {};
    }
    return parseTokenList(tokens);
}

// The stage's failure as transpile reports it, or the questions.
Result<ParseInfo> reported(Result<ParseInfo>&& parsed, const Result<NoneType>& lexed) {
    if (!lexed.error.empty()) {
        return {
            {}, fmt::format("Lexical analysis error: {}", lexed.error), lexed.row, lexed.column};
    }
    if (!parsed.error.empty()) {
        return {{}, fmt::format("Parsing error: {}", parsed.error), parsed.row, parsed.column};
    }
    return {std::move(parsed.value), {}, -1, -1};
}

} // namespace

Result<ParseInfo> transpile(std::string fileContent, bool isDebug) {
    start = std::chrono::system_clock::now();
    end = std::chrono::system_clock::now();
    debug = isDebug;

    Result<NoneType> lexed;
    Result<ParseInfo> parsed =
        debug ? parseInStages(fileContent, lexed) : parseInOnePass(fileContent, lexed);
    Result<ParseInfo> result = reported(std::move(parsed), lexed);
    if (result.error.empty()) {
        end = std::chrono::system_clock::now();
        showTime("Transpilation time");
    }
    return result;
}

Result<ParseInfo> transpileSilently(std::string fileContent) {
    Result<NoneType> lexed;
    Result<ParseInfo> parsed = parseInOnePass(fileContent, lexed);
    return reported(std::move(parsed), lexed);
}
