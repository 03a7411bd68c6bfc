// Throughput of the transpiler on a large generated question file, next to
// md4c parsing the same questions written as a nested Markdown list.

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <md4c.h>

#include <chrono>
#include <cstdio>
#include <ext/stdio_filebuf.h>
#include <fcntl.h>
#include <iostream>
#include <thread>
#include <unistd.h>

#include "allocationCounter.h"
#include "api.h"
#include "lint.h"
#include "peakMemory.h"
#include "questionCorpus.h"
#include "standardOutput.h"

namespace {

constexpr size_t corpusBytes = size_t{10} << 20;
constexpr uint64_t corpusSeed = 20240403;
constexpr double mebibyte = 1024.0 * 1024.0;

const QuestionCorpus& corpus() {
    static const QuestionCorpus generated = generateQuestionCorpus(corpusBytes, corpusSeed);
    return generated;
}

int ignoreBlock(MD_BLOCKTYPE, void*, void*) {
    return 0;
}
int ignoreSpan(MD_SPANTYPE, void*, void*) {
    return 0;
}
int ignoreText(MD_TEXTTYPE, const MD_CHAR*, MD_SIZE, void*) {
    return 0;
}

// A CommonMark parser whose callbacks do nothing.
MD_PARSER silentParser() {
    MD_PARSER parser{};
    parser.flags = MD_DIALECT_COMMONMARK;
    parser.enter_block = ignoreBlock;
    parser.leave_block = ignoreBlock;
    parser.enter_span = ignoreSpan;
    parser.leave_span = ignoreSpan;
    parser.text = ignoreText;
    return parser;
}

int parseMarkdown(const std::string& text, const MD_PARSER& parser) {
    return md_parse(text.data(), static_cast<MD_SIZE>(text.size()), &parser, nullptr);
}

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point begin) {
    return std::chrono::duration<double>(Clock::now() - begin).count();
}

// One timed transpilation of `text`; returns the seconds it took. Its questions
// are freed before it returns, so the heap is tidy again for what runs next.
// What one timed transpilation cost besides its time.
struct TranspileCost {
    std::string error;
    size_t questionCount = 0;
    size_t allocations = 0; // operator new calls inside transpile
    double freeSeconds = 0; // deleting its questions afterwards
};

double timeTranspile(const std::string& text, TranspileCost& cost, bool dumps = false) {
    // transpile takes its text by value; the copy is made outside the timed part.
    std::string input = text;
    size_t allocationsBefore = allocationCount();
    Clock::time_point begin = Clock::now();
    Result<ParseInfo> result = transpile(std::move(input), dumps);
    double elapsed = secondsSince(begin);
    cost.allocations = allocationCount() - allocationsBefore;
    cost.error = std::move(result.error);
    cost.questionCount = result.value.questions.size();
    Clock::time_point freeBegin = Clock::now();
    deleteQuestions(result.value);
    cost.freeSeconds = secondsSince(freeBegin);
    return elapsed;
}

void BM_Md4cParse(benchmark::State& state) {
    const std::string& text = corpus().markdown;
    MD_PARSER parser = silentParser();
    for (auto _ : state) {
        Clock::time_point begin = Clock::now();
        int status = parseMarkdown(text, parser);
        state.SetIterationTime(secondsSince(begin));
        benchmark::DoNotOptimize(status);
    }
    state.SetBytesProcessed(static_cast<int64_t>(text.size()) * state.iterations());
    state.SetLabel(fmt::format("{:.2f} MiB Markdown", static_cast<double>(text.size()) / mebibyte));
}

void BM_Transpile(benchmark::State& state) {
    const std::string& text = corpus().krel;
    const std::string& markdown = corpus().markdown;
    MD_PARSER parser = silentParser();
    double fileSize = static_cast<double>(text.size());
    bool peakResets = resetPeakMemory();
    MemoryUse before = readMemoryUse();

    double seconds = 0;
    double md4cSeconds = 0;
    double freeSeconds = 0;
    size_t questionCount = 0;
    size_t allocationCount = 0;
    for (auto _ : state) {
        TranspileCost cost;
        double elapsed = timeTranspile(text, cost);
        state.SetIterationTime(elapsed);
        seconds += elapsed;
        freeSeconds += cost.freeSeconds;
        questionCount = cost.questionCount;
        allocationCount = cost.allocations;
        if (!cost.error.empty()) {
            state.SkipWithError(cost.error.c_str());
            break;
        }

        // md4c in turn with the transpiler, so that a machine whose speed
        // drifts during the run still gives a fair ratio. Not part of the time.
        Clock::time_point markdownBegin = Clock::now();
        benchmark::DoNotOptimize(parseMarkdown(markdown, parser));
        md4cSeconds += secondsSince(markdownBegin);
    }
    MemoryUse after = readMemoryUse();

    int64_t bytes = static_cast<int64_t>(text.size()) * state.iterations();
    state.SetBytesProcessed(bytes);
    if (seconds > 0 && md4cSeconds > 0) {
        double md4cBytes = static_cast<double>(markdown.size()) * state.iterations();
        state.counters["vs_md4c"] =
            (static_cast<double>(bytes) / seconds) / (md4cBytes / md4cSeconds);
    }
    // The whole process at its peak (the input and its copy included), and the
    // growth over what it held before the first transpilation.
    double peak = static_cast<double>(after.peak);
    double growth = peak - static_cast<double>(before.current);
    state.counters["peak_MiB"] = peak / mebibyte;
    state.counters["peak_x_file"] = peak / fileSize;
    state.counters["growth_MiB"] = growth / mebibyte;
    state.counters["growth_x_file"] = growth / fileSize;
    state.counters["questions"] = static_cast<double>(questionCount);
    state.counters["allocs_per_question"] =
        static_cast<double>(allocationCount) / static_cast<double>(questionCount);
    if (seconds > 0) {
        state.counters["free_x_parse"] = freeSeconds / seconds;
    }
    state.SetLabel(fmt::format("{:.2f} MiB question file{}", fileSize / mebibyte,
                               peakResets ? "" : ", peak not reset: includes earlier runs"));
}

// Other mixes of questions, seeds and sizes, against md4c on the same
// questions. Arguments: MiB, seed, mix (0 as the main corpus, 1 mostly groups
// and order questions, 2 mostly multiple choice).
void BM_TranspileOtherCorpora(benchmark::State& state) {
    const QuestionMix mixes[] = {{}, {10, 10, 20, 60}, {20, 60, 10, 10}};
    const QuestionCorpus generated = generateQuestionCorpus(
        size_t(state.range(0)) << 20, uint64_t(state.range(1)), mixes[state.range(2)]);
    MD_PARSER parser = silentParser();
    double seconds = 0;
    double md4cSeconds = 0;
    for (auto _ : state) {
        TranspileCost cost;
        double elapsed = timeTranspile(generated.krel, cost);
        state.SetIterationTime(elapsed);
        seconds += elapsed;
        Clock::time_point markdownBegin = Clock::now();
        benchmark::DoNotOptimize(parseMarkdown(generated.markdown, parser));
        md4cSeconds += secondsSince(markdownBegin);
    }
    double bytes = static_cast<double>(generated.krel.size()) * state.iterations();
    double md4cBytes = static_cast<double>(generated.markdown.size()) * state.iterations();
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    state.counters["vs_md4c"] = (bytes / seconds) / (md4cBytes / md4cSeconds);
    const char* mixNames[] = {"usual mix", "mostly groups and order", "mostly multiple choice"};
    state.SetLabel(fmt::format("seed {}, {}", state.range(1), mixNames[state.range(2)]));
}

// Standard output for the length of one call: /dev/null as the bench runs, or a
// pipe whose other end a thread reads and drops, as a terminal or a log would.
class PipedStdout {
  public:
    PipedStdout() {
        int ends[2];
        if (pipe(ends) != 0) {
            return;
        }
        flushOut();
        std::fflush(stdout);
        saved = dup(STDOUT_FILENO);
        dup2(ends[1], STDOUT_FILENO);
        close(ends[1]);
        reader = std::thread([fd = ends[0]] {
            static char chunk[1 << 16];
            while (read(fd, chunk, sizeof chunk) > 0) {
            }
            close(fd);
        });
    }
    ~PipedStdout() {
        flushOut();
        std::fflush(stdout);
        if (saved >= 0) {
            dup2(saved, STDOUT_FILENO); // closes the pipe's write end: the reader ends
            close(saved);
            reader.join();
        }
    }

  private:
    int saved = -1;
    std::thread reader;
};

// The main window's load: transpile(text, true) with its dumps on a file of
// 50,000 questions, against transpile(text, false) in turn with it. Argument:
// 0 for stdout to /dev/null, 1 for a pipe.
void BM_TranspileWithDumps(benchmark::State& state) {
    static const QuestionCorpus questions = generateQuestionCorpus(6120000, corpusSeed);
    const std::string& text = questions.krel;
    double dumpSeconds = 0;
    double quietSeconds = 0;
    for (auto _ : state) {
        TranspileCost cost;
        double elapsed;
        if (state.range(0) == 1) {
            PipedStdout piped;
            elapsed = timeTranspile(text, cost, true);
            flushOut();
            std::fflush(stdout);
        } else {
            elapsed = timeTranspile(text, cost, true);
            flushOut();
            std::fflush(stdout);
        }
        state.SetIterationTime(elapsed);
        dumpSeconds += elapsed;
        quietSeconds += timeTranspile(text, cost, false);
    }
    state.counters["dumps_x_quiet"] = dumpSeconds / quietSeconds;
    state.counters["questions"] = static_cast<double>(questions.questionCount);
    state.SetLabel(state.range(0) == 1 ? "stdout to a pipe" : "stdout to /dev/null");
}

// Peak memory of transpile(text, true) on a 41 MB question file, as the main
// window loads it, in multiples of the file.
void BM_PeakMemoryWithDumps(benchmark::State& state) {
    const std::string text = std::move(generateQuestionCorpus(41000000, corpusSeed).krel);
    double fileSize = static_cast<double>(text.size());
    size_t peak = 0;
    size_t before = 0;
    bool peakResets = true;
    for (auto _ : state) {
        std::string input = text;
        peakResets = resetPeakMemory() && peakResets;
        before = readMemoryUse().current;
        Clock::time_point begin = Clock::now();
        Result<ParseInfo> result = transpile(std::move(input), true);
        flushOut();
        std::fflush(stdout);
        state.SetIterationTime(secondsSince(begin));
        peak = readMemoryUse().peak;
        deleteQuestions(result.value);
    }
    // The load holds the file's text handed to transpile and whatever transpile
    // adds to it at its peak; the process besides holds the generated corpus.
    state.counters["load_x_file"] = (static_cast<double>(peak - before) + fileSize) / fileSize;
    state.counters["peak_MiB"] = static_cast<double>(peak) / mebibyte;
    state.SetLabel(fmt::format("{:.1f} MB question file{}", fileSize / 1e6,
                               peakResets ? "" : ", peak not reset: includes earlier runs"));
}

// lintQuestions on the main corpus, against transpileSilently in turn with it
// (its text copied outside the timed part, as transpile's is above).
void BM_LintQuestions(benchmark::State& state) {
    const std::string& text = corpus().krel;
    double lintSeconds = 0;
    double transpileSeconds = 0;
    size_t warnings = 0;
    for (auto _ : state) {
        Clock::time_point begin = Clock::now();
        std::vector<LintWarning> found = lintQuestions(text);
        double elapsed = secondsSince(begin);
        state.SetIterationTime(elapsed);
        lintSeconds += elapsed;
        warnings = found.size();

        std::string input = text;
        Clock::time_point transpileBegin = Clock::now();
        Result<ParseInfo> result = transpileSilently(std::move(input));
        transpileSeconds += secondsSince(transpileBegin);
        deleteQuestions(result.value);
    }
    state.SetBytesProcessed(static_cast<int64_t>(text.size()) * state.iterations());
    state.counters["x_transpileSilently"] = lintSeconds / transpileSeconds;
    state.counters["warnings"] = static_cast<double>(warnings);
}

// The fixed cost of one call, the timing line it prints (to /dev/null) included.
void BM_TranspileEmptyText(benchmark::State& state) {
    for (auto _ : state) {
        Result<ParseInfo> result = transpile(std::string(), false);
        benchmark::DoNotOptimize(result);
    }
}

} // namespace

BENCHMARK(BM_Md4cParse)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Transpile)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TranspileOtherCorpora)
    ->Args({4, 1, 0})
    ->Args({16, 99, 0})
    ->Args({8, 5, 1})
    ->Args({8, 6, 2})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TranspileWithDumps)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeakMemoryWithDumps)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TranspileEmptyText);
BENCHMARK(BM_LintQuestions)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    // Every successful transpile prints a timing line to stdout. The report
    // keeps the real stdout through std::cout; C's stdout goes to /dev/null.
    flushOut();
    std::fflush(stdout);
    int report = dup(STDOUT_FILENO);
    int null = open("/dev/null", O_WRONLY);
    if (report < 0 || null < 0 || dup2(null, STDOUT_FILENO) < 0) {
        std::perror("redirecting stdout");
        return 1;
    }
    close(null);
    __gnu_cxx::stdio_filebuf<char> reportBuffer(report, std::ios::out);
    std::streambuf* previous = std::cout.rdbuf(&reportBuffer);

    corpus();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::cout.flush();
    std::cout.rdbuf(previous);
    return 0;
}
