// The carry comparison of a 1,000-question file after 10 edits, beside the
// transpile of the same file: the comparison is meant to cost well under it.
// And the store of what was seen of 10,000 files (100,000 questions), loaded
// and saved, beside a plain read of its bytes.

#include <benchmark/benchmark.h>
#include <fmt/core.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "api.h"
#include "carry.h"
#include "key.h"
#include "keyMap.h"
#include "loadFile.h"
#include "seenFiles.h"

namespace {

// Both texts are built from questions 0 to 999. fileAfter names 450, 600 and 800 outright, so a
// smaller count would drop some of its edits without an error.
constexpr int questionCount = 1000;

// mend goes straight before the question mark and answerMend straight after "The answer", so each
// changes one part alone. With n = 3 the question ends in "item 21?", with mend "s" in "item
// 21s?"; with answerMend "!" the first element reads "The answer! 3".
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
        // Tested before the rule for numbers ending in 50, which would otherwise write 450 with a
        // mended answer.
        if (n == 450) {
            continue; // deleted
        }
        if (n == 600) {
            text += questionText(601);
            text += questionText(600);
            // Question 601 is already written, ahead of 600. This step and the loop's own take n
            // from 600 to 602, so neither is written twice.
            ++n;
            continue;
        }
        // There is no continue here: the new question goes in front of question 800, which is
        // still written below.
        if (n == 800) {
            text += "- A question written new >\n\t- its answer\n";
        }
        // Below 450 the question's text is mended, as at 350; above it the answer is, as at 550.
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
    // Both lists of prints are made ahead of the loop, so the parsing stays out of the time and
    // the comparison is measured alone.
    const std::vector<QuestionPrint> before = printsOf(fileBefore());
    const std::vector<QuestionPrint> after = printsOf(fileAfter());
    // Holds the key of each question of the old text, so the callback below answers true for all
    // of them and no old question is ruled out for want of a history.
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
    // One record for each old question, at time 0 and with grade 3, gives each of them a history
    // that an edit could carry on.
    std::vector<LogRecord> records;
    for (const QuestionPrint& print : printsOf(before)) {
        records.push_back({0, print.key, 0, 1000, 3});
    }
    Logs logs;
    logs.files.push_back({"a.tsv", {}, 0, std::move(records)});
    // The replay's moment, 2 to the power 50, only has to lie after the records' time 0.
    const History history = replay(logs, int64_t(1) << 50);
    for (auto _ : state) {
        benchmark::DoNotOptimize(carriesForSave(before, after, history).size());
    }
}

// The peer: reading the file once.
void BM_TranspileFile(benchmark::State& state) {
    // The same edited text that the comparisons get, so the times can be set side by side.
    const std::string text = fileAfter();
    for (auto _ : state) {
        LoadedFile loaded = loadQuestionText({}, text, LoadOutput::Silent);
        benchmark::DoNotOptimize(loaded.questions.size());
    }
}

// A state folder of its own for the process, removed at its end.
struct StateFolder {
    std::string path;
    StateFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "seenBench.XXXXXX").string();
        // mkdtemp writes the folder's real name over the X's in pattern, which is why it needs a
        // string it may change.
        path = mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
        setenv("XDG_STATE_HOME", path.c_str(), 1);
    }
    ~StateFolder() {
        // With an error_code, remove_all reports a failed removal there and does not throw out of
        // the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

const std::string& storedBase() {
    // Declared before base, so XDG_STATE_HOME is set before the store is written, and the folder
    // lasts until the process ends. The store is made once, at the first call, and shared by the
    // three benchmarks that use it.
    static StateFolder folder;
    static const std::string base = [] {
        const std::string memorybase = folder.path + "/memorybase";
        SeenFiles files(seenFilesBase(memorybase));
        for (int f = 0; f < 10000; ++f) {
            SeenFile file{
                fmt::format("folder{}/file{}.krel", f / 100, f), {1, 2, 3, 4, 5}, 6, {}, {}};
            std::vector<QuestionPrint> prints;
            for (int q = 0; q < 10; ++q) {
                std::string canonical =
                    fmt::format("A\x1fQuestion {} of file {} asks about something", q, f);
                // Taken before the answer is added, so it marks where the question's part of
                // canonical ends.
                const size_t textEnd = canonical.size();
                canonical += fmt::format("\x1f-the answer {}", q * f);
                // q stays below 16, so no two questions share a key: file 2 has 32 to 41 and file
                // 3 starts at 48.
                prints.push_back({uint64_t(f) * 16 + uint64_t(q), canonical, textEnd});
            }
            file.setPrints(prints);
            files.put(std::move(file));
        }
        std::string error;
        if (!saveSeenFiles(files, &error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
        }
        return memorybase;
    }();
    return base;
}

void BM_LoadSeenFiles(benchmark::State& state) {
    const std::string& base = storedBase();
    size_t files = 0;
    for (auto _ : state) {
        std::string warning;
        SeenFiles loaded = loadSeenFiles(base, &warning);
        files = loaded.size();
        benchmark::DoNotOptimize(files);
        // Its end is not part of loading it.
        state.PauseTiming();
        loaded = SeenFiles();
        state.ResumeTiming();
    }
    state.counters["files"] = double(files);
}

void BM_SaveSeenFiles(benchmark::State& state) {
    const std::string& base = storedBase();
    std::string warning;
    const SeenFiles files = loadSeenFiles(base, &warning);
    for (auto _ : state) {
        std::string error;
        benchmark::DoNotOptimize(saveSeenFiles(files, &error));
    }
}

// The peer: the store's bytes read, nothing made of them.
void BM_ReadStoreBytes(benchmark::State& state) {
    const std::string path = seenFilesPath(storedBase());
    const size_t size = std::filesystem::file_size(path);
    for (auto _ : state) {
        std::string bytes(size, '\0');
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        size_t done = 0;
        // A read may bring fewer bytes than asked, so the loop goes on from done. got starts at 1
        // to let the first read happen; 0 or -1 ends the loop, and the max keeps a -1 from being
        // added as a huge size_t.
        for (ssize_t got = 1; got > 0 && done < size; done += size_t(std::max<ssize_t>(got, 0))) {
            got = read(fd, bytes.data() + done, size - done);
        }
        close(fd);
        benchmark::DoNotOptimize(bytes.data());
    }
    state.counters["bytes"] = double(std::filesystem::file_size(path));
}

} // namespace

BENCHMARK(BM_LoadSeenFiles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveSeenFiles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadStoreBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CarriesAcrossEdit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CarriesForSave)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TranspileFile)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
