#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "logs.h"
#include "result.h"

// Keeping answers: this installation appends to its own log,
// .vantle/reviews/{device}.tsv of the memorybase, and to nothing else.

// Where the device id is kept: $XDG_CONFIG_HOME/vantle/device, or
// ~/.config/vantle/device when XDG_CONFIG_HOME is unset, empty or relative.
// Empty when no home folder is known.
std::string deviceFilePath();
// This installation's device id, 16 lowercase hex digits, read from `path`; a
// random one is made and kept there when the file does not exist yet.
Result<std::string> loadDeviceId(const std::string& path = deviceFilePath());

// `file` relative to `memorybase` with `/` between folders, both with links
// resolved; nothing when it does not lie inside.
std::optional<std::string> pathInMemorybase(const std::string& memorybase, const std::string& file);

// Appends records to this device's log. Every record is one write() of one
// line, under flock when it can be had within a few ms, to a regular file of
// one link inside a real .vantle/reviews folder: when .vantle, reviews or the
// log is a link or not a folder or a regular file, or the log has other hard
// links, nothing is written. A log past logTurnBytes is followed by the
// device's next file. Each call gives the reason it wrote nothing
// (empty when it wrote), as the system names it ("Read-only file system").
// A folder of .vantle with one appended file per device.
struct LogFolder {
    const char* name;   // below .vantle
    const char* path;   // as shown: .vantle/{name}
    const char* header; // the first line of each file, its line feed included
};
constexpr LogFolder reviewLogFolder{reviewsFolderName, reviewsFolderPath, logHeaderLine};
constexpr LogFolder parameterLogFolder{parametersFolderName, parametersFolderPath,
                                       parametersHeaderLine};

class Recorder {
  public:
    // Appends to the review logs, or to the files of `folder`.
    explicit Recorder(const LogFolder& folder = reviewLogFolder) : folder(folder) {}
    ~Recorder();
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    // Opens the memorybase for this device (the id from loadDeviceId()).
    // Nothing is created until the first record.
    std::string open(const std::string& memorybase);
    std::string open(const std::string& memorybase, const std::string& device);
    void close();
    bool isOpen() const { return memorybaseFd >= 0; }

    // A review of `key` with `grade` 1 ... 4, the answer having taken `ms`
    // (longer than a day is written as a day), in the question file `path`
    // relative to the memorybase, at `timeMs` (Unix ms).
    std::string record(uint64_t key, uint8_t grade, uint32_t ms, std::string_view path,
                       int64_t timeMs);
    // From `timeMs` on, `key` continues the history of `fromKey`.
    std::string recordCarry(uint64_t key, uint64_t fromKey, std::string_view path, int64_t timeMs);
    // At `timeMs`, takes back the review of `key` recorded at `undoneTimeMs`.
    std::string recordUndo(uint64_t key, int64_t undoneTimeMs, std::string_view path,
                           int64_t timeMs);
    // Appends `line`, one whole line ended by its line feed, under the same rules.
    std::string appendLine(std::string_view line);
    // Makes what was appended since the last sync durable (the end of a run,
    // quitting): records themselves are not synced one by one.
    std::string sync();

    // The name in .vantle/reviews/ of the log appended to last.
    const std::string& logName() const { return name; }

  private:
    std::string append(std::string_view line);
    std::string appendOnce(std::string_view line, bool& lost);
    std::string appendLocked(int folderFd, int fd, std::string_view line, bool& lost);

    LogFolder folder;
    int memorybaseFd = -1;
    std::string device;
    unsigned part = 1; // the device's file appended to: {device}.tsv, {device}-2.tsv, ...
    std::string name;
    bool unsynced = false;
};
