// vantle-check over a memorybase of 10,000 generated files of 20 KiB: one thread
// against several (speed-up and its share of the thread count), and its
// throughput against cat reading the same files. Ratios use the fastest run of
// each, measured in the same process; "load" is the 1-minute load average when
// the benchmark began, since other work on the machine takes cores away.

#include <benchmark/benchmark.h>
#include <fmt/core.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

#include "questionCorpus.h"

namespace fs = std::filesystem;

namespace {

constexpr size_t fileCount = 10000;
constexpr size_t fileBytes = 20 * 1024;
constexpr size_t folderCount = 100;

// Written once into a temporary directory, removed at exit.
struct Memorybase {
    fs::path root;
    std::vector<std::string> files;
    size_t bytes = 0;

    Memorybase() {
        std::string pattern = (fs::temp_directory_path() / "vantle-check-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            std::perror("mkdtemp");
            std::exit(1);
        }
        root = pattern;
        files.reserve(fileCount);
        for (size_t k = 0; k < fileCount; ++k) {
            fs::path folder = root / fmt::format("{:02}", k % folderCount);
            fs::create_directories(folder);
            std::string path = (folder / fmt::format("{:05}.krel", k)).string();
            std::string krel = generateQuestionCorpus(fileBytes, k + 1).krel;
            FILE* file = std::fopen(path.c_str(), "wb");
            if (file == nullptr || std::fwrite(krel.data(), 1, krel.size(), file) != krel.size() ||
                std::fclose(file) != 0) {
                std::perror(path.c_str());
                std::exit(1);
            }
            bytes += krel.size();
            files.push_back(std::move(path));
        }
    }
    ~Memorybase() {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
};

const Memorybase& memorybase() {
    static const Memorybase written;
    return written;
}

// Runs `argv` (searched in PATH) with both output streams thrown away; its exit status.
int run(const std::vector<std::string>& argv) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> args;
    for (const std::string& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    pid_t pid = -1;
    int status = -1;
    if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) == 0) {
        waitpid(pid, &status, 0);
    }
    posix_spawn_file_actions_destroy(&actions);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

using Clock = std::chrono::steady_clock;

// Seconds of one run of `argv`, or a negative number when it failed.
double timed(const std::vector<std::string>& argv) {
    auto begin = Clock::now();
    int status = run(argv);
    double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
    return status == 0 ? seconds : -1;
}

std::vector<std::string> catCommand() {
    std::vector<std::string> argv{"cat"};
    argv.insert(argv.end(), memorybase().files.begin(), memorybase().files.end());
    return argv;
}

std::vector<std::string> checkCommand(int64_t threads) {
    return {VANTLE_CHECK, "-q", "-j", std::to_string(threads), memorybase().root.string()};
}

// The fastest run seen of each command, by name.
std::map<std::string, double>& fastest() {
    static std::map<std::string, double> seconds;
    return seconds;
}

// The fastest run of `name`; measured here when its own benchmark did not run.
double fastestOf(const std::string& name, const std::vector<std::string>& argv) {
    auto found = fastest().find(name);
    if (found != fastest().end()) {
        return found->second;
    }
    double best = 1e9;
    for (int k = 0; k < 3; ++k) {
        best = std::min(best, timed(argv));
    }
    return fastest()[name] = best;
}

// Times `argv` in the loop of `state`; the fastest run, or negative on failure.
double timeLoop(benchmark::State& state, const std::string& name,
                const std::vector<std::string>& argv) {
    double loadAverage = 0;
    getloadavg(&loadAverage, 1);
    double best = 1e9;
    for (auto _ : state) {
        double seconds = timed(argv);
        if (seconds < 0) {
            state.SkipWithError(fmt::format("{} failed", argv[0]).c_str());
            return -1;
        }
        best = std::min(best, seconds);
    }
    fastest()[name] = best;
    state.SetBytesProcessed(int64_t(state.iterations() * memorybase().bytes));
    state.counters["load"] = loadAverage;
    return best;
}

void BM_Cat(benchmark::State& state) {
    timeLoop(state, "cat", catCommand());
}

void BM_Check(benchmark::State& state) {
    int64_t threads = state.range(0);
    double best = timeLoop(state, fmt::format("check{}", threads), checkCommand(threads));
    if (best < 0) {
        return;
    }
    double speedUp = fastestOf("check1", checkCommand(1)) / best;
    state.counters["speedUp"] = speedUp;
    state.counters["perThread"] = speedUp / double(threads);
    state.counters["ofCatSpeed"] = fastestOf("cat", catCommand()) / best;
}

void threadCounts(benchmark::internal::Benchmark* benchmark) {
    int64_t cores = std::max<int64_t>(std::thread::hardware_concurrency(), 1);
    for (int64_t threads : {int64_t(1), int64_t(2), int64_t(4), int64_t(8)}) {
        if (threads < cores) {
            benchmark->Arg(threads);
        }
    }
    benchmark->Arg(cores);
}

} // namespace

BENCHMARK(BM_Cat)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(5.0);
BENCHMARK(BM_Check)
    ->Apply(threadCounts)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(5.0);

BENCHMARK_MAIN();
