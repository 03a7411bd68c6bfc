/*
 * Indexes the question files of a memorybase and keeps, per file, per folder and in total, how
 * many questions are due or new. load() reads everything once; afterwards the update methods and
 * setNow() move the index on by what changed. Files enter and leave through place() and unplace(),
 * which maintain the places of each key, and recount() decides from the replayed history where and
 * as what a key counts. Gained log records are applied one by one, while a replaced log, an undo
 * or a record out of order causes a whole replay, followed by afterReplay() and recountAll(). What
 * moved is gathered in `changes`.
 */
#include "memorybaseIndex.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <sys/stat.h>
#include <system_error>
#include <thread>

#include "dates.h"
#include "findFiles.h"
#include "seenFiles.h"
#include "threads.h"

namespace {

// The folders that hold `path`, from the nearest up to the memorybase ("").
template <typename Visit> void forEachFolder(std::string_view path, Visit&& visit) {
    // For "a/b/c.md" this visits "a/b", "a" and "", for "c.md" only "". The test comes after the
    // visit, so the memorybase itself is visited too.
    for (;;) {
        const size_t slash = path.rfind('/');
        path = slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
        visit(path);
        if (path.empty()) {
            return;
        }
    }
}

constexpr uint8_t scheduled = 0;
constexpr uint8_t due = 1;
constexpr uint8_t fresh = 2;

// A file read: its entry and, for the observer, the questions it gave.
struct Reading {
    std::string relative;
    std::string path;
    std::string unreadable; // known before any read: a folder that could not be listed
    IndexedFile file;
};

// Moves the check out of `checked` but leaves its questions, which the callers still hand to
// `reads`. The check is asked whether it is broken before it is moved.
IndexedFile indexedFile(std::string relative, CheckedFile& checked, bool withPrints) {
    IndexedFile file;
    file.path = std::move(relative);
    file.identity = checked.identity;
    file.unreadable = checked.unreadable;
    file.questions = catalogueFile({}, checked.questions).questions;
    if (withPrints && !checked.unreadable && !checked.check.broken()) {
        file.prints = questionPrints(checked.questions);
    }
    file.check = std::move(checked.check);
    return file;
}

// Whether `kept` holds `prints`, without unpacking it.
bool samePrints(const SeenFile& kept, const std::vector<QuestionPrint>& prints) {
    if (kept.questions.size() != prints.size()) {
        return false;
    }
    std::string_view canonical = kept.canonical;
    for (size_t k = 0; k < prints.size(); ++k) {
        const SeenFile::Packed& packed = kept.questions[k];
        const QuestionPrint& print = prints[k];
        // The canonical texts of `kept` lie end to end in one string, so each is compared as the
        // front slice and then cut off. The size tests come first and also catch a string shorter
        // than its entries claim.
        if (packed.key != print.key || packed.textEnd != print.textEnd ||
            packed.size != print.canonical.size() || canonical.size() < packed.size ||
            canonical.substr(0, packed.size) != print.canonical) {
            return false;
        }
        canonical.remove_prefix(packed.size);
    }
    return true;
}

} // namespace

MemorybaseIndex::MemorybaseIndex(std::string memorybase) : base(std::move(memorybase)) {}

std::string MemorybaseIndex::absolute(std::string_view relative) const {
    std::string path = base;
    if (!path.ends_with('/')) {
        path += '/';
    }
    path += relative;
    return path;
}

void MemorybaseIndex::load(int64_t nowMs, unsigned threads) {
    entries.clear();
    keys.clear();
    folders.clear();
    totals = {};
    unreadableReason.clear();
    // Set before the replay thread starts, because readAndReplay() reads `nowAt` there; until the
    // join, this thread leaves the history alone.
    nowAt = nowMs;
    today = dayOf(nowMs);
    changes = {};

    // The logs are read and replayed while the question files are read.
    std::jthread replaying([this] { readAndReplay(); });

    std::vector<Reading> readings;
    struct stat info;
    if (stat(base.c_str(), &info) != 0) {
        unreadableReason = std::generic_category().message(errno);
    } else if (!S_ISDIR(info.st_mode)) {
        unreadableReason = "not a folder";
    } else {
        std::vector<FoundPath> found = findQuestionFiles(base);
        // The length of the base with its slash: for "/m" it is 3, and "/m/a/b.md" becomes
        // "a/b.md". The std::min() below keeps substr() in range for a path no longer than the
        // base.
        const size_t prefix = base.ends_with('/') ? base.size() : base.size() + 1;
        if (found.size() == 1 && !found[0].unreadable.empty() && found[0].path == base) {
            unreadableReason = found[0].unreadable;
            found.clear();
        }
        readings.reserve(found.size());
        for (FoundPath& entry : found) {
            std::string relative = entry.path.substr(std::min(prefix, entry.path.size()));
            readings.push_back(
                {std::move(relative), std::move(entry.path), std::move(entry.unreadable), {}});
        }
    }
    // Each fetch_add() hands an index to one thread, so a Reading is written without a lock; the
    // vector must not be resized meanwhile. Relaxed order is enough because the results are used
    // only after the threads are joined. `reads` may be called from several threads at once and
    // has to bear that.
    std::atomic<size_t> next{0};
    auto readUnclaimed = [&] {
        for (size_t k; (k = next.fetch_add(1, std::memory_order_relaxed)) < readings.size();) {
            Reading& reading = readings[k];
            if (!reading.unreadable.empty()) {
                reading.file.path = reading.relative;
                reading.file.unreadable = true;
                reading.file.check.error = reading.unreadable;
                continue;
            }
            CheckedFile checked = checkAndLoadQuestionFile(
                reading.path, withWarnings ? Warnings::Found : Warnings::Skipped);
            reading.file = indexedFile(reading.relative, checked, withPrints);
            if (reads) {
                reads(reading.file, checked.questions);
            }
        }
    };
    const unsigned count =
        unsigned(std::min<size_t>(threads != 0 ? threads : coreCount(), readings.size()));
    {
        std::vector<std::jthread> pool;
        for (unsigned t = 1; t < count; ++t) {
            pool.emplace_back(readUnclaimed);
        }
        readUnclaimed();
    }
    // Placing a file recounts its keys, which reads the replayed history, so the replay must be
    // finished first.
    replaying.join();
    afterReplay();
    size_t questions = 0;
    for (const Reading& reading : readings) {
        questions += reading.file.questions.size();
    }
    keys.reserve(questions);
    // While `bulk` is set, adjust() changes only the figures of the files. The loop after the
    // placing sums them into totals and folders; without the flag they would be counted there
    // twice.
    bulk = true;
    for (Reading& reading : readings) {
        put(std::move(reading.file));
    }
    bulk = false;
    for (auto& entry : entries) {
        // A named reference, not a structured binding: clang before 16 lets no
        // lambda capture a binding.
        const IndexedFile& file = entry.second;
        totals.due += file.count.due;
        totals.fresh += file.count.fresh;
        if (file.isGood()) {
            forEachFolder(entry.first, [&](std::string_view folder) {
                DueCount& count = folders.find(folder)->second.count;
                count.due += file.count.due;
                count.fresh += file.count.fresh;
            });
        }
    }
    changes = {};
}

// Question files

const IndexedFile* MemorybaseIndex::file(std::string_view relative) const {
    const auto found = entries.find(relative);
    return found == entries.end() ? nullptr : &found->second;
}

IndexedFile& MemorybaseIndex::put(IndexedFile file) {
    if (!bulk) {
        changes.checks.insert(file.path);
        changes.counts.insert(file.path);
    }
    auto found = entries.find(file.path);
    // The old version is unplaced while its questions are still there to name its keys, and the
    // new one is placed only once stored, because a Place keeps the address of the entry in the
    // map.
    if (found != entries.end()) {
        unplace(found->second);
        found->second = std::move(file);
    } else {
        const std::string path = file.path;
        found = entries.emplace(path, std::move(file)).first;
    }
    place(found->second);
    return found->second;
}

void MemorybaseIndex::drop(const std::string& relative) {
    const auto found = entries.find(relative);
    if (found == entries.end()) {
        return;
    }
    changes.checks.insert(relative);
    changes.counts.insert(relative);
    unplace(found->second);
    entries.erase(found);
}

void MemorybaseIndex::place(IndexedFile& file) {
    if (!file.isGood()) {
        return;
    }
    forEachFolder(file.path, [&](std::string_view folder) {
        auto found = folders.find(folder);
        if (found == folders.end()) {
            found = folders.emplace(std::string(folder), FolderCount()).first;
        }
        // Counts the good files anywhere below the folder, so that unplace() knows when the
        // folder's entry can go.
        ++found->second.goodFiles;
        if (!bulk) {
            changes.counts.emplace(folder);
        }
    });
    for (uint32_t q = 0; q < file.questions.size(); ++q) {
        const uint64_t key = file.questions[q].key;
        std::vector<Place>& places = keys[key].places;
        // Memorybase order: by path, then by position; mostly a key's only place.
        auto at = std::find_if(places.begin(), places.end(), [&](const Place& p) {
            return p.file != &file && p.file->path > file.path;
        });
        places.insert(at, {&file, q});
        // If the new place is now the key's first, its count moves here from the file that held
        // it.
        recount(key);
    }
}

void MemorybaseIndex::unplace(IndexedFile& file) {
    if (!file.isGood()) {
        return;
    }
    for (const CatalogueQuestion& question : file.questions) {
        const auto found = keys.find(question.key);
        if (found == keys.end()) {
            continue;
        }
        std::vector<Place>& places = found->second.places;
        places.erase(std::remove_if(places.begin(), places.end(),
                                    [&](const Place& p) { return p.file == &file; }),
                     places.end());
        // recount() needs a first place, so with none left the key's figure is taken back here.
        // Otherwise recount() moves it to the file now first; this file must still exist for that,
        // as `countedIn` may point to it.
        if (places.empty()) {
            adjust(found->second.countedIn, found->second.counted, -1);
            keys.erase(found);
        } else {
            recount(question.key);
        }
    }
    // Comes after the keys, so that their figures are taken back while the folder entries still
    // exist.
    forEachFolder(file.path, [&](std::string_view folder) {
        const auto count = folders.find(folder);
        if (count != folders.end() && --count->second.goodFiles == 0) {
            folders.erase(count);
        }
        changes.counts.emplace(folder);
    });
}

bool MemorybaseIndex::updateFile(const std::string& relative, Sight sight) {
    const std::string path = absolute(relative);
    struct stat info;
    const auto found = entries.find(relative);
    if (stat(path.c_str(), &info) != 0) {
        // Only these two errors count as the file being gone. After any other the file is read all
        // the same and its entry replaced by the outcome.
        if (errno == ENOENT || errno == ENOTDIR) {
            const bool known = found != entries.end();
            drop(relative);
            return known;
        }
    } else if (found != entries.end() && found->second.identity == identityOf(info)) {
        return false;
    }
    CheckedFile checked =
        checkAndLoadQuestionFile(path, withWarnings ? Warnings::Found : Warnings::Skipped);
    IndexedFile file = indexedFile(relative, checked, withPrints);
    if (reads) {
        reads(file, checked.questions);
    }
    if (found != entries.end()) {
        std::vector<QuestionPrint>& before = found->second.prints;
        // A broken file inherits the prints of its predecessor, so that, once good again, it is
        // compared with its last good content. They are taken out before put() overwrites the old
        // entry.
        if (!file.isGood()) {
            file.prints = std::move(before);
        } else if (sight == Sight::Compare && !before.empty()) {
            std::vector<CarryPair> carries =
                carriesAcrossEdit(before, file.prints,
                                  [this](uint64_t key) { return replayed.find(key) != nullptr; });
            if (!carries.empty()) {
                sightings.push_back({relative, std::move(carries)});
            }
        }
    }
    put(std::move(file));
    return true;
}

void MemorybaseIndex::compareWithSeen(const SeenFiles& seen) {
    if (!withPrints) {
        return;
    }
    auto hasState = [this](uint64_t key) { return replayed.find(key) != nullptr; };
    for (auto& [path, file] : entries) {
        const SeenFile* kept = seen.find(path);
        if (kept == nullptr || kept->questionCount() == 0) {
            continue;
        }
        if (!file.isGood()) {
            // Nothing can be compared yet; with these prints a later updateFile() can do so when
            // the file is good again.
            file.prints = kept->prints();
            continue;
        }
        // By content, not by identity: a file rewritten in place within one
        // tick of the clock keeps its size and times.
        if (samePrints(*kept, file.prints)) {
            continue;
        }
        const std::vector<QuestionPrint> before = kept->prints();
        std::vector<CarryPair> carries = carriesAcrossEdit(before, file.prints, hasState);
        if (!carries.empty()) {
            sightings.push_back({path, std::move(carries)});
        }
    }
}

SeenFiles MemorybaseIndex::seenFiles() const {
    SeenFiles seen(seenFilesBase(base));
    for (const auto& [path, file] : entries) {
        // A file that could not even be listed has nothing to identify it by.
        if (file.unreadable && file.identity == FileIdentity() && file.prints.empty()) {
            continue;
        }
        SeenFile kept;
        kept.path = path;
        kept.identity = file.identity;
        kept.setPrints(file.prints);
        seen.append(std::move(kept));
    }
    return seen;
}

void MemorybaseIndex::updateFiles(std::string_view folder) {
    const std::string top = folder.empty() ? base : absolute(folder);
    std::vector<FoundPath> found = findQuestionFiles(top);
    const size_t prefix = top.ends_with('/') ? top.size() : top.size() + 1;
    // The slash bounds the range walked below: for folder "a" the prefix "a/" leaves "ab/x.md"
    // out, and the empty prefix takes in every entry. The walk relies on the entries being sorted
    // by path.
    const std::string under = folder.empty() ? std::string() : std::string(folder) + '/';
    std::set<std::string, std::less<>> now;
    for (FoundPath& entry : found) {
        if (entry.path.size() <= prefix) {
            continue; // the folder itself could not be listed, or is gone
        }
        std::string relative = under + entry.path.substr(prefix);
        if (!entry.unreadable.empty()) {
            const IndexedFile* known = file(relative);
            // An entry put again with the same reason would show up in `changes` though nothing
            // changed.
            if (known == nullptr || !known->unreadable || known->check.error != entry.unreadable) {
                IndexedFile unlisted;
                unlisted.path = relative;
                unlisted.unreadable = true;
                unlisted.check.error = entry.unreadable;
                put(std::move(unlisted));
            }
        } else {
            updateFile(relative);
        }
        now.insert(std::move(relative));
    }
    // Collected first, as drop() erases from the map being walked. If the folder itself is gone,
    // `now` is empty and all entries below it are dropped.
    std::vector<std::string> gone;
    for (auto it = entries.lower_bound(under); it != entries.end() && it->first.starts_with(under);
         ++it) {
        if (!now.contains(it->first)) {
            gone.push_back(it->first);
        }
    }
    for (const std::string& path : gone) {
        drop(path);
    }
}

// The counts

void MemorybaseIndex::adjust(IndexedFile* file, uint8_t counted, int delta) {
    // A key not counted before has no file, and a scheduled one is in no figure, so there is
    // nothing to move.
    if (file == nullptr || counted == scheduled) {
        return;
    }
    auto bump = [&](DueCount& count) {
        size_t& figure = counted == due ? count.due : count.fresh;
        figure = size_t(int64_t(figure) + delta);
    };
    bump(file->count);
    if (bulk) {
        return;
    }
    bump(totals);
    changes.counts.insert(file->path);
    forEachFolder(file->path, [&](std::string_view folder) {
        const auto found = folders.find(folder);
        if (found != folders.end()) {
            bump(found->second.count);
        }
        changes.counts.emplace(folder);
    });
}

void MemorybaseIndex::recount(uint64_t key) {
    const auto found = keys.find(key);
    if (found == keys.end()) {
        return;
    }
    KeyPlaces& entry = found->second;
    // A key counts once, at its first place. With places in "a.md" and "b.md" it counts in "a.md"
    // alone, and in "b.md" once "a.md" is gone. The list is not empty here, because unplace()
    // erases a key with its last place.
    const Place& first = entry.places.front();
    const KeyState* state = replayed.find(key);
    uint8_t counted = fresh;
    if (state != nullptr) {
        const double cooldown = first.file->questions[first.position].cooldown;
        // Due from the due day on: with due day 100 the key is scheduled on day 99 and due on day
        // 100. The cooldown is that of the first place, so a new first place can change the
        // outcome.
        counted = today >= dueDayOf(*state, cooldown) ? due : scheduled;
    }
    // Without this, each recountAll() would report files and folders whose figures did not move.
    if (entry.countedIn == first.file && entry.counted == counted) {
        return;
    }
    adjust(entry.countedIn, entry.counted, -1);
    adjust(first.file, counted, +1);
    entry.countedIn = first.file;
    entry.counted = counted;
}

void MemorybaseIndex::recountAll() {
    for (const auto& [key, entry] : keys) {
        recount(key);
    }
}

// Null for a folder with no good file below it, which differs from a count of zero.
const DueCount* MemorybaseIndex::folderCount(std::string_view folder) const {
    const auto found = folders.find(folder);
    return found == folders.end() ? nullptr : &found->second.count;
}

std::vector<std::pair<std::string, DueCount>> MemorybaseIndex::folderCounts() const {
    std::vector<std::pair<std::string, DueCount>> all;
    all.reserve(folders.size());
    for (const auto& [folder, count] : folders) {
        all.emplace_back(folder, count.count);
    }
    return all;
}

Catalogue MemorybaseIndex::catalogue() const {
    Catalogue catalogue;
    catalogue.unreadable = unreadableReason;
    catalogue.files.reserve(entries.size());
    for (const auto& [path, entry] : entries) {
        if (entry.isGood()) {
            catalogue.files.push_back({path, entry.questions});
        } else if (entry.unreadable) {
            catalogue.skipped.push_back({path, entry.check.error, {}, -1, -1});
        } else {
            catalogue.skipped.push_back(
                {path, {}, entry.check.error, entry.check.row, entry.check.column});
        }
    }
    return catalogue;
}

DuePlan MemorybaseIndex::planDue(std::string_view folder) const {
    // The leading :: names the free function, which this member would otherwise hide.
    return ::planDue(catalogue(), replayed, nowAt, folder);
}

// The history

void MemorybaseIndex::readAndReplay() {
    logFiles = readLogs(base);
    replayed = replay(logFiles, nowAt);
    ++replayCount;
    changes.allStates = true;
    // `latestApplied` and `latestLog` mark the last record in replay order, by time and then log
    // name; applyGained() compares against them. At equal times in "a.tsv" and "b.tsv" the mark is
    // "b.tsv". `firstLater` is the earliest record still ahead of `nowAt`, INT64_MAX when there is
    // none, and tells setNow() when to replay.
    latestApplied = INT64_MIN;
    latestLog.clear();
    firstLater = INT64_MAX;
    for (LogFile& log : logFiles.files) {
        for (const LogRecord& record : log.records) {
            if (record.timeMs > nowAt) {
                firstLater = std::min(firstLater, record.timeMs);
            } else if (record.timeMs > latestApplied ||
                       (record.timeMs == latestApplied && log.name > latestLog)) {
                latestApplied = record.timeMs;
                latestLog = log.name;
            }
        }
        // What the history needs of them is in it now.
        log.records = {};
    }
}

void MemorybaseIndex::countBegun() {
    begunToday = 0;
    for (const auto& [key, state] : replayed.states) {
        // With a carry from A to B, both begun today, only B is counted.
        if (state.firstDay == today && !carriedAway.contains(key)) {
            ++begunToday;
        }
    }
}

// The carried keys must be gathered before countBegun() asks for them. Between replays
// applyGained() keeps both up to date step by step.
void MemorybaseIndex::afterReplay() {
    carriedAway = KeySet();
    for (const AppliedCarry& carry : replayed.carries) {
        carriedAway.insert(carry.fromKey);
    }
    countBegun();
}

void MemorybaseIndex::updateLogs() {
    Logs listed = listLogs(base);
    // A new fit or retention changes the schedule from its time on: the
    // history is replayed whole (the files are a line per fit).
    ParameterFiles parameters = readParameterFiles(base);
    bool replaced = listed.refused != logFiles.refused || !(parameters == logFiles.parameters);
    std::vector<std::pair<size_t, LogRecord>> gained;
    std::vector<LogRecord> records;
    std::vector<LogFile> merged;
    merged.reserve(listed.files.size());
    size_t known = 0;
    // Merges two lists in byte order of names. A known log keeps its reading position, so only its
    // growth is read. With a and c known and a and b listed, a is kept, b is new, and c is left
    // over, which the test after the loop takes as a log gone.
    for (LogFile& name : listed.files) {
        while (known < logFiles.files.size() && logFiles.files[known].name < name.name) {
            replaced = true; // a log gone
            ++known;
        }
        if (known < logFiles.files.size() && logFiles.files[known].name == name.name) {
            merged.push_back(std::move(logFiles.files[known++]));
        } else {
            merged.push_back(std::move(name));
        }
    }
    replaced = replaced || known < logFiles.files.size();
    logFiles.files = std::move(merged);
    logFiles.refused = std::move(listed.refused);
    for (size_t k = 0; k < logFiles.files.size() && !replaced; ++k) {
        records.clear();
        replaced = readLogGrowth(base, logFiles.files[k], records) == LogGrowth::Replaced;
        for (const LogRecord& record : records) {
            // The index can stand for the name when sorting, because the logs are in name order.
            gained.push_back({k, record});
        }
    }
    // The gains are dropped: the replay reads these records from the logs again, and applying them
    // too would count them twice.
    if (replaced) {
        gained.clear();
        readAndReplay();
        afterReplay();
        recountAll();
        return;
    }
    applyGained(gained);
}

void MemorybaseIndex::updateLog(const std::string& name) {
    auto at =
        std::lower_bound(logFiles.files.begin(), logFiles.files.end(), name,
                         [](const LogFile& file, const std::string& n) { return file.name < n; });
    if (at == logFiles.files.end() || at->name != name) {
        LogFile log;
        log.name = name;
        at = logFiles.files.insert(at, std::move(log));
    }
    std::vector<LogRecord> records;
    if (readLogGrowth(base, *at, records) == LogGrowth::Replaced) {
        readAndReplay();
        afterReplay();
        recountAll();
        return;
    }
    // Taken after the insertion, which shifts the logs behind it. `latestLog` is a name, so the
    // shift leaves it right.
    const size_t k = size_t(at - logFiles.files.begin());
    std::vector<std::pair<size_t, LogRecord>> gained;
    gained.reserve(records.size());
    for (const LogRecord& record : records) {
        gained.push_back({k, record});
    }
    applyGained(gained);
}

void MemorybaseIndex::applyGained(std::vector<std::pair<size_t, LogRecord>>& gained) {
    // Replay order: by time, equal times by log, then line.
    std::stable_sort(gained.begin(), gained.end(), [](const auto& a, const auto& b) {
        return a.second.timeMs != b.second.timeMs ? a.second.timeMs < b.second.timeMs
                                                  : a.first < b.first;
    });
    auto later = std::find_if(gained.begin(), gained.end(),
                              [&](const auto& g) { return g.second.timeMs > nowAt; });
    // Records ahead of the clock are not applied but leave their earliest time in `firstLater`;
    // when the clock gets there, setNow() has them read from the logs again.
    for (auto it = later; it != gained.end(); ++it) {
        firstLater = std::min(firstLater, it->second.timeMs);
    }
    gained.erase(later, gained.end());
    if (gained.empty()) {
        return;
    }
    const auto& [firstLog, first] = gained.front();
    // An undo takes back a review applied already: only a replay leaves it out.
    const bool undoes =
        std::any_of(gained.begin(), gained.end(), [](const auto& g) { return g.second.isUndo(); });
    // Records can be applied only at the end of the replay order. With 1000 from "b.tsv" applied
    // last, a record of 900, or of 1000 from "a.tsv", belongs earlier and needs a replay; one of
    // 1000 from "b.tsv" or "c.tsv" can be applied. The earliest gained record decides for all, as
    // they are sorted.
    if (undoes || first.timeMs < latestApplied ||
        (first.timeMs == latestApplied && logFiles.files[firstLog].name < latestLog)) {
        readAndReplay();
        afterReplay();
        recountAll();
        return;
    }
    for (const auto& [log, record] : gained) {
        const size_t carriesBefore = replayed.carries.size();
        applyRecord(replayed, record);
        latestApplied = record.timeMs;
        latestLog = logFiles.files[log].name;
        if (!record.isCarry()) {
            const KeyState* state = replayed.find(record.key);
            // Only a first review begins a key; a second answer on the same day must not count it
            // again.
            if (state->reviews == 1 && state->firstDay == today) {
                ++begunToday;
            }
        } else if (replayed.carries.size() > carriesBefore) {
            // A history carried on counts once, under its new key.
            if (replayed.find(record.key)->firstDay == today) {
                ++begunToday;
            }
            // With 3 begun, a carry from A to B, both begun today, gives 4 and then 3 again.
            // insert() is true only the first time, so a second carry from A takes nothing off.
            if (carriedAway.insert(record.fromKey) &&
                replayed.find(record.fromKey)->firstDay == today) {
                --begunToday;
            }
        }
        changes.states.push_back(record.key);
        recount(record.key);
    }
}

void MemorybaseIndex::setNow(int64_t nowMs) {
    // The clock only moves on: an answer moves it to its own time, which may
    // be ahead of the system clock a later tick reads, and a replay judged at
    // that earlier time would leave the answer out again.
    if (nowMs <= nowAt) {
        return;
    }
    nowAt = nowMs;
    // A record once ahead is now in time. `today` is set before the replay because afterReplay()
    // and recountAll() judge by it.
    if (nowMs >= firstLater) {
        today = dayOf(nowMs);
        readAndReplay();
        afterReplay();
        recountAll();
        return;
    }
    // No record became current, so the history stands, but what is due and what was begun today
    // depend on the day. Within the same day nothing is recounted.
    if (const int32_t day = dayOf(nowMs); day != today) {
        today = day;
        countBegun();
        recountAll();
    }
}
