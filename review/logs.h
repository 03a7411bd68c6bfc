#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "parameters.h"

// The review logs of a memorybase: every *.tsv of .vantle/reviews/, one per
// device, each only ever appended to.

// Where the logs live below the memorybase, and what a device's log is named.
constexpr char vantleFolderName[] = ".vantle";
constexpr char reviewsFolderName[] = "reviews";
constexpr char reviewsFolderPath[] = ".vantle/reviews";
constexpr char logSuffix[] = ".tsv";
// The first line of every log.
constexpr char logHeaderLine[] = "# vantle reviews 1\n";

// Logs are appended a line per answer; anything larger is not one.
constexpr int64_t maxLogBytes = int64_t(256) << 20;
constexpr char logTooLargeReason[] = "larger than 256 MiB";
// A writer begins the device's next file past this size, well before readers refuse one.
constexpr int64_t logTurnBytes = int64_t(128) << 20;
constexpr char logNotRegularReason[] = "not a regular file";
constexpr char logLinkReason[] = "a symbolic link, not a regular file";

// The longest answer a record holds, in ms.
constexpr uint32_t maxAnswerMs = 86400000;

// The grade field of an undo record, which is no grade.
constexpr uint8_t undoGrade = 0xff;

// One line of a log. A review has a grade of 1 ... 4 and its ms; a carry has
// grade 0 and `fromKey`: from its time on, `key` continues that history. An
// undo has undoGrade and takes back the review of `key` at undoneTimeMs(),
// kept in `fromKey`'s place: a record stays four words.
struct LogRecord {
    int64_t timeMs = 0;
    uint64_t key = 0;
    uint64_t fromKey = 0;
    uint32_t ms = 0;
    uint8_t grade = 0;

    bool isCarry() const { return grade == 0; }
    bool isUndo() const { return grade == undoGrade; }
    bool isReview() const { return grade >= 1 && grade <= 4; }
    int64_t undoneTimeMs() const { return int64_t(fromKey); }
};

inline LogRecord undoRecord(int64_t timeMs, uint64_t key, int64_t undoneTimeMs) {
    return {timeMs, key, uint64_t(undoneTimeMs), 0, undoGrade};
}

struct LogFile {
    std::string name;               // the file name in .vantle/reviews/
    std::string refused;            // why it was not read; then it has no records
    size_t skippedLines = 0;        // lines not of a record's shape, a torn last line among them
    std::vector<LogRecord> records; // in line order
    // Where the reading stopped, so that a later one reads only what the log gained.
    uint64_t device = 0;
    uint64_t inode = 0;
    uint64_t wholeBytes = 0; // up to the last line feed read
    uint64_t readBytes = 0;  // everything read, a torn last line included
    int64_t modifiedNs = 0;
    std::string lastBytes = {}; // the end of the whole lines read, to tell the same log again
};

struct Logs {
    std::string refused;        // why .vantle/reviews could not be read; empty when absent
    std::vector<LogFile> files; // in byte order of their names
    ParameterFiles parameters;  // .vantle/parameters: which parameters are in force when
};

// The name of a device's `part`-th log: {device}.tsv, {device}-2.tsv, ...
std::string logFileName(const std::string& device, unsigned part);

// Every log of the memorybase, and its parameters files. A missing .vantle or
// reviews folder gives none; a folder on the way that is a link or no folder
// is refused, not followed.
Logs readLogs(const std::string& memorybase);
// The logs' names alone (and why the folder is refused), nothing read.
Logs listLogs(const std::string& memorybase);

// What one log gained since `file` was read (by readLogs or this): its new
// records go to `gained`, its counts move on. Replaced when it is not the log
// read before (another file, shorter, refused or gone): nothing it held is
// then to be trusted, and the logs are read again whole.
enum class LogGrowth { Unchanged, Grew, Replaced };
LogGrowth readLogGrowth(const std::string& memorybase, LogFile& file,
                        std::vector<LogRecord>& gained);

// Reads each *.tsv of .vantle/{folderName} of the memorybase in byte order of
// the names (into `names`), as the logs are read: handed to `read` with its
// index and its bytes, or with the reason it was refused. Returns why the
// folder could not be read; empty when it was, or when it does not exist.
std::string readTsvFolder(const std::string& memorybase, const char* folderName,
                          const char* folderPath, std::vector<std::string>& names,
                          const std::function<void(size_t, std::string_view, std::string)>& read);

// The records of the bytes of one log, appended to `file`, with the lines
// skipped counted.
void parseLog(std::string_view bytes, LogFile& file);

// The device a log belongs to: its name without `.tsv` and without a
// `-{n}` of a later log of the same device.
std::string_view logDevice(std::string_view logName);

// The path a path field names (escapePath's `\\`, `\t`, `\n`, `\r` undone); false when it has an
// unknown escape or is empty.
bool unescapeLogPath(std::string_view field, std::string& path);
