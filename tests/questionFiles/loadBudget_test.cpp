#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <random>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "loadBudget.h"

namespace fs = std::filesystem;

namespace {

struct AdmissionCase {
    const char* name;
    size_t files;
    uint64_t inProgress;
    uint64_t cost;
    uint64_t budget;
    bool admitted;
};

void PrintTo(const AdmissionCase& c, std::ostream* os) {
    *os << c.name;
}

const AdmissionCase admissionCases[] = {
    {"FirstFile", 0, 0, 10, 100, true},
    {"FitsBeside", 2, 40, 50, 100, true},
    {"FillsTheBudgetExactly", 2, 40, 60, 100, true},
    {"OneByteOver", 2, 40, 61, 100, false},
    {"LargerThanTheBudgetAlone", 0, 0, 500, 100, true},
    {"LargerThanTheBudgetBesideAnother", 1, 1, 500, 100, false},
    {"LargerThanTheBudgetBesideAnEmptyFile", 1, 0, 500, 100, false},
    {"NothingBesideOneLargerThanTheBudget", 1, 500, 1, 100, false},
    {"EmptyFileBesideOneLargerThanTheBudget", 1, 500, 0, 100, false},
    {"EmptyFileBesideOthers", 3, 100, 0, 100, true},
    {"NoWrapAround", 1, 100, UINT64_MAX, 100, false},
    {"UnboundedBudget", 5, UINT64_MAX - 10, 10, UINT64_MAX, true},
};

class Admission : public testing::TestWithParam<AdmissionCase> {};

TEST_P(Admission, StartsAFileOnlyWhileTheFilesInProgressFit) {
    const AdmissionCase& c = GetParam();
    EXPECT_EQ(admits(c.files, c.inProgress, c.cost, c.budget), c.admitted);
}

INSTANTIATE_TEST_SUITE_P(LoadBudget, Admission, testing::ValuesIn(admissionCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Many threads taking shares of every size never hold more than the budget at
// once, but for one share larger than the budget, held alone.
TEST(LoadBudget, NeverHoldsMoreThanTheBudgetAtOnce) {
    constexpr uint64_t budget = 1000;
    LoadBudget shares(budget);
    std::atomic<uint64_t> held{0};
    std::atomic<int> holders{0};
    std::atomic<bool> exceeded{false};
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            std::mt19937 random(t);
            for (int k = 0; k < 300; ++k) {
                // Now and then one larger than the whole budget, or an empty one.
                const uint64_t cost = k % 50 == 7 ? 1500 : k % 10 == 3 ? 0 : random() % 400;
                LoadBudget::Share share(shares, cost);
                const uint64_t now = held.fetch_add(cost) + cost;
                const int together = holders.fetch_add(1) + 1;
                if (now > budget && together > 1) {
                    exceeded = true;
                }
                std::this_thread::yield();
                held.fetch_sub(cost);
                holders.fetch_sub(1);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_FALSE(exceeded);
    EXPECT_EQ(shares.inProgress(), 0u);
}

// A share that does not fit waits until the one in its way is given back.
TEST(LoadBudget, AFileLargerThanTheBudgetRunsAlone) {
    LoadBudget shares(100);
    std::atomic<bool> started{false};
    std::thread second;
    {
        LoadBudget::Share large(shares, 150);
        second = std::thread([&] {
            LoadBudget::Share small(shares, 10);
            started = true;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_FALSE(started);
        EXPECT_EQ(shares.inProgress(), 150u);
    }
    second.join();
    EXPECT_TRUE(started);
    EXPECT_EQ(shares.inProgress(), 0u);
}

// Shares are let in in the order they ask: one that fits already waits
// behind an earlier one that does not, so that no large file waits for ever
// while smaller ones overtake it.
TEST(LoadBudget, NoShareOvertakesOneThatWaits) {
    struct OrderCase {
        const char* name;
        uint64_t held;                 // taken first, until the end
        std::vector<uint64_t> asks;    // then these, one after another
        std::vector<bool> letInBefore; // which of them start while `held` is taken
    };
    const OrderCase cases[] = {
        {"a small one behind a waiting one", 60, {50, 10}, {false, false}},
        {"those that fit go first", 30, {50, 60, 10}, {true, false, false}},
        {"behind one larger than the budget", 10, {150, 5, 5}, {false, false, false}},
    };
    for (const OrderCase& c : cases) {
        LoadBudget shares(100);
        std::optional<LoadBudget::Share> first(std::in_place, shares, c.held);
        std::atomic<bool> done{false};
        std::vector<std::atomic<bool>> started(c.asks.size());
        std::vector<std::thread> threads;
        for (size_t k = 0; k < c.asks.size(); ++k) {
            threads.emplace_back([&, k] {
                LoadBudget::Share share(shares, c.asks[k]);
                started[k] = true;
                while (!done) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
            });
            // Each asks before the next does.
            for (int waited = 0; waited < 100 && !started[k]; ++waited) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        for (size_t k = 0; k < c.asks.size(); ++k) {
            EXPECT_EQ(started[k], c.letInBefore[k]) << c.name << ": share " << k;
        }
        done = true;
        first.reset();
        for (std::thread& thread : threads) {
            thread.join();
        }
        EXPECT_EQ(shares.inProgress(), 0u) << c.name;
    }
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool sanitized = true;
#elif defined(__has_feature)
constexpr bool sanitized = __has_feature(address_sanitizer);
#else
constexpr bool sanitized = false;
#endif

size_t residentBytes() {
    std::ifstream statm("/proc/self/statm");
    size_t pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * size_t(sysconf(_SC_PAGESIZE));
}

// A check frees its many small blocks into its thread's arena; a large one's
// share hands them back to the system before it is given back, or the files
// let in after it take memory beside what the arena keeps.
TEST(LoadBudget, ALargeShareHandsFreedBlocksBack) {
    if (sanitized) {
        GTEST_SKIP() << "the sanitizers' allocator keeps freed memory in quarantine";
    }
    constexpr size_t blocks = 100000;
    constexpr size_t blockBytes = 1024;
    LoadBudget shares(UINT64_MAX);
    size_t freed = 0, trimmed = 0;
    std::thread checking([&] {
        std::vector<std::unique_ptr<char[]>> kept(blocks);
        for (auto& block : kept) {
            block = std::make_unique<char[]>(blockBytes);
            block[0] = 1;
        }
        // The last block holds the arena's top, so freeing the others alone
        // returns nothing.
        std::unique_ptr<char[]> last = std::move(kept.back());
        std::optional<LoadBudget::Share> share;
        share.emplace(shares, uint64_t(blocks) * blockBytes);
        kept.clear();
        kept.shrink_to_fit();
        freed = residentBytes();
        share.reset();
        trimmed = residentBytes();
    });
    checking.join();
    EXPECT_GT(freed, trimmed + blocks * blockBytes / 2);
}

struct CostCase {
    const char* name;
    const char* path; // made by makeEntries
    uint64_t cost;
};

void PrintTo(const CostCase& c, std::ostream* os) {
    *os << c.name;
}

const CostCase costCases[] = {
    {"RegularFile", "a.krel", 1000 * checkMemoryFactor},
    {"EmptyFile", "empty.krel", 0},
    {"AtTheLimit", "limit.krel", (uint64_t(64) << 20) * checkMemoryFactor},
    // Refused unread: they take no memory.
    {"OverTheLimit", "huge.krel", 0},
    {"Fifo", "fifo.krel", 0},
    {"Directory", "folder.krel", 0},
    {"Missing", "missing.krel", 0},
};

class CheckCost : public testing::TestWithParam<CostCase> {};

TEST_P(CheckCost, IsTheSizeTimesTheFactorForWhatIsRead) {
    const CostCase& c = GetParam();
    std::string pattern = (fs::temp_directory_path() / "vantle-budget-test-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const fs::path dir = pattern;
    std::ofstream(dir / "a.krel") << std::string(1000, 'x');
    std::ofstream(dir / "empty.krel");
    std::ofstream(dir / "limit.krel");
    fs::resize_file(dir / "limit.krel", uintmax_t(64) << 20); // sparse
    std::ofstream(dir / "huge.krel");
    fs::resize_file(dir / "huge.krel", (uintmax_t(64) << 20) + 1);
    ASSERT_EQ(mkfifo((dir / "fifo.krel").c_str(), 0600), 0);
    fs::create_directory(dir / "folder.krel");

    EXPECT_EQ(checkCost((dir / c.path).string()), c.cost);
    fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(LoadBudget, CheckCost, testing::ValuesIn(costCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LoadBudget, DefaultsToAQuarterOfPhysicalMemory) {
    const uint64_t physical = uint64_t(sysconf(_SC_PHYS_PAGES)) * uint64_t(sysconf(_SC_PAGESIZE));
    EXPECT_LE(quarterOfPhysicalMemory(), physical / 4);
    EXPECT_GT(quarterOfPhysicalMemory(), physical / 4 - uint64_t(sysconf(_SC_PAGESIZE)));
}

} // namespace
