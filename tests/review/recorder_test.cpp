/*
 * Checks, against real files and folders, how a device id is made and loaded and how a Recorder
 * appends lines to that device's log in a memorybase. A typical recording test fills a scratch
 * folder, opens a Recorder on it, adds records, then compares the log's bytes or parses it with
 * readLogs. Fixed times and a fixed device id make the expected lines exact. States that need
 * another user, a second writer or a special mount are staged in child processes, which hand back
 * text, single bytes or an exit status so that the parent can judge the outcome.
 */
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <fmt/core.h>
#include <fstream>
#include <functional>
#include <grp.h>
#include <gtest/gtest.h>
#include <map>
#include <poll.h>
#include <string>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <thread>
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
// Repeats the id in `device`, so the two must change together. It is relative to the memorybase,
// the form that mb.read and mb.write take here.
const fs::path logPath = fs::path(".vantle") / "reviews" / "0123456789abcdef.tsv";
// Log lines show this as the same 16 lower-case hex digits, which the expected texts spell out, so
// a new value means editing those too.
constexpr uint64_t key = 0x8da7399aaa1561e5;

// Every path below `root` with its size (-1 for a folder, -2 for a link), to
// tell that nothing was written.
std::map<std::string, intmax_t> snapshot(const fs::path& root) {
    std::map<std::string, intmax_t> entries;
    // The iterator does not follow folder links by default, so a link is listed but what lies
    // behind it is not.
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
         ++it) {
        const fs::path relative = it->path().lexically_relative(root);
        // Has to come before the folder test: is_directory follows links, and a link to a folder
        // would otherwise be entered as -1.
        if (it->is_symlink()) {
            entries[relative] = -2;
        } else if (it->is_directory()) {
            entries[relative] = -1;
        } else {
            // Asking for the size of a FIFO or a device would throw, so anything that is neither
            // link, folder nor regular file gets -3.
            entries[relative] = it->is_regular_file() ? intmax_t(it->file_size()) : -3;
        }
    }
    return entries;
}

// The first load creates both the folder and the file, and the second must give back the stored id
// instead of drawing a new one. A different config folder must yield a different id, which shows
// that the id is neither constant nor derived from the machine alone.
TEST(DeviceId, MadeOnceAndKept) {
    ScratchFolder config;
    ScopedVariable xdg("XDG_CONFIG_HOME", config.path().c_str());
    EXPECT_EQ(deviceFilePath(), (config / "vantle" / "device").string());
    const Result<std::string> made = loadDeviceId();
    ASSERT_EQ(made.error, "");
    EXPECT_EQ(made.value.size(), 16u);
    EXPECT_EQ(made.value.find_first_not_of("0123456789abcdef"), std::string::npos);
    // The line feed belongs to the file, not to the id: 16 characters are returned and 17 bytes
    // stored.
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
    // A null, an empty and a relative value must all lead to .config below HOME; the relative one
    // must not be resolved against the working directory.
    for (const char* xdg : {static_cast<const char*>(nullptr), "", "relative/config"}) {
        ScopedVariable xdgVariable("XDG_CONFIG_HOME", xdg);
        EXPECT_EQ(deviceFilePath(), (home / ".config" / "vantle" / "device").string());
    }
}

// A file that holds no id is reported, and left as it is.
TEST(DeviceId, ABrokenFileIsNotOverwritten) {
    // In turn: nothing at all, upper-case digits, too few digits, and one line feed too many. Each
    // is one step away from a valid file, so a lenient parser would let at least one through.
    for (const char* content : {"", "0123456789ABCDEF\n", "0123\n", "0123456789abcdef\n\n"}) {
        ScratchFolder config;
        config.write("device", content);
        const Result<std::string> loaded = loadDeviceId((config / "device").string());
        EXPECT_NE(loaded.error, "") << content;
        EXPECT_EQ(config.read("device"), content);
    }
    ScratchFolder config;
    // The closing line feed may be missing: sixteen digits alone still load.
    config.write("device", "0123456789abcdef");
    EXPECT_EQ(loadDeviceId((config / "device").string()).value, "0123456789abcdef");
}

// Runs `body` in a forked child as user 65534 when this is root (as
// itself otherwise) and gives back the text it returned; empty when the
// child could not become that user.
std::string asAnotherUser(const std::function<std::string()>& body) {
    int channel[2];
    if (pipe(channel) != 0) {
        return {};
    }
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        std::string text = "-";
        // The order matters: once setuid has given up root, the process may no longer change its
        // groups, so the user id goes last.
        if (geteuid() != 0 ||
            (setgroups(0, nullptr) == 0 && setgid(65534) == 0 && setuid(65534) == 0)) {
            text = "+" + body();
        }
        (void)!write(channel[1], text.data(), text.size());
        // Leaves at once, so the child neither goes on with the parent's test nor runs exit
        // handlers and flushes buffers it inherited.
        _exit(0);
    }
    // While the parent holds a write end of its own, the loop below would never see the end of the
    // pipe.
    close(channel[1]);
    std::string text;
    char buffer[512];
    // The pipe is drained before waitpid, because a child with more text than the pipe holds would
    // block in write and never exit.
    for (ssize_t n; (n = read(channel[0], buffer, sizeof buffer)) > 0;) {
        text.append(buffer, size_t(n));
    }
    close(channel[0]);
    waitpid(child, nullptr, 0);
    return text.starts_with('+') ? text.substr(1) : std::string();
}

// The device file lies outside the memorybase: its faults name it, so that
// the user is not sent looking in the memorybase.
TEST(DeviceId, FaultsNameTheDeviceFile) {
    // One way for the device file to be unusable. `make` is a plain function pointer, so its
    // lambdas cannot capture and get the path as an argument; `reason` is the text expected after
    // the file's path and ": ".
    struct FaultCase {
        const char* name;
        // Makes the file; gives a descriptor to close after the case, or -1.
        int (*make)(const fs::path& file);
        const char* reason;
    };
    const FaultCase cases[] = {
        {"dangling link",
         [](const fs::path& file) {
             fs::create_symlink("none", file);
             return -1;
         },
         "No such file or directory"},
        {"a folder",
         [](const fs::path& file) {
             fs::create_directory(file);
             return -1;
         },
         "not a regular file"},
        {"a link to a terminal",
         [](const fs::path& file) {
             // The terminal lasts as long as its other end is open.
             const int terminal = posix_openpt(O_RDWR | O_NOCTTY);
             // EXPECT rather than ASSERT, because an ASSERT returns without a value and so cannot
             // stand in a lambda that returns int.
             EXPECT_GE(terminal, 0);
             EXPECT_EQ(unlockpt(terminal), 0);
             fs::create_symlink(ptsname(terminal), file);
             return terminal;
         },
         "not a regular file"},
        {"unreadable",
         [](const fs::path& file) {
             std::ofstream(file) << "0123456789abcdef\n";
             // Root could still read such a file, which is why loading happens in asAnotherUser.
             // Without root, the owner is refused just as well.
             fs::permissions(file, fs::perms::none);
             return -1;
         },
         "Permission denied"},
    };
    for (const FaultCase& c : cases) {
        ScratchFolder config;
        // User 65534 has to pass through this folder to reach the file; if it could not, the other
        // cases would also end in "Permission denied".
        fs::permissions(config.path(), fs::perms::all);
        const fs::path file = config / "device";
        // Runs in the parent, so the file belongs to the user who runs the tests and not to the
        // one who loads it.
        const int held = c.make(file);
        const std::string loaded = asAnotherUser([&] { return loadDeviceId(file.string()).error; });
        if (loaded.empty()) {
            ADD_FAILURE() << c.name << ": the child did not run as user 65534";
            continue;
        }
        EXPECT_EQ(loaded, file.string() + ": " + c.reason) << c.name;
        // exists follows links and is false for the dangling one, so the link itself is looked for
        // first.
        EXPECT_TRUE(fs::is_symlink(file) || fs::exists(file)) << c.name;
        if (held >= 0) {
            close(held);
        }
    }
}

// Gives each test a new folder with a recorder already open on it. A failed ASSERT in SetUp keeps
// the test body from running, so bodies can take an open recorder for granted.
class Recording : public testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(recorder.open(mb.path(), device), ""); }

    // Declared before the recorder, hence destroyed after it: the recorder is gone before its
    // folder object is.
    ScratchFolder mb;
    Recorder recorder;
};

// Opening alone leaves the memorybase untouched, though the log's name is already known. The first
// record then makes .vantle, reviews and the log with its heading line.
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
    // Two rules in one line: 90000000 is written as 86400000, the upper limit, and the tab, line
    // feed, carriage return and backslash in the path become two-character escapes. Unescaped,
    // they would split the fields or the line.
    EXPECT_EQ(
        recorder.record(key, 1, 90000000, "a\tb\nc\rd\\e.krel", timeOf("1970-01-01T00:00:00.000Z")),
        "");
    // The last time that fits the format, with a short key: 0x1f is padded with zeros to 16
    // digits, so the key column keeps its width.
    EXPECT_EQ(recorder.record(0x1f, 4, 0, "x.krel", timeOf("9999-12-31T23:59:59.999Z")), "");
    EXPECT_EQ(recorder.recordCarry(0x0123456789abcdef, key, "b/c.krel",
                                   timeOf("2024-05-02T11:00:00.000Z")),
              "");
    // An undo line carries two times: its own in the first column and that of the record it takes
    // back in the fourth.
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
    // Index 3 is the first of the two undos; its own time and the time it takes back differ, so
    // mixing up the two columns would show here.
    const LogRecord& undo = logs.files[0].records[3];
    EXPECT_TRUE(undo.isUndo());
    EXPECT_EQ(undo.key, key);
    EXPECT_EQ(undo.timeMs, timeOf("2024-05-02T11:00:01.500Z"));
    EXPECT_EQ(undo.undoneTimeMs(), timeOf("1970-01-01T00:00:00.000Z"));
}

// Grades run from 1 to 4, a path may not be empty, and times run from 0 to lastLogTimeMs. Each
// call breaks just one of these rules.
TEST_F(Recording, WhatCannotBeRecorded) {
    const int64_t t = timeOf("2024-05-01T10:00:00.000Z");
    EXPECT_NE(recorder.record(key, 0, 1, "a.krel", t), "");
    EXPECT_NE(recorder.record(key, 5, 1, "a.krel", t), "");
    EXPECT_NE(recorder.record(key, 3, 1, "", t), "");
    EXPECT_NE(recorder.recordCarry(key, key, "", t), "");
    EXPECT_NE(recorder.record(key, 3, 1, "a.krel", -1), "");
    EXPECT_NE(recorder.record(key, 3, 1, "a.krel", lastLogTimeMs + 1), "");
    // Bad arguments are turned down before anything is created, so no empty folder or log with
    // only a heading is left behind.
    EXPECT_FALSE(fs::exists(mb / ".vantle"));

    Recorder closed;
    EXPECT_EQ(closed.record(key, 3, 1, "a.krel", t), "no memorybase is open");
    // A failed open leaves the recorder closed, with the system's own text as the reason. The next
    // open uses an existing folder, so there the device name is the only thing left to refuse.
    EXPECT_EQ(closed.open((mb / "missing").string(), device), "No such file or directory");
    EXPECT_FALSE(closed.isOpen());
    EXPECT_NE(closed.open(mb.path(), "not-a-device"), "");
}

// A write cut short left a line without its line feed: the next record is
// not glued to it, and only the torn line is lost.
TEST_F(Recording, ATornLineIsEndedFirst) {
    // The second line stops inside its fourth field, "15" of "1500", and has no path. Once ended
    // it cannot parse as a record.
    const std::string before =
        "# vantle reviews 1\n2024-05-01T10:00:00.000Z\t8da7399aaa1561e5\t3\t1500\ta.krel\n"
        "2024-05-01T10:01:00.000Z\t8da7399aaa1561e5\t3\t15";
    mb.write(logPath, before);
    EXPECT_EQ(recorder.record(key, 2, 700, "a.krel", timeOf("2024-05-01T10:02:00.000Z")), "");
    EXPECT_EQ(mb.read(logPath),
              before + "\n2024-05-01T10:02:00.000Z\t8da7399aaa1561e5\t2\t700\ta.krel\n");
    // The intact first line and the new one make two records; the torn one is counted as skipped
    // rather than dropped silently.
    const Logs logs = readLogs(mb.path());
    EXPECT_EQ(logs.files[0].records.size(), 2u);
    EXPECT_EQ(logs.files[0].skippedLines, 1u);
}

// A log may exist with no bytes in it. It has to be treated like a new one, or its records would
// stand in a file without a heading.
TEST_F(Recording, AnEmptyLogGetsItsFirstLine) {
    mb.write(logPath, "");
    EXPECT_EQ(recorder.record(key, 2, 700, "a.krel", timeOf("2024-05-01T10:02:00.000Z")), "");
    EXPECT_EQ(mb.read(logPath),
              "# vantle reviews 1\n2024-05-01T10:02:00.000Z\t8da7399aaa1561e5\t2\t700\ta.krel\n");
}

// One layout that must be refused. `make` prepares both folders before the recorder is opened, and
// `reason` names the offending path relative to the memorybase. `name` becomes part of the test's
// name, so it must be unique and consist of letters and digits.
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
         // The reviews folder exists behind the link, so writing through it would succeed; only
         // noticing the link itself can stop it.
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
         // Opening this path for creation while following links would make new.tsv in the outside
         // folder, so the missing target is no protection.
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
    {"LogWithAnotherHardLink",
     [](const fs::path& mb, const fs::path& outside) {
         std::ofstream(outside / "other.tsv") << "# vantle reviews 1\n";
         fs::create_directories(mb / ".vantle" / "reviews");
         // Both names share one inode, so appending here would change the file outside although no
         // link shows in the path. Hard links cannot cross file systems, so the two scratch
         // folders must lie on the same one.
         fs::create_hard_link(outside / "other.tsv", mb / logPath);
     },
     ".vantle/reviews/0123456789abcdef.tsv: a file with other hard links"},
    {"LogAFifo",
     [](const fs::path& mb, const fs::path&) {
         fs::create_directories(mb / ".vantle" / "reviews");
         // With no reader, a plain open for writing would block for good. The case therefore also
         // shows that the recorder comes back, and with its own reason instead of an error
         // number's text.
         ASSERT_EQ(mkfifo((mb / logPath).c_str(), 0600), 0);
     },
     ".vantle/reviews/0123456789abcdef.tsv: not a regular file"},
};

class Refusal : public testing::TestWithParam<RefusalCase> {};

// Both snapshots are taken after `make` and before open, so anything that open, record or
// recordCarry creates, removes or resizes in either folder shows as a difference.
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

// The last argument replaces the numeric suffix, giving names such as
// Recording/Refusal.NothingIsWrittenAnywhere/LogAFifo.
INSTANTIATE_TEST_SUITE_P(Recording, Refusal, testing::ValuesIn(refusalCases),
                         [](const testing::TestParamInfo<RefusalCase>& info) {
                             return std::string(info.param.name);
                         });

// Files that take a write as a regular file would: a FIFO someone reads, a
// character device. The answer would vanish while it was reported kept.
TEST(RecordingSpecialFiles, WritableButNotRegularIsRefused) {
    struct SpecialCase {
        const char* name;
        // Makes the file at `log` and gives a descriptor that must stay open
        // meanwhile (-1 for none), or -2 to skip the case here.
        int (*make)(const fs::path& log);
    };
    const SpecialCase cases[] = {
        {"a FIFO with a reader",
         [](const fs::path& log) {
             EXPECT_EQ(mkfifo(log.c_str(), 0600), 0);
             // Without O_NONBLOCK this open would wait for a writer, and the recorder that should
             // try to be one has not started yet.
             return ::open(log.c_str(), O_RDONLY | O_NONBLOCK);
         }},
        {"a character device",
         [](const fs::path& log) {
             // The system's null device, made here; a folder mounted nodev cannot open it.
             if (mknod(log.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
                 return -2;
             }
             // Tries the device itself first: if it cannot be opened for writing here, a refusal
             // by the recorder would prove nothing about its check for regular files.
             const int probe = ::open(log.c_str(), O_WRONLY | O_NONBLOCK);
             if (probe < 0) {
                 return -2;
             }
             close(probe);
             return -1;
         }},
    };
    for (const SpecialCase& c : cases) {
        ScratchFolder mb;
        fs::create_directories(mb / ".vantle" / "reviews");
        const int held = c.make(mb / logPath);
        if (held == -2) {
            continue;
        }
        Recorder recorder;
        ASSERT_EQ(recorder.open(mb.path(), device), "");
        EXPECT_EQ(recorder.record(key, 3, 1500, "a.krel", timeOf("2024-05-01T10:00:00.000Z")),
                  ".vantle/reviews/0123456789abcdef.tsv: not a regular file")
            << c.name;
        if (held >= 0) {
            char byte;
            // Zero means end of file: no bytes are waiting and no write end is open. Bytes from
            // the recorder would give 1, and a write end it still held would give -1.
            EXPECT_EQ(read(held, &byte, 1), 0) << c.name << ": nothing was written";
            close(held);
        }
    }
}

// Past 128 MiB a log is left for the device's next file, begun with its
// first line, long before a reader would refuse it. Sparse files stand in
// for a big history.
TEST(RecordingLogSize, ABigLogGoesOnInTheNextFile) {
    // Widened before the shift to 134217728 bytes, to match the type of the sizes below.
    constexpr uintmax_t turn = uintmax_t(128) << 20;
    struct SizeCase {
        std::vector<uintmax_t> sizes; // of {device}.tsv, {device}-2.tsv, ... before
        const char* writtenTo;
    };
    // The limit is tested before the append, and exactly at it counts as full: turn - 1 still
    // takes the record, turn sends it to -2, and two full files send it to -3.
    const SizeCase cases[] = {
        {{turn - 1}, "0123456789abcdef.tsv"},
        {{turn}, "0123456789abcdef-2.tsv"},
        {{turn, turn - 1}, "0123456789abcdef-2.tsv"},
        {{turn + 5, turn}, "0123456789abcdef-3.tsv"},
    };
    const std::string line = "2024-05-01T10:00:00.000Z\t8da7399aaa1561e5\t3\t1500\ta.krel\n";
    for (const SizeCase& c : cases) {
        ScratchFolder mb;
        fs::create_directories(mb / ".vantle" / "reviews");
        std::map<std::string, uintmax_t> before;
        for (size_t k = 0; k < c.sizes.size(); ++k) {
            // File numbers start at 1 while k starts at 0, and number 1 is the name without a
            // suffix.
            const std::string name = logFileName(device, unsigned(k + 1));
            const fs::path file = mb / ".vantle" / "reviews" / name;
            std::ofstream(file) << "# vantle reviews 1\n";
            // Growing the file fills it with zeros that take up no real disk space, so 128 MiB
            // costs next to nothing.
            fs::resize_file(file, c.sizes[k]);
            before[name] = c.sizes[k];
        }
        Recorder recorder;
        ASSERT_EQ(recorder.open(mb.path(), device), "");
        ASSERT_EQ(recorder.record(key, 3, 1500, "a.krel", timeOf("2024-05-01T10:00:00.000Z")), "");
        // Asked only after the record, since that is when the recorder moved on to another file.
        EXPECT_EQ(recorder.logName(), c.writtenTo);
        EXPECT_EQ(recorder.sync(), "");
        for (const auto& [name, size] : before) {
            if (name != c.writtenTo) {
                EXPECT_EQ(fs::file_size(mb / ".vantle" / "reviews" / name), size) << name;
            }
        }
        const fs::path written = mb / ".vantle" / "reviews" / c.writtenTo;
        if (!before.contains(c.writtenTo)) {
            EXPECT_EQ(mb.read(written.lexically_relative(mb.path())),
                      "# vantle reviews 1\n" + line);
        } else {
            // The zeros of the sparse file are a torn line: ended first.
            EXPECT_EQ(fs::file_size(written), before[c.writtenTo] + 1 + line.size());
        }
    }
}

// Another user who can merely read a log holds its lock, shared or
// exclusive: neither the writer nor a reader may wait for it.
TEST(RecordingProcesses, ALockHeldByAnotherUserMakesNobodyWait) {
    for (int lock : {LOCK_SH, LOCK_EX}) {
        ScratchFolder mb;
        mb.write(logPath, "# vantle reviews 1\n2024-05-01T09:00:00.000Z\t8da7399aaa1561e5\t3\t"
                          "1500\ta.krel\n");
        // The other user must be able to pass through each folder down to the log, yet must not be
        // able to write in any of them.
        for (const fs::path& folder : {mb.path(), mb / ".vantle", mb / ".vantle" / "reviews"}) {
            fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read |
                                        fs::perms::group_exec | fs::perms::others_read |
                                        fs::perms::others_exec);
        }
        int locked[2];
        int release[2];
        ASSERT_EQ(pipe(locked), 0);
        ASSERT_EQ(pipe(release), 0);
        const pid_t holder = fork();
        ASSERT_GE(holder, 0);
        if (holder == 0) {
            close(locked[0]);
            // If the child kept this write end, closing the parent's would not end the pipe and
            // the poll below would always run into its timeout.
            close(release[1]);
            // 'F' stands until the lock is really held, then 'L'. The second byte is 'R' for
            // released or 'T' for timed out.
            char state = 'F';
            if (geteuid() != 0 ||
                (setgroups(0, nullptr) == 0 && setgid(65534) == 0 && setuid(65534) == 0)) {
                // flock works on a descriptor opened for reading only, which is how someone
                // without write access can hold even an exclusive lock.
                const int fd = ::open((mb / logPath).c_str(), O_RDONLY);
                if (fd >= 0 && flock(fd, lock) == 0) {
                    state = 'L';
                }
            }
            (void)!write(locked[1], &state, 1);
            // Held until the test is done, or ten seconds should it hang.
            pollfd done{release[0], POLLIN, 0};
            // Nothing is ever written to this pipe: the parent's close makes poll return 1 through
            // the hang-up, while a timeout returns 0.
            state = poll(&done, 1, 10000) == 1 ? 'R' : 'T';
            (void)!write(locked[1], &state, 1);
            _exit(0);
        }
        close(locked[1]);
        close(release[0]);
        char state = 0;
        // Blocks until the child has answered, so the recorder does not start before the lock is
        // in place.
        ASSERT_EQ(read(locked[0], &state, 1), 1);
        ASSERT_EQ(state, 'L') << "the other user could not lock the log";

        Recorder recorder;
        ASSERT_EQ(recorder.open(mb.path(), device), "");
        EXPECT_EQ(recorder.record(key, 2, 700, "b.krel", timeOf("2024-05-01T10:00:00.000Z")), "");
        const Logs logs = readLogs(mb.path());

        // Comes after both the record and the reading. Had either waited for the lock, the child
        // would have reached its ten seconds and sent 'T' already.
        close(release[1]);
        ASSERT_EQ(read(locked[0], &state, 1), 1);
        close(locked[0]);
        waitpid(holder, nullptr, 0);
        EXPECT_EQ(state, 'R') << "the lock was waited for until its holder gave up";
        ASSERT_EQ(logs.files.size(), 1u);
        EXPECT_EQ(logs.files[0].records.size(), 2u) << lock;
        EXPECT_EQ(logs.files[0].skippedLines, 0u);
    }
}

// The log is replaced by a rename, or removed, while a record goes in (a
// lock held elsewhere keeps the writer long enough to do it): the record is
// appended once more, to the file that is there now.
TEST(RecordingProcesses, ALogReplacedOrRemovedMeanwhileGetsTheRecord) {
    const std::string first =
        "# vantle reviews 1\n2024-05-01T09:00:00.000Z\t8da7399aaa1561e5\t3\t1500\ta.krel\n";
    const std::string line = "2024-05-01T10:00:00.000Z\t8da7399aaa1561e5\t2\t700\tb.krel\n";
    struct ChangeCase {
        const char* name;
        bool replace; // by a copy renamed over it; else removed
        std::string after;
    };
    // In both cases the line appears exactly once in the file now at the path; after a removal the
    // new file also needs its own heading.
    const ChangeCase cases[] = {
        {"replaced", true, first + line},
        {"removed", false, "# vantle reviews 1\n" + line},
    };
    for (const ChangeCase& c : cases) {
        ScratchFolder mb;
        mb.write(logPath, first);
        mb.write("copy.tsv", first);
        // Locked here, so that the writer tries for the lock a while after it opened the log.
        const int holder = ::open((mb / logPath).c_str(), O_RDONLY);
        ASSERT_GE(holder, 0);
        ASSERT_EQ(flock(holder, LOCK_EX), 0);
        const int watch = inotify_init1(IN_CLOEXEC);
        ASSERT_GE(watch, 0);
        // Added after the open above, since that open would otherwise be the event that wakes the
        // thread.
        ASSERT_GE(inotify_add_watch(watch, (mb / logPath).c_str(), IN_OPEN), 0);
        std::atomic<bool> changed = false;
        std::thread changer([&] {
            // The kernel fills this with an inotify_event, so the bytes need its alignment; the
            // extra room is for a name that may follow it.
            alignas(inotify_event) char event[sizeof(inotify_event) + 256];
            if (read(watch, event, sizeof event) > 0) {
                if (c.replace) {
                    fs::rename(mb / "copy.tsv", mb / logPath);
                } else {
                    fs::remove(mb / logPath);
                }
                changed = true;
            }
        });
        Recorder recorder;
        ASSERT_EQ(recorder.open(mb.path(), device), "");
        const std::string recorded =
            recorder.record(key, 2, 700, "b.krel", timeOf("2024-05-01T10:00:00.000Z"));
        // Read before join, which would wait for the change and make it look timely every time. If
        // the record finished first, the expected content does not apply and the test is skipped.
        const bool inTime = changed;
        changer.join();
        close(holder);
        close(watch);
        if (!inTime) {
            GTEST_SKIP() << c.name << ": the log was not changed while the writer waited";
        }
        EXPECT_EQ(recorded, "") << c.name;
        EXPECT_EQ(mb.read(logPath), c.after) << c.name;
    }
}

// Root ignores permissions: a read-only bind mount makes the memorybase
// read-only for real, in a mount namespace of the test's own.
TEST(RecordingMounts, ReadOnlyMemorybase) {
    // Without the folder, the first thing to fail is creating it; with it, opening the existing
    // log for writing. Both have to end in the same text.
    for (bool withFolder : {false, true}) {
        ScratchFolder mb;
        if (withFolder) {
            mb.write(logPath, "# vantle reviews 1\n");
        }
        const ChildReport report = inPrivateMounts([&] {
            // The log is written before this call, as nothing could be added to the folder
            // afterwards.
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
        // Nothing before the bar means that open succeeded: a read-only memorybase can be opened,
        // and only recording reports the fault.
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
            // The inner scope closes the stream, so the filler's bytes are on the disk before the
            // first record is tried.
            std::ofstream filler(disk / "filler");
            filler << std::string(16 * 1024, 'x');
        }
        Recorder recorder;
        recorder.open(mb, device);
        std::string reason;
        size_t written = 0;
        const int64_t t = timeOf("2024-05-01T10:00:00.000Z");
        // The count serves as both the third argument and the time offset, so no two lines are
        // alike. The cap ends the loop should the disk never fill.
        while (written < 100000 &&
               (reason = recorder.record(key, 3, uint32_t(written), "a.krel", t + int64_t(written)))
                   .empty()) {
            ++written;
        }
        // Read while the disk is still full, to compare the records that were reported kept with
        // those really there before any repair.
        const Logs full = readLogs(mb);
        fs::remove(disk / "filler");
        // The offset of 200000 lies beyond any the loop can reach, and grade 4 sets this record
        // apart from the loop's grade 3.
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
        // At the last field `bar` is npos; the count is then huge and substr stops at the end of
        // the text.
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
    // The records kept before the failure plus the one added after room was made.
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
            // Each child has to drop its copy of the write end, or the parent's close would not
            // release those waiting.
            close(start[1]);
            char go;
            (void)!read(start[0], &go, 1); // all begin when the parent closes the pipe
            Recorder recorder;
            int failures = recorder.open(mb.path(), device).empty() ? 0 : 1;
            // Path lengths differ by 40 characters from writer to writer, so pieces of overlapping
            // writes would not happen to line up as valid lines.
            const std::string path = fmt::format("writer{}/with a longer name {}.krel", w,
                                                 std::string(size_t(w) * 40, 'x'));
            for (int k = 0; k < records; ++k) {
                failures += !recorder
                                 .record(key, uint8_t(1 + w), uint32_t(k), path,
                                         timeOf("2024-05-01T10:00:00.000Z") + k)
                                 .empty();
            }
            // The count itself is not used as the status, since only its low eight bits survive:
            // 256 failures would look like success.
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
    // The search starts at position 1 to pass over the heading at 0; a second hit would mean that
    // two writers each took the log for new.
    EXPECT_EQ(log.find("# vantle", 1), std::string::npos);
    const Logs logs = readLogs(mb.path());
    ASSERT_EQ(logs.files.size(), 1u);
    EXPECT_EQ(logs.files[0].skippedLines, 0u);
    ASSERT_EQ(logs.files[0].records.size(), size_t(writers * records));
    std::vector<uint32_t> next(writers, 0);
    for (const LogRecord& r : logs.files[0].records) {
        // Writer 2 uses grade 3, so its lines must show 0, 1, 2 and so on at next[2], whatever
        // lines of other writers lie between them.
        EXPECT_EQ(r.ms, next[r.grade - 1]++);
    }
}

// None of the .krel files exist, so a path must be resolved without its last part being there.
// Links count by where they lead: "alias" brings a file in, "away" takes one out.
TEST(RecordingPaths, InsideTheMemorybase) {
    ScratchFolder root;
    fs::create_directories(root / "mb" / "dir");
    fs::create_directories(root / "elsewhere");
    fs::create_directory_symlink(root / "elsewhere", root / "mb" / "away");
    fs::create_directory_symlink(root / "mb", root / "alias");
    const std::string mb = (root / "mb").string();
    // "mbx" begins with the same characters as "mb" and would fool a plain prefix comparison. The
    // memorybase folder itself has no path inside it, so it gives nothing either.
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
