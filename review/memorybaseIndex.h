#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "carry.h"
#include "catalogue.h"
#include "due.h"
#include "fileCheck.h"
#include "keyMap.h"
#include "logs.h"
#include "replay.h"

class SeenFiles;

// The one index of a memorybase: every question file with its check and its
// catalogue, and the history its logs replay to. It follows the memorybase
// change by change: a changed file is read again alone, a record appended
// after all others is applied in place. The due counts, the due order and the
// runs of a folder derive from it. Not shared between threads: its owner
// keeps it on one.

struct IndexedFile {
    std::string path;      // relative to the memorybase, `/` between folders
    FileIdentity identity; // of the content indexed
    bool unreadable = false;
    // The error with its position (or why it is unreadable), the warnings and
    // the question count, as the file check gives them.
    TextCheck check;
    std::vector<CatalogueQuestion> questions; // of a good file, in file order
    // The questions of its last readable content, as the carry rule compares
    // them: a file passing through a broken state keeps the ones before.
    std::vector<QuestionPrint> prints;
    // The keys whose first place in the memorybase is here.
    DueCount count;

    bool isGood() const { return !unreadable && !check.broken(); }
};

class MemorybaseIndex {
  public:
    explicit MemorybaseIndex(std::string memorybase);

    const std::string& memorybase() const { return base; }
    // Why the memorybase itself cannot be read; empty when it can.
    const std::string& unreadable() const { return unreadableReason; }

    // Reads every question file, on `threads` threads (0: one per core),
    // while the logs are read and replayed, judged at `nowMs`.
    void load(int64_t nowMs, unsigned threads = 0);

    // Question files

    // Every file found, in byte order of their paths; broken and unreadable ones too.
    const std::map<std::string, IndexedFile, std::less<>>& files() const { return entries; }
    const IndexedFile* file(std::string_view relative) const;
    // Looks at `relative` again: read again when what identifies its content
    // changed, dropped when it is gone, added when it is new. True when its
    // entry changed.
    // A change is a sighting: when the file read before and reads now, its
    // edits are carried (takeSightings), unless `sight` says the reader knows
    // them already (the editor's own save).
    enum class Sight : bool { Compare, Known };
    bool updateFile(const std::string& relative, Sight sight = Sight::Compare);
    // Finds the question files below `folder` (relative, "" for the whole
    // memorybase) again: new ones read, gone ones dropped, the others looked
    // at as updateFile does.
    void updateFiles(std::string_view folder = {});
    // The carries the changes seen since the last call call for, by file.
    struct Sighting {
        std::string path;
        std::vector<CarryPair> carries;
    };
    std::vector<Sighting> takeSightings() { return std::exchange(sightings, {}); }
    // After load: every file whose content differs from what `seen` kept of
    // it is a sighting, compared with the prints kept; a file that does not
    // read now takes the prints it last read with. A file never seen carries
    // nothing.
    void compareWithSeen(const SeenFiles& seen);
    // What is seen of every file now, for the next start to compare with.
    SeenFiles seenFiles() const;
    // Whether files keep their questions' prints for sightings (on by
    // default); a reader that only counts spares their time and memory.
    void keepPrints(bool keep) { withPrints = keep; }
    // Whether files are linted for their warnings (on by default).
    void findWarnings(bool find) { withWarnings = find; }
    // Called on the thread that read a file, with the questions it gave (none
    // for a file that is not good), each time a file's content is read.
    using ReadObserver =
        std::function<void(const IndexedFile& file, const std::vector<std::unique_ptr<Question>>&)>;
    void observeReads(ReadObserver observer) { reads = std::move(observer); }

    // The history

    const History& history() const { return replayed; }
    // The logs as read: names, refusals, skipped lines (their records are not kept).
    const Logs& logs() const { return logFiles; }
    // Reads what every log gained, and any new log. Records later than all
    // applied so far are applied in place; any other makes the history replay.
    void updateLogs();
    // The same for one log, by its file name; a log not known yet is read whole.
    void updateLog(const std::string& name);
    // Moves the clock on: the due counts of a new day, and records whose time
    // has come. An earlier time leaves it where it is.
    void setNow(int64_t nowMs);
    int64_t now() const { return nowAt; }
    // How many times the history was replayed from the logs.
    size_t replays() const { return replayCount; }

    // What derives from it

    // The good files' catalogue, for the due order and the listings.
    Catalogue catalogue() const;
    DueCount total() const { return totals; }
    // The counts of a folder (relative, "" for the memorybase) that holds a good file.
    const DueCount* folderCount(std::string_view folder) const;
    // Every folder that holds a good file, with its counts.
    std::vector<std::pair<std::string, DueCount>> folderCounts() const;
    // New questions today's limit still lets in.
    int32_t newLeftToday() const { return std::max(newPerDay - begunToday, 0); }
    // Due practice of `folder` (relative, "" for all), as planDue orders it.
    DuePlan planDue(std::string_view folder = {}) const;

    // What changed since the last call: the files and folders whose counts
    // changed, and the files whose check changed or that came or went.
    struct Changes {
        std::set<std::string> counts;
        std::set<std::string> checks;
        std::vector<uint64_t> states; // keys whose state changed
        bool allStates = false;       // the history was replayed
        bool empty() const {
            return counts.empty() && checks.empty() && states.empty() && !allStates;
        }
    };
    Changes takeChanges() { return std::exchange(changes, {}); }

  private:
    struct Place {
        IndexedFile* file;
        uint32_t position;
    };
    struct KeyPlaces {
        std::vector<Place> places; // in memorybase order
        IndexedFile* countedIn = nullptr;
        uint8_t counted = 0; // what it counts as there: 0 scheduled, 1 due, 2 new
    };
    struct FolderCount {
        DueCount count;
        size_t goodFiles = 0;
    };

    IndexedFile& put(IndexedFile file);
    void drop(const std::string& relative);
    void place(IndexedFile& file);
    void unplace(IndexedFile& file);
    void recount(uint64_t key);
    void recountAll();
    void adjust(IndexedFile* file, uint8_t counted, int delta);
    void readAndReplay();
    void afterReplay();
    void applyGained(std::vector<std::pair<size_t, LogRecord>>& gained);
    void countBegun();
    std::string absolute(std::string_view relative) const;

    std::string base;
    std::string unreadableReason;
    std::map<std::string, IndexedFile, std::less<>> entries;
    std::unordered_map<uint64_t, KeyPlaces, KeyHash> keys;
    // Looked up by the views of paths, without a string made for each.
    struct PathHash {
        using is_transparent = void;
        size_t operator()(std::string_view path) const {
            return std::hash<std::string_view>()(path);
        }
    };
    std::unordered_map<std::string, FolderCount, PathHash, std::equal_to<>> folders;
    // While the whole memorybase is read: the files' counts alone, the
    // folders' summed once at the end, and no changes told.
    bool bulk = false;
    bool withPrints = true;
    bool withWarnings = true;
    DueCount totals;
    ReadObserver reads;

    Logs logFiles;
    History replayed;
    KeySet carriedAway;
    int32_t begunToday = 0;
    int64_t nowAt = 0;
    int32_t today = 0;
    int64_t latestApplied = INT64_MIN; // the time of the latest record applied
    std::string latestLog;             // the log it came from
    int64_t firstLater = INT64_MAX;    // the earliest record later than now
    size_t replayCount = 0;
    Changes changes;
    std::vector<Sighting> sightings;
};
