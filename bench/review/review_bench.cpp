// The review history at scale: a memorybase of 10,000 files and 100,000
// questions with 1,000,000 records in three device logs.
//  - vantle-due against vantle-check on the same memorybase plus cat of the
//    logs (the goal: at most 1.5 times), and vantle-due's peak memory against
//    twice the logs plus the question files (the goal: at most 1);
//  - the replay (parsing the log bytes and applying them) against splitting
//    the same bytes into lines and fields with memchr (the goal: at most 3 times);
//  - one record appended, as the training window appends it;
//  - the replay of the same 400,000 records in one log and spread over 4,000
//    and 8,000 logs (the goal: at most 1.5 times the one log);
//  - the statistics' figures of a folder against those of the whole
//    memorybase, with a chain of 100,000 carries (the goal: at most 2 times);
//  - the memorybase's index: opening it against vantle-check plus the replay
//    (the goal: at most 1.2 times), an answer appended and applied with the
//    counts updated (the goal: at most 5 ms of CPU), one changed file of the
//    10,000 against loading that file alone (the goal: at most 2 times).
// Ratios use the fastest run of each, measured in the same process.

#include <benchmark/benchmark.h>
#include <fmt/core.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

#include "api.h"
#include "dates.h"
#include "fileCheck.h"
#include "key.h"
#include "logs.h"
#include "memorybaseIndex.h"
#include "recorder.h"
#include "replay.h"
#include "statistics.h"

namespace fs = std::filesystem;

namespace {

// 10,000 files of ten questions make the 100,000 questions, and 100 folders hold 100 files each.
constexpr size_t fileCount = 10000;
constexpr size_t questionsPerFile = 10;
constexpr size_t folderCount = 100;
constexpr size_t recordCount = 1000000;
constexpr size_t logCount = 3;
// The records of the corpus start on 2023-01-01 and span 1,095 days, up to 2025-12-31, so this
// moment lies after the last of them. Being fixed, it makes the results independent of the day of
// the run.
constexpr const char* now = "2026-01-01T00:00:00Z";

// Ten questions of every kind in turn, each text naming its number so that no
// two questions of the memorybase share a key.
std::string questionFile(size_t file) {
    std::string text = "03.04.2024 18\\:30\n";
    for (size_t q = 0; q < questionsPerFile; ++q) {
        // The question's number in the whole memorybase, which also chooses its kind. File 42
        // holds 420 to 429; file 0 starts with kind 0, and file 1, at number 10, with kind 2.
        const size_t i = file * questionsPerFile + q;
        switch (i % 4) {
        case 0:
            text += fmt::format("- What is the capital of country number {}? >\n"
                                "\t- The city of {}\n",
                                i, i);
            break;
        case 1:
            text += fmt::format("- [2.5] Which of these numbers are prime, question {}? >\n"
                                "\t+ 2\n\t+ 3\n\t- 4\n\t+ 5\n\t- 6\n",
                                i);
            break;
        case 2:
            text += fmt::format("- Put the planets in order, question {} >\n"
                                "\t-^ Mercury\n\t-^ Venus\n\t-^ Earth\n\t-^ Mars\n",
                                i);
            break;
        default:
            text += fmt::format("- Sort the animals, question {} >\n"
                                "\t- Mammals:\n\t\t- dog\n\t\t- cat\n\t- Birds:\n\t\t- crow\n",
                                i);
        }
    }
    return text;
}

// A small generator of its own, so the corpus is the same everywhere.
struct SplitMix {
    uint64_t state;
    uint64_t next() {
        // The state moves on by a fixed step and the lines below only mix a copy of it, so a seed
        // fixes the whole sequence. The sums and products wrap, which is well defined for
        // uint64_t.
        uint64_t z = (state += 0x9e3779b97f4a7c15);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9;
        z = (z ^ (z >> 27)) * 0x94d049bb133111eb;
        return z ^ (z >> 31);
    }
};

void writeFile(const fs::path& path, const std::string& text) {
    FILE* file = std::fopen(path.c_str(), "wb");
    // fclose is checked too, since buffered bytes may reach the disk only then and fail there. Any
    // failure ends the process, as figures from a partly written corpus would mean nothing.
    if (file == nullptr || std::fwrite(text.data(), 1, text.size(), file) != text.size() ||
        std::fclose(file) != 0) {
        std::perror(path.c_str());
        std::exit(1);
    }
}

// Written once into a temporary folder, removed at exit.
struct Corpus {
    fs::path root;
    std::vector<std::string> logPaths;
    std::vector<std::string> logBytes;
    size_t logSize = 0;
    size_t questionSize = 0;

    Corpus() {
        std::string pattern = (fs::temp_directory_path() / "vantle-due-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            std::perror("mkdtemp");
            std::exit(1);
        }
        root = pattern;
        // keys and paths run in step: the question at place i of keys lies in the file at i /
        // questionsPerFile of paths. This holds as long as each file yields exactly ten questions,
        // in file order.
        std::vector<uint64_t> keys;
        std::vector<std::string> paths;
        for (size_t k = 0; k < fileCount; ++k) {
            // File 4217 becomes "17/04217.krel": the remainder by 100 names the folder, so
            // consecutive files land in different folders.
            const std::string relative = fmt::format("{:02}/{:05}.krel", k % folderCount, k);
            fs::create_directories((root / relative).parent_path());
            const std::string text = questionFile(k);
            writeFile(root / relative, text);
            questionSize += text.size();
            Result<ParseInfo> parsed = transpileSilently(text);
            for (const Question* question : parsed.value.questions) {
                keys.push_back(questionKey(*question));
            }
            // The questions are held by raw pointers and are freed here, once their keys are
            // taken; the next file's parse brings its own.
            deleteQuestions(parsed.value);
            paths.push_back(relative);
        }
        // Three years of answers, one device after another in turns of a few
        // records, each log in time order as appending writes it.
        fs::create_directories(root / reviewsFolderPath);
        // Each log starts with the header line, and the records are appended after it.
        logBytes.assign(logCount, std::string(logHeaderLine));
        SplitMix random{42};
        const int64_t start = parseLogTime("2023-01-01T00:00:00.000Z").value();
        // The first factor is made 64 bits wide because the product, 94,608,000,000 ms, does not
        // fit in 32.
        const int64_t span = int64_t(3) * 365 * 86400000;
        char line[256];
        for (size_t r = 0; r < recordCount; ++r) {
            // The records are 94,608 ms apart, about a minute and a half. Time rises with r, so
            // each log comes out in time order whichever records it gets.
            const int64_t time = start + int64_t(r) * (span / int64_t(recordCount));
            const size_t question = random.next() % keys.size();
            const uint64_t roll = random.next() % 100;
            // Of 100 rolls, 15 give grade 1, 10 give grade 2, 65 give grade 3 and 10 give grade 4:
            // a roll of 24 is a 2 and a roll of 25 a 3.
            const int grade = roll < 15 ? 1 : roll < 25 ? 2 : roll < 90 ? 3 : 4;
            // One char longer than the time and zeroed, so that the text is terminated for the %s
            // below.
            char timeText[logTimeLength + 1] = {};
            writeLogTime(time, timeText);
            // Time, key as 16 hex digits, grade, a number from 500 to 20499 and the file's path,
            // parted by tabs. snprintf returns the length without the terminator, which is just
            // what is appended; a line is far shorter than the 256 chars of the buffer.
            const int n = std::snprintf(line, sizeof line, "%s\t%016llx\t%d\t%u\t%s\n", timeText,
                                        static_cast<unsigned long long>(keys[question]), grade,
                                        unsigned(500 + random.next() % 20000),
                                        paths[question / questionsPerFile].c_str());
            // Seven records in a row go to one log, then the next takes over: 0 to 6 to the first,
            // 7 to 13 to the second, 14 to 20 to the third, and 21 to the first again.
            logBytes[(r / 7) % logCount].append(line, size_t(n));
        }
        for (size_t f = 0; f < logCount; ++f) {
            const std::string path =
                (root / reviewsFolderPath / fmt::format("{:016x}.tsv", f + 1)).string();
            writeFile(path, logBytes[f]);
            logPaths.push_back(path);
            logSize += logBytes[f].size();
        }
    }
    ~Corpus() {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
};

const Corpus& corpus() {
    // Written at the first call and removed when the process ends. The benchmarks share it, so one
    // that adds something under its root has to take it away again.
    static const Corpus written;
    return written;
}

struct Ran {
    double seconds = -1; // negative when it failed
    long peakKib = 0;
};

// Runs `argv` with both output streams thrown away.
Ran run(const std::vector<std::string>& argv) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> args;
    for (const std::string& arg : argv) {
        // posix_spawnp wants char pointers but does not write through them. They point into the
        // strings of argv, which outlive the call.
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    const auto begin = std::chrono::steady_clock::now();
    pid_t pid = -1;
    // Stays -1 when the spawn fails, which does not count as a normal exit below, so the returned
    // seconds remain negative.
    int status = -1;
    rusage usage{};
    if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) == 0) {
        // wait4 hands back the usage of this one child, so the peak is its own and not the largest
        // of all children so far, as RUSAGE_CHILDREN would give.
        wait4(pid, &status, 0, &usage);
    }
    posix_spawn_file_actions_destroy(&actions);
    Ran ran;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        // The clock spans the start of the process, its work and the wait for its end, so a
        // command's start-up cost is part of its figure.
        ran.seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        ran.peakKib = usage.ru_maxrss;
    }
    return ran;
}

std::vector<std::string> dueCommand() {
    // The moment is passed in, so the command judges what is due at the same time as the replays
    // in this process do.
    return {VANTLE_DUE, "--now", now, corpus().root.string()};
}
std::vector<std::string> checkCommand() {
    return {VANTLE_CHECK, "-q", corpus().root.string()};
}
std::vector<std::string> catCommand() {
    std::vector<std::string> argv{"cat"};
    argv.insert(argv.end(), corpus().logPaths.begin(), corpus().logPaths.end());
    return argv;
}

// The fastest run seen of each thing measured, by name.
std::map<std::string, double>& fastest() {
    static std::map<std::string, double> seconds;
    return seconds;
}

double fastestOf(const std::string& name, const std::vector<std::string>& argv) {
    // A figure left by the command's own benchmark is used again. Without one, as when a filter
    // left that benchmark out, the command is run three times here, so the ratios can still be
    // worked out.
    if (auto found = fastest().find(name); found != fastest().end()) {
        return found->second;
    }
    double best = 1e9;
    for (int k = 0; k < 3; ++k) {
        best = std::min(best, run(argv).seconds);
    }
    return fastest()[name] = best;
}

double timeCommand(benchmark::State& state, const std::string& name,
                   const std::vector<std::string>& argv, long* peakKib = nullptr) {
    double loadAverage = 0;
    // Read before the first run, so the counter shows how busy the machine was before this
    // benchmark added its own load.
    getloadavg(&loadAverage, 1);
    double best = 1e9;
    for (auto _ : state) {
        const Ran ran = run(argv);
        if (ran.seconds < 0) {
            state.SkipWithError(fmt::format("{} failed", argv[0]).c_str());
            // Leaves before fastest() is written, so a failed command adds no figure; the caller
            // can tell by the negative result.
            return -1;
        }
        best = std::min(best, ran.seconds);
        // Keeps the largest peak over the runs, while the time keeps the smallest. The caller has
        // to set the value to 0 first.
        if (peakKib != nullptr) {
            *peakKib = std::max(*peakKib, ran.peakKib);
        }
    }
    state.counters["load"] = loadAverage;
    return fastest()[name] = best;
}

void BM_CatLogs(benchmark::State& state) {
    timeCommand(state, "cat", catCommand());
}

void BM_CheckMemorybase(benchmark::State& state) {
    timeCommand(state, "check", checkCommand());
}

void BM_DueMemorybase(benchmark::State& state) {
    long peakKib = 0;
    const double best = timeCommand(state, "due", dueCommand(), &peakKib);
    if (best < 0) {
        return;
    }
    // Both peers have normally been timed by their own benchmarks, which are registered earlier;
    // fastestOf then returns those figures without running anything.
    const double peer = fastestOf("check", checkCommand()) + fastestOf("cat", catCommand());
    state.counters["ofCheckPlusCat"] = best / peer;
    state.counters["peakMiB"] = double(peakKib) / 1024;
    // The peak is in KiB and the sizes are in bytes, hence the factor 1024. A result of 1 means
    // that the whole budget is used.
    state.counters["peakOfBudget"] =
        double(peakKib) * 1024 / double(2 * corpus().logSize + corpus().questionSize);
}

// Parsing the bytes of the three logs and replaying them, in this process.
void BM_Replay(benchmark::State& state) {
    const int64_t at = parseSecondsTime(now).value();
    double best = 1e9;
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        // Made anew in each run, so the memory for the records is allocated within the measured
        // time, as it is for a program that reads its logs once.
        Logs logs;
        for (size_t f = 0; f < logCount; ++f) {
            logs.files.push_back({fmt::format("{:016x}.tsv", f + 1), {}, 0, {}});
            parseLog(corpus().logBytes[f], logs.files.back());
        }
        History history = replay(logs, at);
        benchmark::DoNotOptimize(history.states.size());
        best = std::min(
            best, std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count());
    }
    // Kept for BM_SplitLines and BM_IndexOpen, which set their own times against it and so have to
    // run later.
    fastest()["replay"] = best;
    state.SetBytesProcessed(int64_t(state.iterations() * corpus().logSize));
}

// The two halves of the replay apart: parsing the bytes, applying the records.
void BM_ParseOnly(benchmark::State& state) {
    for (auto _ : state) {
        Logs logs;
        for (size_t f = 0; f < logCount; ++f) {
            logs.files.push_back({fmt::format("{:016x}.tsv", f + 1), {}, 0, {}});
            parseLog(corpus().logBytes[f], logs.files.back());
        }
        benchmark::DoNotOptimize(logs.files.back().records.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations() * corpus().logSize));
}

void BM_ApplyOnly(benchmark::State& state) {
    const int64_t at = parseSecondsTime(now).value();
    // Parsed once outside the loop; each iteration replays the same records, so the parsing is not
    // in the time.
    Logs logs;
    for (size_t f = 0; f < logCount; ++f) {
        logs.files.push_back({fmt::format("{:016x}.tsv", f + 1), {}, 0, {}});
        parseLog(corpus().logBytes[f], logs.files.back());
    }
    for (auto _ : state) {
        History history = replay(logs, at);
        benchmark::DoNotOptimize(history.states.size());
    }
    state.counters["records"] = double(recordCount);
}

// The floor: every line and field of the same bytes found with memchr.
size_t splitFields(const std::string& bytes) {
    size_t fields = 0;
    const char* p = bytes.data();
    const char* const end = p + bytes.size();
    while (p < end) {
        const char* newline = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
        // A last line without a newline ends with the bytes.
        const char* lineEnd = newline != nullptr ? newline : end;
        for (const char* field = p; field < lineEnd;) {
            const char* tab =
                static_cast<const char*>(std::memchr(field, '\t', size_t(lineEnd - field)));
            benchmark::DoNotOptimize(field);
            ++fields;
            // After the last field this is lineEnd, which ends the inner loop. "a\tb" counts as
            // two fields, an empty line as none, and an empty field after a closing tab is not
            // counted.
            field = tab != nullptr ? tab + 1 : lineEnd;
        }
        p = lineEnd + 1;
    }
    return fields;
}

void BM_SplitLines(benchmark::State& state) {
    double best = 1e9;
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        size_t fields = 0;
        for (const std::string& bytes : corpus().logBytes) {
            fields += splitFields(bytes);
        }
        benchmark::DoNotOptimize(fields);
        best = std::min(
            best, std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count());
    }
    fastest()["split"] = best;
    state.SetBytesProcessed(int64_t(state.iterations() * corpus().logSize));
    // Without an earlier BM_Replay in the same process there is nothing to compare with, and the
    // counter is left out.
    if (auto replayed = fastest().find("replay"); replayed != fastest().end()) {
        state.counters["replayOfSplit"] = replayed->second / best;
    }
}

// One answer recorded, as the training window records it (no sync).
void BM_RecordOne(benchmark::State& state) {
    // A memorybase of its own inside the corpus's folder. It is removed at the end so that
    // BM_IndexOpen, which reads the whole corpus later, does not meet it.
    const fs::path mb = corpus().root / "record";
    fs::create_directories(mb);
    Recorder recorder;
    // open and record both return a message, which is empty when all went well.
    if (!recorder.open(mb.string(), "00000000000000ff").empty()) {
        state.SkipWithError("cannot open the memorybase");
        return;
    }
    int64_t time = parseSecondsTime(now).value();
    for (auto _ : state) {
        const std::string failed =
            recorder.record(0x8da7399aaa1561e5, 3, 1500, "00/00000.krel", time++);
        if (!failed.empty()) {
            state.SkipWithError(failed.c_str());
            return;
        }
    }
    // Called after the loop, so its cost is not in the time of an answer.
    recorder.sync();
    fs::remove_all(mb);
}

// The same records, one device's turns after another's, in `logCount` logs.
Logs spreadRecords(size_t logCount) {
    constexpr size_t records = 400000;
    constexpr size_t keys = 100000;
    // The seed does not depend on logCount, so each spread holds the same records and only their
    // division among the logs differs.
    SplitMix random{7};
    const int64_t start = parseLogTime("2023-01-01T00:00:00.000Z").value();
    Logs logs;
    logs.files.resize(logCount);
    for (size_t f = 0; f < logCount; ++f) {
        logs.files[f].name = fmt::format("{:016x}.tsv", f + 1);
        // The one extra place covers the remainder when the records do not divide evenly.
        logs.files[f].records.reserve(records / logCount + 1);
    }
    for (size_t r = 0; r < records; ++r) {
        const uint64_t key = 0x1000 + random.next() % keys;
        const uint8_t grade = uint8_t(1 + random.next() % 4);
        // Dealt out in turn: with 4,000 logs each gets 100 records, with 8,000 each gets 50. Times
        // rise by a minute from record to record, so every log is in time order, but neighbours in
        // time lie in different logs and a replay has to bring them together.
        logs.files[r % logCount].records.push_back(
            {start + int64_t(r) * 60000, key, 0, 1000, grade});
    }
    return logs;
}

// The processor time of the whole process, every thread's: a figure that a
// busy machine disturbs less than the time on the clock.
double processSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void BM_ReplaySpread(benchmark::State& state) {
    const size_t logCount = size_t(state.range(0));
    const Logs logs = spreadRecords(logCount);
    const int64_t at = parseSecondsTime(now).value();
    double best = 1e9;
    double bestProcess = 1e9;
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        const double processBegin = processSeconds();
        History history = replay(logs, at);
        benchmark::DoNotOptimize(history.states.size());
        best = std::min(
            best, std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count());
        bestProcess = std::min(bestProcess, processSeconds() - processBegin);
    }
    // The name carries the number of logs, so the run with one log leaves "spread1" for the others
    // to be compared with. Both figures are stored together, so finding "spread1" means that
    // "spreadProcess1" is there too.
    fastest()[fmt::format("spread{}", logCount)] = best;
    fastest()[fmt::format("spreadProcess{}", logCount)] = bestProcess;
    if (logCount > 1 && fastest().contains("spread1")) {
        state.counters["ofOneLog"] = best / fastest()["spread1"];
        state.counters["processOfOneLog"] = bestProcess / fastest()["spreadProcess1"];
    }
}

// A question edited 100,000 times, each edit carrying its history on, in a
// folder of its own beside another.
struct CarryChain {
    fs::path root;
    CarryChain() {
        std::string pattern = (fs::temp_directory_path() / "vantle-chain-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            std::perror("mkdtemp");
            std::exit(1);
        }
        root = pattern;
        const std::string question = "- The last of the edits? >\n\t- This one\n";
        fs::create_directories(root / "edited");
        fs::create_directories(root / "other");
        writeFile(root / "edited" / "q.krel", question);
        writeFile(root / "other" / "o.krel", "- Another question? >\n\t- Yes\n");
        Result<ParseInfo> parsed = transpileSilently(question);
        // The key of the question as the file holds it. The chain has to end in this key for its
        // history to reach a question that exists.
        const uint64_t last = questionKey(*parsed.value.questions.at(0));
        deleteQuestions(parsed.value);
        constexpr size_t edits = 100000;
        std::string log = logHeaderLine;
        int64_t time = parseLogTime("2023-01-01T00:00:00.000Z").value();
        char timeText[logTimeLength + 1] = {};
        // Keys 0 to 99,999 of the chain are made up, counting from 0x5000, and stand for texts no
        // longer in the file; number 100,000 is the real one.
        const auto keyAt = [&](size_t k) { return k == edits ? last : 0x5000 + k; };
        // Each edit adds two lines: an answer to the key of that moment and, a second later, a
        // carry naming the new key first and the old one after it. For k = 0 the answer is to
        // 0x5000 and the carry goes from 0x5000 to 0x5001.
        for (size_t k = 0; k < edits; ++k) {
            writeLogTime(time, timeText);
            log += fmt::format("{}\t{:016x}\t3\t1000\tedited/q.krel\n", timeText, keyAt(k));
            writeLogTime(time + 1000, timeText);
            log += fmt::format("{}\t{:016x}\tcarry\t{:016x}\tedited/q.krel\n", timeText,
                               keyAt(k + 1), keyAt(k));
            // Ten minutes for each edit, well over the second between its two lines, keep the log
            // in time order. The 100,000 edits take about 694 days and so end before the moment in
            // now.
            time += 600000;
        }
        fs::create_directories(root / reviewsFolderPath);
        writeFile(root / reviewsFolderPath / "00000000000000aa.tsv", log);
    }
    ~CarryChain() {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
};

const CarryChain& carryChain() {
    static const CarryChain written;
    return written;
}

void figures(benchmark::State& state, const std::string& name, const std::string& folder) {
    const int64_t at = parseSecondsTime(now).value();
    double best = 1e9;
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        // An empty folder asks for the whole memorybase. The root is handed over as a path in each
        // run, so no parsed logs are passed on from one run to the next.
        const Statistics figures = readStatistics(carryChain().root.string(), folder, at);
        benchmark::DoNotOptimize(figures.reviews);
        best = std::min(
            best, std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count());
    }
    fastest()[name] = best;
}

void BM_FiguresWhole(benchmark::State& state) {
    figures(state, "figuresWhole", "");
}

void BM_FiguresFolder(benchmark::State& state) {
    figures(state, "figuresFolder", (carryChain().root / "edited").string());
    // BM_FiguresWhole is registered first; if it was filtered out, the ratio is left out.
    if (auto whole = fastest().find("figuresWhole"); whole != fastest().end()) {
        state.counters["ofWhole"] = fastest()["figuresFolder"] / whole->second;
    }
}

double cpuSeconds() {
    // Processor time of all threads of the process, without the time spent waiting, read in
    // nanoseconds because a single answer is too short for a coarse clock.
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Opening: every question file read and checked once, the logs replayed.
void BM_IndexOpen(benchmark::State& state) {
    const int64_t at = parseSecondsTime(now).value();
    double best = 1e9;
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        // A new index in each iteration, so nothing loaded earlier is used again. best is taken
        // before the index is destroyed at the end of the iteration, so tearing it down is not
        // counted.
        MemorybaseIndex index(corpus().root.string());
        index.load(at);
        benchmark::DoNotOptimize(index.total().due);
        best = std::min(
            best, std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count());
    }
    if (const auto replayed = fastest().find("replay"); replayed != fastest().end()) {
        state.counters["ofCheckPlusReplay"] =
            best / (fastestOf("check", checkCommand()) + replayed->second);
    }
}

// A copy of the corpus's question files' folder with a log of its own, for
// the benchmarks that change it.
struct IndexedCopy {
    // Declared first because the initialisers of log and index use it, and members are initialised
    // in the order of their declaration.
    fs::path root = corpus().root / "indexed";
    std::string log = (root / reviewsFolderPath / "00000000000000fe.tsv").string();
    MemorybaseIndex index{root.string()};
    IndexedCopy() {
        // Clears anything left under this name, so that the copies below start from an empty
        // folder.
        fs::remove_all(root);
        fs::create_directories(root / reviewsFolderPath);
        for (size_t k = 0; k < folderCount; ++k) {
            const std::string folder = fmt::format("{:02}", k);
            fs::copy(corpus().root / folder, root / folder, fs::copy_options::recursive);
        }
        // The corpus's three logs come along, so the index has the full million records behind it
        // when an answer is added.
        for (const std::string& path : corpus().logPaths) {
            fs::copy(path, root / reviewsFolderPath / fs::path(path).filename());
        }
        // Holds just the header at first. Its name is the id that BM_IndexAnswer opens its
        // recorder with, so the answers go to a log the index already knows.
        writeFile(log, logHeaderLine);
        // Has to come last: the index is constructed before the folders exist, and it should load
        // the finished copy.
        index.load(parseSecondsTime(now).value());
    }
    ~IndexedCopy() { fs::remove_all(root); }
};

// An answer appended to this machine's log, applied, and the changed counts taken.
void BM_IndexAnswer(benchmark::State& state) {
    IndexedCopy copy;
    Recorder recorder;
    if (!recorder.open(copy.root.string(), "00000000000000fe").empty()) {
        state.SkipWithError("cannot open the memorybase");
        return;
    }
    const std::string name = "00000000000000fe.tsv";
    // An hour before the moment the index was loaded at. At one millisecond an answer, 3,600,000
    // of them fit before that moment is reached.
    int64_t time = parseSecondsTime(now).value() - 3600000;
    double cpu = 0;
    for (auto _ : state) {
        const double begin = cpuSeconds();
        recorder.record(0x8da7399aaa1561e5, 3, 1500, "00/00000.krel", time++);
        // The order matters: the answer is recorded first, then the index is told which log
        // changed, and then the changed counts are taken. Taking them each time also keeps them
        // from piling up over the iterations.
        copy.index.updateLog(name);
        benchmark::DoNotOptimize(copy.index.takeChanges());
        cpu += cpuSeconds() - begin;
    }
    // A mean over all iterations, in milliseconds, where most of the other figures here are the
    // fastest run.
    state.counters["cpuMs"] = cpu / double(state.iterations()) * 1000;
    state.counters["replays"] = double(copy.index.replays());
}

// One file of the 10,000 changed, against loading that file alone.
void BM_IndexChangedFile(benchmark::State& state) {
    IndexedCopy copy;
    const std::string relative = "42/00042.krel";
    const std::string path = (copy.root / relative).string();
    const std::string text = questionFile(42);
    double alone = 1e9;
    double changed = 1e9;
    int edit = 0;
    for (auto _ : state) {
        // The edit's number makes the contents differ each time, so every update meets a real
        // change. The text is the original ten questions plus one, so the file does not grow.
        // Writing it lies outside both measured spans, though the benchmark's own time includes
        // it.
        writeFile(path, text + fmt::format("- An edit, number {} >\n\t- yes\n", edit++));
        auto begin = std::chrono::steady_clock::now();
        // Loaded by itself right after the write and before the index sees it, so both
        // measurements read the same contents.
        CheckedFile loaded = checkAndLoadQuestionFile(path);
        benchmark::DoNotOptimize(loaded.questions.size());
        alone = std::min(
            alone, std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count());
        begin = std::chrono::steady_clock::now();
        copy.index.updateFile(relative);
        benchmark::DoNotOptimize(copy.index.takeChanges());
        changed = std::min(
            changed,
            std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count());
    }
    state.counters["aloneUs"] = alone * 1e6;
    state.counters["changedUs"] = changed * 1e6;
    // The fastest update against the fastest load, which need not come from the same iteration.
    state.counters["ofLoadingAlone"] = changed / alone;
}

} // namespace

// The order of registration is the order of the runs, and the ratios rely on it: cat and check
// before due, the replay before the split and the index, one log before many, the whole before the
// folder. Real time is used because the work of a spawned command does not show in this process's
// processor time.
BENCHMARK(BM_CatLogs)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_CheckMemorybase)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_DueMemorybase)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_Replay)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_ParseOnly)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ApplyOnly)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SplitLines)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_RecordOne)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReplaySpread)
    ->Arg(1)
    ->Arg(4000)
    ->Arg(8000)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FiguresWhole)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FiguresFolder)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IndexOpen)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_IndexAnswer)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IndexChangedFile)->UseRealTime()->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
