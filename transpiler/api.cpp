/*
 * Runs lexer and parser over a text in one pass and returns the questions or the failure. A
 * failure of either stage gets that stage's prefix and keeps its position. transpile also sets the
 * global debug switch and times the run, while transpileSilently touches neither and keeps the
 * dumps off.
 */
#include "api.h"

#include <fmt/core.h>

#include "config.h"
#include "time.h"
#include "tokens.h"

bool debug = false;
std::chrono::system_clock::time_point start;
std::chrono::system_clock::time_point end;

namespace {

// The stage's failure as transpile reports it, or the questions.
Result<ParseInfo> reported(Result<ParseInfo>&& parsed, const Result<NoneType>& lexed) {
    // A lexer failure is reported ahead of any parser failure from the same pass.
    if (!lexed.error.empty()) {
        return {{}, fmt::format("{}{}", lexicalPrefix, lexed.error), lexed.row, lexed.column};
    }
    if (!parsed.error.empty()) {
        return {{}, fmt::format("{}{}", parsingPrefix, parsed.error), parsed.row, parsed.column};
    }
    return {std::move(parsed.value), {}, -1, -1};
}

} // namespace

Result<ParseInfo> transpile(std::string fileContent, bool isDebug) {
    start = std::chrono::system_clock::now();
    // Set here too, so a failed run leaves no end time from an earlier call.
    end = std::chrono::system_clock::now();
    debug = isDebug;

    Result<NoneType> lexed;
    Result<ParseInfo> parsed = parseInOnePass(fileContent, lexed, debug);
    Result<ParseInfo> result = reported(std::move(parsed), lexed);
    if (result.error.empty()) {
        end = std::chrono::system_clock::now();
        showTime("Transpilation time");
    }
    return result;
}

Result<ParseInfo> transpileSilently(std::string fileContent, HeaderTime headerTime) {
    Result<NoneType> lexed;
    Result<ParseInfo> parsed = parseInOnePass(fileContent, lexed, false, headerTime);
    return reported(std::move(parsed), lexed);
}
