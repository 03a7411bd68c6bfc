#include "api.h"

#include <fmt/core.h>

#include "config.h"
#include "time.h"
#include "tokenList.h"

bool debug = false;
std::chrono::system_clock::time_point start;
std::chrono::system_clock::time_point end;

Result<ParseInfo> transpile(std::string fileContent, bool isDebug) {
    start = std::chrono::system_clock::now();
    end = std::chrono::system_clock::now();
    debug = isDebug;

    // The tokens point into fileContent, which the lexer rewrites in place.
    TokenList tokens;
    Result<NoneType> lexed = lexKrel(fileContent, tokens);
    if (!lexed.error.empty()) {
        return {
            {}, fmt::format("Lexical analysis error: {}", lexed.error), lexed.row, lexed.column};
    }
    Result<ParseInfo> parsed = parseTokenList(tokens);
    if (!parsed.error.empty()) {
        return {{}, fmt::format("Parsing error: {}", parsed.error), parsed.row, parsed.column};
    }

    end = std::chrono::system_clock::now();
    showTime("Transpilation time");
    return {std::move(parsed.value), {}, -1, -1};
}
