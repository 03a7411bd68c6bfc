#include <algorithm>
#include <filesystem>
#include <fmt/core.h>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "environment.h"
#include "logs.h"
#include "privateMounts.h"
#include "recorder.h"
#include "reviewRecords.h"
#include "scratchFolder.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* device = "0123456789abcdef";
const fs::path logPath = fs::path(".vantle") / "reviews" / "0123456789abcdef.tsv";
constexpr uint64_t key = 0x8da7399aaa1561e5;

// Every path below `root` with its size (-1 for a folder, -2 for a link), to
// tell that nothing was written.
std::map<std::string, intmax_t> snapshot(const fs::path& root) {
    std::map<std::string, intmax_t> entries;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
         ++it) {
        const fs::path relative = it->path().lexically_relative(root);
        if (it->is_symlink()) {
            entries[relative] = -2;
        } else if (it->is_directory()) {
            entries[relative] = -1;
        } else {
            entries[relative] = it->is_regular_file() ? intmax_t(it->file_size()) : -3;
        }
    }
    return entries;
}

TEST(DeviceId, MadeOnceAndKept) {
    ScratchFolder config;
    ScopedVariable xdg("XDG_CONFIG_HOME", config.path().c_str());
    EXPECT_EQ(deviceFilePath(), (config / "vantle" / "device").string());
    const Result<std::string> made = loadDeviceId();
    ASSERT_EQ(made.error, "");
    EXPECT_EQ(made.value.size(), 16u);
    EXPECT_EQ(made.value.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(config.read("vantle/device"), made.value + "\n");
    EXPECT_EQ(loadDeviceId().value, made.value);
    // Nothing but the id is left in its folder.
    EXPECT_EQ(snapshot(config / "vantle").size(), 1u);

    ScratchFolder other;
    ScopedVariable xdg2("XDG_CONFIG_HOME", other.path().c_str());
    EXPECT_NE(loadDeviceId().value, made.value);
}

TEST(DeviceId, DefaultsToTheHomeConfigFolder) {
    ScratchFolder home;
    ScopedVariable homeVariable("HOME", home.path().c_str());
    for (const char* xdg : {static_cast<const char*>(nullptr), "", "relative/config"}) {
        ScopedVariable xdgVariable("XDG_CONFIG_HOME", xdg);
        EXPECT_EQ(deviceFilePath(), (home / ".config" / "vantle" / "device").string());
    }
}

// A file that holds no id is reported, and left as it is.
TEST(DeviceId, ABrokenFileIsNotOverwritten) {
    for (const char* content : {"", "0123456789ABCDEF\n", "0123\n", "0123456789abcdef\n\n"}) {
        ScratchFolder config;
        config.write("device", content);
        const Result<std::string> loaded = loadDeviceId((config / "device").string());
        EXPECT_NE(loaded.error, "") << content;
        EXPECT_EQ(config.read("device"), content);
    }
    ScratchFolder config;
    config.write("device", "0123456789abcdef");
    EXPECT_EQ(loadDeviceId((config / "device").string()).value, "0123456789abcdef");
}

class Recording : public testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(recorder.open(mb.path(), device), ""); }

    ScratchFolder mb;
    Recorder recorder;
};

TEST_F(Recording, FirstRecordMakesTheFolderAndTheLog) {
    EXPECT_FALSE(fs::exists(mb / ".vantle"));
    EXPECT_EQ(recorder.logName(), "0123456789abcdef.tsv");
    EXPECT_EQ(recorder.record(key, 3, 1500, "dir/a.krel", timeOf("2024-05-01T10:00:00.250Z")), "");
    EXPECT_EQ(mb.read(logPath),
              "# vantle reviews 1\n"
              "2024-05-01T10:00:00.250Z\t8da7399aaa1561e5\t3\t1500\tdir/a.krel\n");
    EXPECT_EQ(recorder.sync(), "");
}

TEST_F(Recording, LinesAsTheLogsWriteThem) {
    EXPECT_EQ(
        recorder.record(key, 1, 90000000, "a\tb\nc\rd\\e.krel", timeOf("1970-01-01T00:00:00.000Z")),
        "");
    EXPECT_EQ(recorder.record(0x1f, 4, 0, "x.krel", timeOf("9999-12-31T23:59:59.999Z")), "");
    EXPECT_EQ(recorder.recordCarry(0x0123456789abcdef, key, "b/c.krel",
                                   timeOf("2024-05-02T11:00:00.000Z")),
              "");
    EXPECT_EQ(recorder.recordUndo(key, timeOf("1970-01-01T00:00:00.000Z"), "a\tb.krel",
                                  timeOf("2024-05-02T11:00:01.500Z")),
              "");
    // A clock set back since the review: the undo is written at the review's time.
    EXPECT_EQ(recorder.recordUndo(0x1f, timeOf("9999-12-31T23:59:59.999Z"), "x.krel",
                                  timeOf("2024-05-02T11:00:02.000Z")),
              "");
    EXPECT_EQ(
        mb.read(logPath),
        "# vantle reviews 1\n"
        "1970-01-01T00:00:00.000Z\t8da7399aaa1561e5\t1\t86400000\ta\\tb\\nc\\rd\\\\e.krel\n"
        "9999-12-31T23:59:59.999Z\t000000000000001f\t4\t0\tx.krel\n"
        "2024-05-02T11:00:00.000Z\t0123456789abcdef\tcarry\t8da7399aaa1561e5\tb/c.krel\n"
        "2024-05-02T11:00:01.500Z\t8da7399aaa1561e5\tundo\t1970-01-01T00:00:00.000Z\ta\\tb.krel\n"
        "9999-12-31T23:59:59.999Z\t000000000000001f\tundo\t9999-12-31T23:59:59.999Z\tx.krel\n");
    const Logs logs = readLogs(mb.path());
    ASSERT_EQ(logs.files.size(), 1u);
    ASSERT_EQ(logs.files[0].records.size(), 5u);
    EXPECT_EQ(logs.files[0].skippedLines, 0u);
    const LogRecord& undo = logs.files[0].records[3];
    EXPECT_TRUE(undo.isUndo());
    EXPECT_EQ(undo.key, key);
    EXPECT_EQ(undo.timeMs, timeOf("2024-05-02T11:00:01.500Z"));
    EXPECT_EQ(undo.undoneTimeMs(), timeOf("1970-01-01T00:00:00.000Z"));
}

TEST_F(Recording, WhatCannotBeRecorded) {
    const int64_t t = timeOf("2024-05-01T10:00:00.000Z");
    EXPECT_NE(recorder.record(key, 0, 1, "a.krel", t), "");
    EXPECT_NE(recorder.record(key, 5, 1, "a.krel", t), "");
    EXPECT_NE(recorder.record(key, 3, 1, "", t), "");
    EXPECT_NE(recorder.recordCarry(key, key, "", t), "");
    EXPECT_NE(recorder.record(key, 3, 1, "a.krel", -1), "");
    EXPECT_NE(recorder.record(key, 3, 1, "a.krel", lastLogTimeMs + 1), "");
    EXPECT_FALSE(fs::exists(mb / ".vantle"));

    Recorder closed;
    EXPECT_EQ(closed.record(key, 3, 1, "a.krel", t), "no memorybase is open");
    EXPECT_EQ(closed.open((mb / "missing").string(), device), "No such file or directory");
    EXPECT_FALSE(closed.isOpen());
    EXPECT_NE(closed.open(mb.path(), "not-a-device"), "");
}

// A write cut short left a line without its line feed: the next record is
// not glued to it, and only the torn line is lost.
TEST_F(Recording, ATornLineIsEndedFirst) {
    const std::string before =
        "# vantle reviews 1\n2024-05-01T10:00:00.000Z\t8da7399aaa1561e5\t3\t1500\ta.krel\n"
        "2024-05-01T10:01:00.000Z\t8da7399aaa1561e5\t3\t15";
    mb.write(logPath, before);
    EXPECT_EQ(recorder.record(key, 2, 700, "a.krel", timeOf("2024-05-01T10:02:00.000Z")), "");
    EXPECT_EQ(mb.read(logPath),
              before + "\n2024-05-01T10:02:00.000Z\t8da7399aaa1561e5\t2\t700\ta.krel\n");
    const Logs logs = readLogs(mb.path());
    EXPECT_EQ(logs.files[0].records.size(), 2u);
    EXPECT_EQ(logs.files[0].skippedLines, 1u);
}

TEST_F(Recording, AnEmptyLogGetsItsFirstLine) {
    mb.write(logPath, "");
    EXPECT_EQ(recorder.record(key, 2, 700, "a.krel", timeOf("2024-05-01T10:02:00.000Z")), "");
    EXPECT_EQ(mb.read(logPath),
              "# vantle reviews 1\n2024-05-01T10:02:00.000Z\t8da7399aaa1561e5\t2\t700\ta.krel\n");
}

struct RefusalCase {
    const char* name;
    void (*make)(const fs::path& mb, const fs::path& outside);
    const char* reason;
};

// A memorybase cloned from someone else must not make the program write
// elsewhere, nor into anything but a regular file in real folders.
const RefusalCase refusalCases[] = {
    {"VantleLinkToOutside",
     [](const fs::path& mb, const fs::path& outside) {
         fs::create_directories(outside / ".vantle" / "reviews");
         fs::create_directory_symlink(outside / ".vantle", mb / ".vantle");
     },
     ".vantle: a symbolic link, not a folder"},
    {"VantleDanglingLink",
     [](const fs::path& mb, const fs::path& outside) {
         fs::create_directory_symlink(outside / "none", mb / ".vantle");
     },
     ".vantle: a symbolic link, not a folder"},
    {"ReviewsLinkToOutside",
     [](const fs::path& mb, const fs::path& outside) {
         fs::create_directories(outside / "reviews");
         fs::create_directory(mb / ".vantle");
         fs::create_directory_symlink(outside / "reviews", mb / ".vantle" / "reviews");
     },
     ".vantle/reviews: a symbolic link, not a folder"},
    {"LogLinkToOutside",
     [](const fs::path& mb, const fs::path& outside) {
         std::ofstream(outside / "other.tsv") << "# vantle reviews 1\n";
         fs::create_directories(mb / ".vantle" / "reviews");
         fs::create_symlink(outside / "other.tsv", mb / logPath);
     },
     ".vantle/reviews/0123456789abcdef.tsv: a symbolic link, not a file"},
    {"LogDanglingLink",
     [](const fs::path& mb, const fs::path& outside) {
         fs::create_directories(mb / ".vantle" / "reviews");
         fs::create_symlink(outside / "new.tsv", mb / logPath);
     },
     ".vantle/reviews/0123456789abcdef.tsv: a symbolic link, not a file"},
    {"VantleAFile",
     [](const fs::path& mb, const fs::path&) { std::ofstream(mb / ".vantle") << "mine\n"; },
     ".vantle: not a folder"},
    {"ReviewsAFile",
     [](const fs::path& mb, const fs::path&) {
         fs::create_directory(mb / ".vantle");
         std::ofstream(mb / ".vantle" / "reviews") << "mine\n";
     },
     ".vantle/reviews: not a folder"},
    {"LogAFolder",
     [](const fs::path& mb, const fs::path&) { fs::create_directories(mb / logPath); },
     ".vantle/reviews/0123456789abcdef.tsv: not a regular file"},
    {"LogAFifo",
     [](const fs::path& mb, const fs::path&) {
         fs::create_directories(mb / ".vantle" / "reviews");
         ASSERT_EQ(mkfifo((mb / logPath).c_str(), 0600), 0);
     },
     ".vantle/reviews/0123456789abcdef.tsv: not a regular file"},
};

class Refusal : public testing::TestWithParam<RefusalCase> {};

TEST_P(Refusal, NothingIsWrittenAnywhere) {
    const RefusalCase& c = GetParam();
    ScratchFolder mb;
    ScratchFolder outside;
    c.make(mb.path(), outside.path());
    const auto mbBefore = snapshot(mb.path());
    const auto outsideBefore = snapshot(outside.path());
    Recorder recorder;
    ASSERT_EQ(recorder.open(mb.path(), device), "");
    EXPECT_EQ(recorder.record(key, 3, 1500, "a.krel", timeOf("2024-05-01T10:00:00.000Z")),
              c.reason);
    EXPECT_EQ(recorder.recordCarry(key, key, "a.krel", timeOf("2024-05-01T10:00:00.000Z")),
              c.reason);
    EXPECT_EQ(snapshot(mb.path()), mbBefore);
    EXPECT_EQ(snapshot(outside.path()), outsideBefore);
}

INSTANTIATE_TEST_SUITE_P(Recording, Refusal, testing::ValuesIn(refusalCases),
                         [](const testing::TestParamInfo<RefusalCase>& info) {
                             return std::string(info.param.name);
                         });

// Root ignores permissions: a read-only bind mount makes the memorybase
// read-only for real, in a mount namespace of the test's own.
TEST(RecordingMounts, ReadOnlyMemorybase) {
    for (bool withFolder : {false, true}) {
        ScratchFolder mb;
        if (withFolder) {
            mb.write(logPath, "# vantle reviews 1\n");
        }
        const ChildReport report = inPrivateMounts([&] {
            mountReadOnly(mb.path());
            Recorder recorder;
            std::string opened = recorder.open(mb.path(), device);
            std::string recorded =
                recorder.record(key, 3, 1500, "a.krel", timeOf("2024-05-01T10:00:00.000Z"));
            return opened + "|" + recorded;
        });
        if (report.skipped) {
            GTEST_SKIP() << "no private read-only mount: " << report.text;
        }
        EXPECT_EQ(report.text, "|Read-only file system") << withFolder;
        EXPECT_EQ(mb.read(logPath), withFolder ? "# vantle reviews 1\n" : "");
    }
}

// A full disk: the record that does not fit is reported; once there is room
// again, the next one is read whole and nothing before it is lost.
TEST(RecordingMounts, FullDiskDuringAnAppend) {
    ScratchFolder disk;
    const ChildReport report = inPrivateMounts([&] {
        mountTmpfs(disk.path(), 64 * 1024);
        const fs::path mb = disk / "mb";
        fs::create_directory(mb);
        {
            std::ofstream filler(disk / "filler");
            filler << std::string(16 * 1024, 'x');
        }
        Recorder recorder;
        recorder.open(mb, device);
        std::string reason;
        size_t written = 0;
        const int64_t t = timeOf("2024-05-01T10:00:00.000Z");
        while (written < 100000 &&
               (reason = recorder.record(key, 3, uint32_t(written), "a.krel", t + int64_t(written)))
                   .empty()) {
            ++written;
        }
        const Logs full = readLogs(mb);
        fs::remove(disk / "filler");
        const std::string after = recorder.record(key, 4, 7, "b.krel", t + 200000);
        const Logs freed = readLogs(mb);
        const LogFile& last = freed.files.at(0);
        return fmt::format("{}|{}|{}|{}|{}|{}|{}", reason, written, full.files.at(0).records.size(),
                           after, last.records.size(), last.skippedLines,
                           last.records.back().grade);
    });
    if (report.skipped) {
        GTEST_SKIP() << "no private tmpfs: " << report.text;
    }
    std::vector<std::string> fields;
    for (size_t from = 0;;) {
        const size_t bar = report.text.find('|', from);
        fields.push_back(report.text.substr(from, bar - from));
        if (bar == std::string::npos) {
            break;
        }
        from = bar + 1;
    }
    ASSERT_EQ(fields.size(), 7u) << report.text;
    EXPECT_EQ(fields[0], "No space left on device");
    EXPECT_GT(std::stoul(fields[1]), 100u);
    EXPECT_EQ(fields[2], fields[1]) << "every record reported kept is read back";
    EXPECT_EQ(fields[3], "");
    EXPECT_EQ(std::stoul(fields[4]), std::stoul(fields[1]) + 1);
    EXPECT_LE(std::stoul(fields[5]), 1u) << "at most the line the full disk tore";
    EXPECT_EQ(fields[6], "4");
}

// Two running copies of the program: no line is torn or interleaved, the
// first line is written once, and each writer's lines keep their order.
TEST(RecordingProcesses, TwoAppendingAtOnce) {
    ScratchFolder mb;
    constexpr int writers = 4;
    constexpr int records = 400;
    int start[2];
    ASSERT_EQ(pipe(start), 0);
    std::vector<pid_t> children;
    for (int w = 0; w < writers; ++w) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(start[1]);
            char go;
            (void)!read(start[0], &go, 1); // all begin when the parent closes the pipe
            Recorder recorder;
            int failures = recorder.open(mb.path(), device).empty() ? 0 : 1;
            const std::string path = fmt::format("writer{}/with a longer name {}.krel", w,
                                                 std::string(size_t(w) * 40, 'x'));
            for (int k = 0; k < records; ++k) {
                failures += !recorder
                                 .record(key, uint8_t(1 + w), uint32_t(k), path,
                                         timeOf("2024-05-01T10:00:00.000Z") + k)
                                 .empty();
            }
            _exit(failures == 0 ? 0 : 1);
        }
        children.push_back(child);
    }
    close(start[0]);
    close(start[1]);
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const std::string log = mb.read(logPath);
    ASSERT_TRUE(log.starts_with("# vantle reviews 1\n"));
    EXPECT_EQ(log.find("# vantle", 1), std::string::npos);
    const Logs logs = readLogs(mb.path());
    ASSERT_EQ(logs.files.size(), 1u);
    EXPECT_EQ(logs.files[0].skippedLines, 0u);
    ASSERT_EQ(logs.files[0].records.size(), size_t(writers * records));
    std::vector<uint32_t> next(writers, 0);
    for (const LogRecord& r : logs.files[0].records) {
        EXPECT_EQ(r.ms, next[r.grade - 1]++);
    }
}

TEST(RecordingPaths, InsideTheMemorybase) {
    ScratchFolder root;
    fs::create_directories(root / "mb" / "dir");
    fs::create_directories(root / "elsewhere");
    fs::create_directory_symlink(root / "elsewhere", root / "mb" / "away");
    fs::create_directory_symlink(root / "mb", root / "alias");
    const std::string mb = (root / "mb").string();
    const std::pair<fs::path, std::optional<std::string>> cases[] = {
        {root / "mb" / "a.krel", "a.krel"},
        {root / "mb" / "dir" / "b.krel", "dir/b.krel"},
        {root / "mb" / "dir" / ".." / "c.krel", "c.krel"},
        {root / "alias" / "dir" / "d.krel", "dir/d.krel"},
        {root / "elsewhere" / "e.krel", std::nullopt},
        {root / "mb" / "away" / "f.krel", std::nullopt},
        {root / "mbx" / "g.krel", std::nullopt},
        {root / "mb", std::nullopt},
    };
    for (const auto& [file, relative] : cases) {
        EXPECT_EQ(pathInMemorybase(mb, file.string()), relative) << file;
    }
}

} // namespace
