// The carry comparison of a 1,000-question file after 10 edits, beside the
// transpile of the same file: the comparison is meant to cost well under it.

#include <benchmark/benchmark.h>
#include <fmt/core.h>

#include <string>
#include <vector>

#include "api.h"
#include "carry.h"
#include "key.h"
#include "keyMap.h"
#include "loadFile.h"

namespace {

constexpr int questionCount = 1000;

std::string questionText(int n, const char* mend = "", const char* answerMend = "") {
    return fmt::format("- Question {} on the subject of item {}{}? >\n\t- The answer{} {}\n\t- "
                       "and a second element {}\n",
                       n, n * 7, mend, answerMend, n, n * 13);
}

std::string fileBefore() {
    std::string text;
    for (int n = 0; n < questionCount; ++n) {
        text += questionText(n);
    }
    return text;
}

// Ten edits spread over the file: mended texts and answers, one question
// deleted, one inserted, two swapped.
std::string fileAfter() {
    std::string text;
    for (int n = 0; n < questionCount; ++n) {
        if (n == 450) {
            continue; // deleted
        }
        if (n == 600) {
            text += questionText(601);
            text += questionText(600);
            ++n;
            continue;
        }
        if (n == 800) {
            text += "- A question written new >\n\t- its answer\n";
        }
        if (n % 100 == 50 && n < 450) {
            text += questionText(n, "s");
        } else if (n % 100 == 50) {
            text += questionText(n, "", "!");
        } else {
            text += questionText(n);
        }
    }
    return text;
}

std::vector<QuestionPrint> printsOf(const std::string& text) {
    LoadedFile loaded = loadQuestionText({}, text, LoadOutput::Silent);
    return questionPrints(loaded.questions);
}

void BM_CarriesAcrossEdit(benchmark::State& state) {
    const std::vector<QuestionPrint> before = printsOf(fileBefore());
    const std::vector<QuestionPrint> after = printsOf(fileAfter());
    KeySet withState;
    for (const QuestionPrint& print : before) {
        withState.insert(print.key);
    }
    size_t carries = 0;
    for (auto _ : state) {
        carries = carriesAcrossEdit(before, after, [&](uint64_t key) {
                      return withState.contains(key);
                  }).size();
        benchmark::DoNotOptimize(carries);
    }
    state.counters["carries"] = double(carries);
}

// What a save does: both texts read and compared.
void BM_CarriesForSave(benchmark::State& state) {
    const std::string before = fileBefore();
    const std::string after = fileAfter();
    std::vector<LogRecord> records;
    for (const QuestionPrint& print : printsOf(before)) {
        records.push_back({0, print.key, 0, 1000, 3});
    }
    Logs logs;
    logs.files.push_back({"a.tsv", {}, 0, std::move(records)});
    const History history = replay(logs, int64_t(1) << 50);
    for (auto _ : state) {
        benchmark::DoNotOptimize(carriesForSave(before, after, history).size());
    }
}

// The peer: reading the file once.
void BM_TranspileFile(benchmark::State& state) {
    const std::string text = fileAfter();
    for (auto _ : state) {
        LoadedFile loaded = loadQuestionText({}, text, LoadOutput::Silent);
        benchmark::DoNotOptimize(loaded.questions.size());
    }
}

} // namespace

BENCHMARK(BM_CarriesAcrossEdit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CarriesForSave)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TranspileFile)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
