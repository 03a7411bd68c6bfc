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
#include <unistd.h>

#include "api.h"
#include "peakMemory.h"
#include "questionCorpus.h"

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
double timeTranspile(const std::string& text, std::string& error, size_t& questionCount) {
    // transpile takes its text by value; the copy is made outside the timed part.
    std::string input = text;
    Clock::time_point begin = Clock::now();
    Result<ParseInfo> result = transpile(std::move(input), false);
    double elapsed = secondsSince(begin);
    error = std::move(result.error);
    questionCount = result.value.questions.size();
    deleteQuestions(result.value);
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
    size_t questionCount = 0;
    for (auto _ : state) {
        std::string error;
        double elapsed = timeTranspile(text, error, questionCount);
        state.SetIterationTime(elapsed);
        seconds += elapsed;
        if (!error.empty()) {
            state.SkipWithError(error.c_str());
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
    state.SetLabel(fmt::format("{:.2f} MiB question file{}", fileSize / mebibyte,
                               peakResets ? "" : ", peak not reset: includes earlier runs"));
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
BENCHMARK(BM_TranspileEmptyText);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    // Every successful transpile prints a timing line to stdout. The report
    // keeps the real stdout through std::cout; C's stdout goes to /dev/null.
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
