/*
 * Reads and appends parameter records in real folders on disk, where the entries may be odd,
 * links, torn, read-only or on a full disk. Each test builds a memorybase in a scratch folder and
 * calls readParameterFiles or appendParameterRecord on it. Problems come back as text: an empty
 * string means success, and a reason for the whole folder is kept apart from the reasons for
 * single files. The mount tests run in a child process and hand back the text it returned.
 */
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <tuple>

#include "environment.h"
#include "memoryModel.h"
#include "parameters.h"
#include "privateMounts.h"
#include "reviewRecords.h"
#include "scratchFolder.h"

namespace fs = std::filesystem;

namespace {

constexpr char device[] = "0123456789abcdef";
const fs::path parameters = ".vantle/parameters";
// The file appended to is named after the device. It is built from the path above, and these
// globals are initialised in the order written, so it must stay below it.
const fs::path ownFile = parameters / "0123456789abcdef.tsv";

ParameterRecord retentionAt(const char* time, double retention) {
    ParameterRecord record;
    record.timeMs = timeOf(time);
    record.retention = retention;
    return record;
}

// One entry of each kind that must be refused, next to a file with good and bad lines. A refused
// entry must not stop the others from being read.
TEST(ParametersFiles, RefusedFilesAndTheRestRead) {
    ScratchFolder mb;
    const fs::path folder = mb / parameters;
    fs::create_directories(folder / "dir.tsv");
    // Opening a FIFO for reading normally waits for a writer, and none comes here, so a reader
    // that did so would hang this test.
    ASSERT_EQ(mkfifo((folder / "fifo.tsv").c_str(), 0600), 0);
    // The link's target holds a valid record, so following the link would show up as a record with
    // retention 0.8.
    mb.write("outside.tsv", parameterLine(retentionAt("2024-01-01T00:00:00.000Z", 0.8)));
    fs::create_symlink(mb / "outside.tsv", folder / "link.tsv");
    mb.write(parameters / "huge.tsv", "");
    // One byte over the limit. Growing the file this way leaves a hole on common file systems, so
    // the disk need not hold 256 MiB.
    fs::resize_file(folder / "huge.tsv", uintmax_t(maxLogBytes) + 1);
    // One good line and three skipped: garbage, a parameter field of "nan", and a record cut to 40
    // characters, which ends inside the parameters and has no line feed.
    mb.write(parameters / "mixed.tsv",
             std::string(parametersHeaderLine) + "garbage\n" +
                 parameterLine(retentionAt("2024-01-01T00:00:00.000Z", 0.85)) +
                 "2024-01-02T00:00:00.000Z\t0.80\tnan\t0\t-\t-\n" +
                 parameterLine(retentionAt("2024-01-03T00:00:00.000Z", 0.95)).substr(0, 40));

    const ParameterFiles files = readParameterFiles(mb.path());
    EXPECT_EQ(files.refused, "");
    // Name, reason, records and skipped lines, in order of name, not in the order the entries were
    // made.
    const std::vector<std::tuple<std::string, std::string, size_t, size_t>> expected = {
        {"dir.tsv", "not a regular file", 0, 0},
        {"fifo.tsv", "not a regular file", 0, 0},
        {"huge.tsv", "larger than 256 MiB", 0, 0},
        {"link.tsv", "a symbolic link, not a regular file", 0, 0},
        {"mixed.tsv", "", 1, 3},
    };
    ASSERT_EQ(files.files.size(), expected.size());
    for (size_t k = 0; k < expected.size(); ++k) {
        const auto& [name, refused, records, skipped] = expected[k];
        EXPECT_EQ(files.files[k].name, name);
        EXPECT_EQ(files.files[k].refused, refused) << name;
        EXPECT_EQ(files.files[k].records.size(), records) << name;
        EXPECT_EQ(files.files[k].skippedLines, skipped) << name;
    }
    // The one record read is in force; the logs carry the files along.
    const ParameterSchedule schedule(files);
    EXPECT_EQ(schedule.at(farFuture()).scheduler.retention(), 0.85);
    EXPECT_EQ(readLogs(mb.path()).parameters, files);
}

TEST(ParametersFiles, FolderThatIsALinkIsNotFollowed) {
    ScratchFolder mb;
    ScratchFolder outside;
    // The file has the name the append below would use for this device, so a write through the
    // link would change this very file.
    outside.write("p/0123456789abcdef.tsv",
                  parameterLine(retentionAt("2024-01-01T00:00:00.000Z", 0.8)));
    fs::create_directories(mb / ".vantle");
    fs::create_symlink(outside / "p", mb / parameters);
    const ParameterFiles files = readParameterFiles(mb.path());
    EXPECT_EQ(files.refused, ".vantle/parameters: a symbolic link, not a folder");
    EXPECT_TRUE(files.files.empty());
    EXPECT_EQ(
        appendParameterRecord(mb.path(), retentionAt("2024-02-01T00:00:00.000Z", 0.9), device),
        ".vantle/parameters: a symbolic link, not a folder");
    EXPECT_EQ(outside.read("p/0123456789abcdef.tsv"),
              parameterLine(retentionAt("2024-01-01T00:00:00.000Z", 0.8)));
}

// The first append starts from an empty folder, so it has to create the folders, the file and the
// header; the second must add just its own line.
TEST(ParametersFiles, AppendedRecordsBeginTheFileAndFollowIt) {
    ScratchFolder mb;
    const ParameterRecord first = retentionAt("2024-01-01T00:00:00.000Z", 0.8);
    ParameterRecord second = retentionAt("2024-02-01T00:00:00.000Z", 0.9);
    second.parameters.w[0] = 0.5;
    second.reviews = 100;
    second.hasFigures = true;
    second.logLoss = 0.25;
    second.rmseBins = 0.05;
    ASSERT_EQ(appendParameterRecord(mb.path(), first, device), "");
    // A torn last line (a write cut short) is ended before the next record.
    {
        // Written past the append function to imitate a cut-off write. Without a line feed put in
        // first, the next record would join this fragment and both would be lost.
        std::ofstream torn(mb / ownFile, std::ios::app);
        torn << "2024-01-15T00:00";
    }
    ASSERT_EQ(appendParameterRecord(mb.path(), second, device), "");
    EXPECT_EQ(mb.read(ownFile), std::string(parametersHeaderLine) + parameterLine(first) +
                                    "2024-01-15T00:00\n" + parameterLine(second));
    const ParameterFiles files = readParameterFiles(mb.path());
    ASSERT_EQ(files.files.size(), 1u);
    // Equality holds to the last digit because the figures 0.25 and 0.05 fit in the six decimals
    // written.
    EXPECT_EQ(files.files[0].records, (std::vector<ParameterRecord>{first, second}));
    EXPECT_EQ(files.files[0].skippedLines, 1u);

    // What lies outside the bounds is never written.
    ParameterRecord wrong = second;
    wrong.parameters.w[20] = 2;
    EXPECT_EQ(appendParameterRecord(mb.path(), wrong, device),
              "the parameters are not within their bounds");
    EXPECT_EQ(readParameterFiles(mb.path()).files[0].records.size(), 2u);
}

// Root ignores permissions: a read-only bind mount makes the memorybase
// read-only for real, in a mount namespace of the test's own.
TEST(ParametersMounts, ReadOnlyMemorybaseOrFullDiskSaysWhy) {
    ScratchFolder mb;
    const ChildReport readOnly = inPrivateMounts([&] {
        mountReadOnly(mb.path());
        return appendParameterRecord(mb.path(), retentionAt("2024-01-01T00:00:00.000Z", 0.8),
                                     device);
    });
    // Where the system does not allow such mounts the whole test is skipped, the full-disk half
    // included.
    if (readOnly.skipped) {
        GTEST_SKIP() << "no private read-only mount: " << readOnly.text;
    }
    EXPECT_EQ(readOnly.text, "Read-only file system");
    // Looked at from outside the child, where the folder is not read-only: the failed append left
    // nothing behind.
    EXPECT_FALSE(fs::exists(mb / ".vantle"));

    ScratchFolder disk;
    const ChildReport full = inPrivateMounts([&] {
        mountTmpfs(disk.path(), 16 * 1024);
        // Made before the disk is filled, so that the append fails on writing the record and not
        // on a folder it cannot find.
        fs::create_directories(disk / "mb/.vantle/parameters");
        {
            std::ofstream filler(disk / "filler");
            // 64 KiB into a 16 KiB file system: the write breaks off when the space is gone, and
            // the stream does not throw by default.
            filler << std::string(64 * 1024, 'x');
        }
        std::string reason;
        // A little room may remain, so appends go on until one fails. The limit of 1000 ends the
        // loop if none does; the reason is then empty and the comparison below fails.
        for (int k = 0; k < 1000 && reason.empty(); ++k) {
            reason = appendParameterRecord((disk / "mb").string(),
                                           retentionAt("2024-01-01T00:00:00.000Z", 0.8), device);
        }
        return reason;
    });
    if (full.skipped) {
        GTEST_SKIP() << "no private tmpfs: " << full.text;
    }
    EXPECT_EQ(full.text, "No space left on device");
}

} // namespace
