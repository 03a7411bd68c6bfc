// Every input goes through transpile, with and without the diagnostic dumps,
// and through the public stages one by one; all must agree, and whatever
// transpiles must come back the same through outputKrel. Crashes, hangs and
// leaks are caught by libFuzzer and the sanitizers; a difference traps after
// describing itself on stderr.

#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/mman.h>
#include <unistd.h>

#include "api.h"
#include "config.h"
#include "lexer.h"
#include "lint.h"
#include "parser.h"
#include "roundTrip.h"
#include "standardOutput.h"

namespace {

void deleteQuestions(Result<ParseInfo>& result) {
    deleteQuestions(result.value);
}

[[noreturn]] void fail(std::string_view what, std::string_view detail) {
    std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(what.size()), what.data(),
                 static_cast<int>(detail.size()), detail.data());
    __builtin_trap();
}

// A file in memory that standard output goes to while the dumps are compared.
int captureFile = -1;

template <class Action> std::string printedBy(Action&& action) {
    flushOut();
    std::fflush(stdout);
    ftruncate(captureFile, 0);
    lseek(captureFile, 0, SEEK_SET);
    int saved = dup(STDOUT_FILENO);
    dup2(captureFile, STDOUT_FILENO);
    action();
    flushOut();
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    std::string out(size_t(lseek(captureFile, 0, SEEK_END)), '\0');
    pread(captureFile, out.data(), out.size(), 0);
    return out;
}

// The dumps less the timing line, which differs from call to call; only a
// successful call prints it, as its last line. A question's text in the
// parser's dump may begin a line with the same words.
std::string withoutTime(std::string out) {
    size_t line = out.rfind("Transpilation time: ");
    if (line != std::string::npos && (line == 0 || out[line - 1] == '\n') &&
        out.find('\n', line) == out.size() - 1) {
        out.resize(line);
    }
    return out;
}

// transpile streams its dumps as it parses; the public stages, with the
// switch on, print them from a whole token list. Both must print the same.
void checkDumps(const std::string& text) {
    Result<ParseInfo> streamed;
    std::string dumped = printedBy([&] { streamed = transpile(text, true); });
    if (streamed.error.empty()) {
        dumped = withoutTime(std::move(dumped));
    }
    deleteQuestions(streamed.value);
    std::string staged = printedBy([&] {
        debug = true;
        Result<std::vector<Token>> lexed = tokenizeKrel(text);
        if (lexed.error.empty()) {
            Result<ParseInfo> parsed = parseQuestions(lexed.value);
            deleteQuestions(parsed.value);
        }
        debug = false;
    });
    if (dumped != staged) {
        fail("the streamed dumps differ from the stages' dumps", text);
    }
}

bool hasStagePrefix(const std::string& error) {
    return error.starts_with("Lexical analysis error: ") || error.starts_with("Parsing error: ");
}

// The public stages, called one after the other, must agree with transpile.
void checkStages(const std::string& text, const Result<ParseInfo>& whole) {
    Result<std::vector<Token>> lexed = tokenizeKrel(text);
    Result<ParseInfo> staged;
    if (!lexed.error.empty()) {
        staged = {{}, "Lexical analysis error: " + lexed.error, lexed.row, lexed.column};
    } else {
        staged = parseQuestions(lexed.value);
        if (!staged.error.empty()) {
            staged.error = "Parsing error: " + staged.error;
        }
    }
    if (staged.error != whole.error) {
        fail("the stages fail otherwise", whole.error + " | " + staged.error);
    }
    if (!whole.error.empty()) {
        if (staged.row != whole.row || staged.column != whole.column) {
            fail("the stages fail elsewhere", whole.error);
        }
        if (!staged.value.questions.empty()) {
            fail("a failed stage handed out questions", staged.error);
        }
        return;
    }
    if (std::string difference = sameQuestions(whole.value.questions, staged.value.questions);
        !difference.empty()) {
        fail("the stages give other questions", difference);
    }
    if (staged.value.lastTrainedAt != whole.value.lastTrainedAt) {
        fail("the stages give another header time", text);
    }
    deleteQuestions(staged);
}

// Warnings come in order of position, each at a place in the text, the first
// line's as misreadsHeader says; an error has a hint. A text written from questions reads back as
// written, so it draws no warning but for bytes that were never UTF-8.
void checkLint(const std::string& text, const Result<ParseInfo>& whole) {
    std::vector<LintWarning> warnings = lintQuestions(text);
    bool headerWarned = false;
    for (size_t k = 0; k < warnings.size(); ++k) {
        headerWarned = headerWarned || warnings[k].message.starts_with("the first line is not");
        if (warnings[k].begin > warnings[k].end || warnings[k].end > text.size()) {
            fail("a warning marks bytes outside the text", warnings[k].message);
        }
        if (warnings[k].row < 1 || warnings[k].column < 1 || warnings[k].message.empty()) {
            fail("a warning without a position", warnings[k].message);
        }
        if (k > 0 && (warnings[k].row < warnings[k - 1].row ||
                      (warnings[k].row == warnings[k - 1].row &&
                       warnings[k].column < warnings[k - 1].column))) {
            fail("warnings out of order", warnings[k].message);
        }
    }
    if (misreadsHeader(text) != headerWarned) {
        fail("the first line alone reads otherwise than the whole lint", text);
    }
    if (!whole.error.empty()) {
        if (errorHint(whole.error).empty()) {
            fail("an error without a hint", whole.error);
        }
        return;
    }
    std::string written = outputKrel(whole.value.questions);
    for (const LintWarning& warning : lintQuestions(written)) {
        if (!warning.message.starts_with("not valid UTF-8")) {
            fail("written questions draw a warning", warning.message + "\n" + written);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Dumps and timing lines would drown libFuzzer's own report on stderr.
    int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
        dup2(null, STDOUT_FILENO);
        close(null);
    }
    captureFile = memfd_create("dumps", 0);
    return 0;
}

// libFuzzer takes a run that ends with more allocations than frees for a leak
// and runs it again under LeakSanitizer: what a run printed is written out
// before it returns, so that its queued text is freed within it.
struct OutputWrittenAtReturn {
    ~OutputWrittenAtReturn() { flushOut(); }
};

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const OutputWrittenAtReturn emptied;
    std::string text(reinterpret_cast<const char*>(data), size);

    Result<ParseInfo> quiet = transpile(text, false);
    Result<ParseInfo> dumped = transpile(text, true);
    if (quiet.error != dumped.error || quiet.row != dumped.row || quiet.column != dumped.column) {
        fail("the dumps change the outcome", quiet.error + " | " + dumped.error);
    }
    checkStages(text, quiet);
    checkLint(text, quiet);
    if (captureFile >= 0) {
        checkDumps(text);
    }
    if (!quiet.error.empty()) {
        if (!hasStagePrefix(quiet.error)) {
            fail("error without its stage", quiet.error);
        }
        if (quiet.row < 1 || quiet.column < 1) {
            fail("error without a position", quiet.error);
        }
        if (!quiet.value.questions.empty() || !dumped.value.questions.empty()) {
            fail("a failure handed out questions", quiet.error);
        }
        return 0;
    }
    if (std::string difference = sameQuestions(quiet.value.questions, dumped.value.questions);
        !difference.empty()) {
        fail("the dumps change the questions", difference);
    }
    if (quiet.value.lastTrainedAt != dumped.value.lastTrainedAt) {
        fail("the dumps change the header time", text);
    }
    deleteQuestions(dumped);

    std::string written = outputKrel(quiet.value.questions);
    Result<ParseInfo> reread = transpile(written, false);
    if (!reread.error.empty()) {
        fail("written questions do not transpile", reread.error + "\n" + written);
    }
    if (reread.value.lastTrainedAt != 0) {
        fail("written questions carry a header time", written);
    }
    if (std::string difference = sameQuestions(quiet.value.questions, reread.value.questions);
        !difference.empty()) {
        fail("written questions read back differently", difference + "\n" + written);
    }
    deleteQuestions(reread);
    deleteQuestions(quiet);
    return 0;
}
