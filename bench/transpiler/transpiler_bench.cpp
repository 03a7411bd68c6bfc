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

// md4c's throughput from the run before the transpiler's, for the ratio counter.
double md4cBytesPerSecond = 0;

int ignoreBlock(MD_BLOCKTYPE, void*, void*) {
    return 0;
}
int ignoreSpan(MD_SPANTYPE, void*, void*) {
    return 0;
}
int ignoreText(MD_TEXTTYPE, const MD_CHAR*, MD_SIZE, void*) {
    return 0;
}

void deleteQuestions(ParseInfo& info) {
    for (Question* question : info.questions) {
        delete question;
    }
    info.questions.clear();
}

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point begin) {
    return std::chrono::duration<double>(Clock::now() - begin).count();
}

void BM_Md4cParse(benchmark::State& state) {
    const std::string& text = corpus().markdown;
    MD_PARSER parser{};
    parser.flags = MD_DIALECT_COMMONMARK;
    parser.enter_block = ignoreBlock;
    parser.leave_block = ignoreBlock;
    parser.enter_span = ignoreSpan;
    parser.leave_span = ignoreSpan;
    parser.text = ignoreText;

    double seconds = 0;
    for (auto _ : state) {
        Clock::time_point begin = Clock::now();
        int status = md_parse(text.data(), static_cast<MD_SIZE>(text.size()), &parser, nullptr);
        double elapsed = secondsSince(begin);
        benchmark::DoNotOptimize(status);
        state.SetIterationTime(elapsed);
        seconds += elapsed;
    }
    int64_t bytes = static_cast<int64_t>(text.size()) * state.iterations();
    state.SetBytesProcessed(bytes);
    md4cBytesPerSecond = static_cast<double>(bytes) / seconds;
    state.SetLabel(fmt::format("{:.2f} MiB Markdown", static_cast<double>(text.size()) / mebibyte));
}

void BM_Transpile(benchmark::State& state) {
    const std::string& text = corpus().krel;
    double fileSize = static_cast<double>(text.size());
    bool peakResets = resetPeakMemory();
    MemoryUse before = readMemoryUse();

    double seconds = 0;
    size_t questionCount = 0;
    for (auto _ : state) {
        // transpile takes its text by value; the copy is made outside the timed part.
        std::string input = text;
        Clock::time_point begin = Clock::now();
        Result<ParseInfo> result = transpile(std::move(input), false);
        double elapsed = secondsSince(begin);
        state.SetIterationTime(elapsed);
        seconds += elapsed;
        if (!result.error.empty()) {
            state.SkipWithError(result.error.c_str());
            break;
        }
        questionCount = result.value.questions.size();
        deleteQuestions(result.value);
    }
    MemoryUse after = readMemoryUse();

    int64_t bytes = static_cast<int64_t>(text.size()) * state.iterations();
    state.SetBytesProcessed(bytes);
    if (md4cBytesPerSecond > 0 && seconds > 0) {
        state.counters["vs_md4c"] = static_cast<double>(bytes) / seconds / md4cBytesPerSecond;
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

// The fixed cost of one call, almost all of it the timing line it prints.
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
