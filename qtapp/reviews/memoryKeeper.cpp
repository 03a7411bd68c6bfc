/*
 * Keeps the review state of one memorybase current across two threads. Changes enter as tasks
 * through post(): from the watcher after a short delay, from the clock, from answers and from
 * editor saves. A task works on the Indexed state, which belongs to the index thread once made;
 * the turn then packs what changed into a Told and queues take(), which merges it into the GUI
 * thread's copies and emits the signals. A generation number, raised by open(), marks results of
 * an earlier memorybase as outdated. Answers are written to the log first, and the index learns of
 * them by reading that log again.
 */
#include "memoryKeeper.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <utility>

#include "carry.h"
#include "dates.h"
#include "key.h"
#include "logs.h"
#include "memorybaseIndex.h"
#include "seenFiles.h"
#include "trainWindow.h"

MemoryKeeper* memoryKeeper = nullptr;

namespace {

// Changes come in bursts (a save replaces a file, a checkout many): one look
// after the burst.
constexpr int watchDelayMs = 100;
// How often the clock is looked at, for a new day and records whose time came.
constexpr int clockMs = 60000;

// The result is the key used in the counts and the path given to the watch, so both must be built
// here in the same form. With "/m" and "a/b.txt" it gives "/m/a/b.txt"; an empty `relative` gives
// the memorybase's own folder.
QString absolutePath(const std::string& memorybase, std::string_view relative) {
    std::string path = memorybase;
    if (!relative.empty()) {
        path += '/';
        path += relative;
    }
    // As the tree's model writes its paths: no doubled or trailing slash.
    return QDir::cleanPath(QFile::decodeName(QByteArray::fromStdString(path)));
}

} // namespace

// The index and what its thread keeps beside it.
struct MemoryKeeper::Indexed {
    // `base` is declared before `index`, so it takes its copy before the argument is moved from.
    // Swapping the two members would leave `base` with a moved-from string.
    explicit Indexed(std::string memorybase) : base(memorybase), index(std::move(memorybase)) {}
    std::string base;
    MemorybaseIndex index;
    // False until the first turn has told everything; later turns tell differences only.
    bool toldAll = false;
    // The carries of the editor's saves are written here, once the whole history is known.
    Recorder carries;
    std::string carryFailure;
    std::vector<uint64_t> carried; // the keys carried to, not told yet
    // What the watch was given, each path once.
    std::set<std::string> watchedFolders;
    std::set<std::string> watchedLogs;
    // These two are requests from a task to the end of its own turn: look for folders, or for
    // logs, that the watch does not have yet. post() clears both afterwards.
    bool walkedFolders = false;
    bool listedLogs = false;
    std::string seenFailure; // why the store could not be written, said once
};

// What one turn of the index thread tells the GUI thread.
struct MemoryKeeper::Told {
    bool all = false;
    // An entry without a value means that the path has no count any more, and take() removes it.
    QHash<QString, std::optional<DueCount>> counts;
    DueCount total;
    int32_t newLeft = 0;
    // Set when the whole map is to be replaced; otherwise `states` carries the single keys that
    // changed.
    std::optional<StateMap> allStates;
    std::shared_ptr<const ParameterSchedule> schedule;
    std::vector<std::pair<uint64_t, std::optional<KeyState>>> states;
    QStringList watch;
    std::vector<uint64_t> carried;
    std::string failure;
};

namespace {

// Every real folder below the memorybase but .vantle's, not through links.
std::vector<std::string> foldersBelow(const std::string& base) {
    namespace fs = std::filesystem;
    // The base itself is part of the result, so files added directly in it are noticed too.
    std::vector<std::string> folders{base};
    std::error_code error;
    fs::recursive_directory_iterator it(base, fs::directory_options::skip_permission_denied, error);
    for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        const fs::directory_entry& entry = *it;
        std::error_code ignored;
        // is_directory() follows links and is true for a link to a folder, hence the second test.
        // The iterator does not descend into linked folders either.
        if (!entry.is_directory(ignored) || entry.is_symlink(ignored)) {
            continue;
        }
        // Only at depth 0: a folder of the same name further down is an ordinary one and is kept.
        // Without stopping the recursion here, the folders inside would still be visited.
        if (it.depth() == 0 && entry.path().filename() == vantleFolderName) {
            it.disable_recursion_pending();
            continue;
        }
        folders.push_back(entry.path().native());
    }
    return folders;
}

} // namespace

namespace {

// The carries of edits made elsewhere, with the time they were seen.
void recordSightings(MemoryKeeper::Indexed& ix, int64_t at) {
    bool recorded = false;
    for (const MemorybaseIndex::Sighting& sighting : ix.index.takeSightings()) {
        if (!ix.carries.isOpen() && ix.carryFailure.empty()) {
            ix.carryFailure = ix.carries.open(ix.base);
        }
        for (const CarryPair& pair : sighting.carries) {
            if (!ix.carryFailure.empty()) {
                return;
            }
            ix.carryFailure = ix.carries.recordCarry(pair.key, pair.fromKey, sighting.path, at);
            if (ix.carryFailure.empty()) {
                ix.carried.push_back(pair.key);
                recorded = true;
            }
        }
    }
    // One sync for the whole batch, not one per carry. The index then reads the log again, so that
    // it takes in the carries just written.
    if (recorded) {
        ix.carryFailure = ix.carries.sync();
        ix.index.updateLog(ix.carries.logName());
    }
}

// Keeps what was read for the next start to compare with. Rewritten whole,
// so once per turn that changed a file, not per file.
void saveSeen(MemoryKeeper::Indexed& ix) {
    std::string failure;
    if (saveSeenFiles(ix.index.seenFiles(), &failure)) {
        // Forgetting the old reason after a success lets the same failure be printed again if it
        // comes back later.
        ix.seenFailure.clear();
    } else if (failure != ix.seenFailure) {
        std::fprintf(stderr, "%s\n", failure.c_str());
        ix.seenFailure = std::move(failure);
    }
}

} // namespace

MemoryKeeper::MemoryKeeper(QObject* parent) : QObject(parent) {
    // A single thread runs the tasks one after another in the order they were posted. The Indexed
    // state has no lock and relies on this.
    indexThread.setMaxThreadCount(1);
    indexThread.setExpiryTimeout(-1);
    // The watcher works on a thread of its own: Qt looks every new path up
    // among all the watched ones, which for thousands of files costs whole frames.
    watcher = new QFileSystemWatcher();
    // The watcher has no parent because Qt refuses to move an object that has one; the destructor
    // deletes it instead.
    watcher->moveToThread(&watching);
    QFileSystemWatcher* files = watcher;
    // A file replaced by a rename leaves the watch: the new one joins it.
    connect(files, &QFileSystemWatcher::fileChanged, files, [files](const QString& path) {
        if (!files->files().contains(path) && QFile::exists(path)) {
            files->addPath(path);
        }
    });
    // `this` as the context brings the call to the keeper's own thread, so the sets of changed
    // paths are touched from one thread only.
    connect(files, &QFileSystemWatcher::fileChanged, this,
            [this](const QString& path) { onWatched(path, false); });
    connect(files, &QFileSystemWatcher::directoryChanged, this,
            [this](const QString& path) { onWatched(path, true); });
    watching.start();
    debounce.setSingleShot(true);
    debounce.setInterval(watchDelayMs);
    connect(&debounce, &QTimer::timeout, this, &MemoryKeeper::applyWatched);
    auto* clock = new QTimer(this);
    clock->setInterval(clockMs);
    connect(clock, &QTimer::timeout, this,
            [this] { post([now = nowMs()](Indexed& ix) { ix.index.setNow(now); }); });
    clock->start();
    observePractice(this);
}

MemoryKeeper::~MemoryKeeper() {
    stopObservingPractice(this);
    // Another keeper may be the global one by now; its pointer and hook must stay.
    if (memoryKeeper == this) {
        memoryKeeper = nullptr;
        ::nextReviewDays = nullptr;
    }
    // Running tasks hold `this`, so they must end before any member goes. The watcher is deleted
    // only after its thread has stopped, since until then a slot of it could still be running.
    indexThread.waitForDone();
    watching.quit();
    watching.wait();
    delete watcher;
    recorder.sync();
}

void MemoryKeeper::open(const std::string& memorybase) {
    // Closed before `base` changes: openRecorder() keeps a recorder that is already open, so later
    // answers would otherwise go on into the previous memorybase.
    recorder.sync();
    recorder.close();
    base = memorybase;
    shownFailure.clear();
    hideAnswersNotKept();
    places.clear();
    // Tasks still running for the old memorybase carry the old number, and take() drops what they
    // bring. They keep their Indexed alive through a shared pointer, so replacing it below is
    // possible without waiting for them.
    ++generation;
    states = History();
    counts.clear();
    total = {};
    newLeft = 0;
    changedFiles.clear();
    changedFolders.clear();
    debounce.stop();
    QFileSystemWatcher* files = watcher;
    // Queued before any path of the new memorybase can be added, as those are sent only from a
    // later take(). The watcher's thread handles its events in order, so this removes old paths
    // only.
    QMetaObject::invokeMethod(files, [files] {
        const QStringList watched = files->files() + files->directories();
        if (!watched.isEmpty()) {
            files->removePaths(watched);
        }
    });
    // Lets views drop the old counts at once, while the new memorybase is still loading.
    emit dueCountsChanged();
    indexed = base.empty() ? nullptr : std::make_shared<Indexed>(base);
    post([now = nowMs()](Indexed& ix) {
        ix.index.load(now);
        // Edits made while the program was closed are seen now.
        std::string warning;
        const SeenFiles seen = loadSeenFiles(ix.base, &warning);
        if (!warning.empty()) {
            std::fprintf(stderr, "%s\n", warning.c_str());
        }
        // The comparison needs the loaded index, and it yields the sightings that
        // recordSightings() takes on the next line. They carry the time of opening, not that of
        // the edit.
        ix.index.compareWithSeen(seen);
        recordSightings(ix, now);
        ix.walkedFolders = ix.listedLogs = true;
    });
}

void MemoryKeeper::sync() {
    if (std::string failure = recorder.sync(); !failure.empty()) {
        reportFailure(failure);
    }
}

void MemoryKeeper::refresh() {
    if (!base.empty()) {
        // A refresh takes the same way as a change seen by the watch: the root makes
        // applyWatched() walk all files, and either folder makes it list the logs again.
        changedFolders.insert(absolutePath(base, {}));
        changedFolders.insert(absolutePath(base, reviewsFolderPath));
        debounce.start();
    }
}

// Runs `task` on the index's thread, then gathers everything that changed through it and sends
// that to take(). Without an open memorybase the task is dropped. Every task posted is counted
// here and counted off in take(), also when its result is outdated.
void MemoryKeeper::post(std::function<void(Indexed&)> task) {
    if (indexed == nullptr) {
        return;
    }
    ++pendingTasks;
    indexThread.start([this, target = indexed, turn = generation, task = std::move(task)] {
        Indexed& ix = *target;
        task(ix);
        auto told = std::make_shared<Told>();
        MemorybaseIndex& index = ix.index;
        MemorybaseIndex::Changes changes = index.takeChanges();
        told->all = !ix.toldAll;
        ix.toldAll = true;
        // The first turn saves even without changed files, so that the next start has something to
        // compare with.
        if (told->all || !changes.checks.empty()) {
            saveSeen(ix);
        }
        // A file that is known but not good gives no value, as does a path that is neither file
        // nor folder; either way a count shown earlier disappears.
        auto countOf = [&](const std::string& path) -> std::optional<DueCount> {
            if (const IndexedFile* file = index.file(path)) {
                return file->isGood() ? std::optional(file->count) : std::nullopt;
            }
            const DueCount* folder = index.folderCount(path);
            return folder != nullptr ? std::optional(*folder) : std::nullopt;
        };
        if (told->all) {
            for (const auto& [path, file] : index.files()) {
                const QString where = absolutePath(ix.base, path);
                if (file.isGood()) {
                    told->counts.insert(where, file.count);
                }
                // Watched even when it is not good and has no count: the edit that mends it must
                // be noticed.
                told->watch << where;
            }
            for (const auto& [folder, count] : index.folderCounts()) {
                told->counts.insert(absolutePath(ix.base, folder), count);
            }
        } else {
            for (const std::string& path : changes.counts) {
                told->counts.insert(absolutePath(ix.base, path), countOf(path));
            }
            for (const std::string& path : changes.checks) {
                if (index.file(path) != nullptr) {
                    // Read again: perhaps a new file in its place.
                    told->watch << absolutePath(ix.base, path);
                }
            }
        }
        told->total = index.total();
        told->newLeft = index.newLeftToday();
        told->schedule = index.history().schedule;
        if (told->all || changes.allStates) {
            told->allStates = index.history().states;
        } else {
            for (uint64_t key : changes.states) {
                const KeyState* state = index.history().find(key);
                told->states.push_back(
                    {key, state != nullptr ? std::optional(*state) : std::nullopt});
            }
        }
        // Walking the folders costs a pass over the disk, so it is done only when a task asked for
        // it. The set lets through only folders not given to the watch before.
        if (ix.walkedFolders) {
            for (std::string& folder : foldersBelow(ix.base)) {
                if (ix.watchedFolders.insert(folder).second) {
                    told->watch << QFile::decodeName(QByteArray::fromStdString(folder));
                }
            }
        }
        if (ix.listedLogs || told->all) {
            const std::string vantle = ix.base + '/' + vantleFolderName;
            const std::string reviews = ix.base + '/' + reviewsFolderPath;
            for (const std::string& folder : {vantle, reviews}) {
                std::error_code error;
                // symlink_status() does not follow links, so a link standing in for one of these
                // folders is not watched.
                if (std::filesystem::is_directory(std::filesystem::symlink_status(folder, error)) &&
                    ix.watchedFolders.insert(folder).second) {
                    told->watch << QFile::decodeName(QByteArray::fromStdString(folder));
                }
            }
            for (const LogFile& log : index.logs().files) {
                const std::string path = reviews + '/' + log.name;
                if (ix.watchedLogs.insert(path).second) {
                    told->watch << QFile::decodeName(QByteArray::fromStdString(path));
                }
            }
        }
        ix.walkedFolders = ix.listedLogs = false;
        // Emptying the failure also lets the next turn try again, because carries are not written
        // while a reason stands in it.
        told->failure = std::exchange(ix.carryFailure, {});
        told->carried = std::exchange(ix.carried, {});
        // Queued to the keeper's thread. `told` is filled completely before this and not touched
        // here afterwards, so it needs no lock.
        QMetaObject::invokeMethod(
            this, [this, turn, told] { take(turn, told); }, Qt::QueuedConnection);
    });
}

void MemoryKeeper::take(uint64_t turn, const std::shared_ptr<Told>& told) {
    --pendingTasks;
    // If open() ran while this turn was working, say turn 1 arriving at generation 2, only the
    // number of pending tasks changes and nothing of the result is used.
    if (turn == generation) {
        // The first turn names only paths that have a count, so older entries must go first; later
        // turns name removed paths themselves.
        if (told->all) {
            counts.clear();
        }
        QStringList countPaths;
        for (auto it = told->counts.begin(); it != told->counts.end(); ++it) {
            if (it.value().has_value()) {
                counts.insert(it.key(), *it.value());
            } else {
                counts.remove(it.key());
            }
            countPaths << it.key();
        }
        total = told->total;
        newLeft = told->newLeft;
        if (told->allStates.has_value()) {
            states.states = std::move(*told->allStates);
        }
        states.schedule = told->schedule;
        for (const auto& [key, state] : told->states) {
            if (state.has_value()) {
                *states.states.emplace(key).first = *state;
            }
        }
        if (!told->watch.isEmpty()) {
            QFileSystemWatcher* files = watcher;
            // Raised here and lowered in watchAdded(), after the watcher's thread has really added
            // the paths. Until then refreshing() stays true and settled() is held back.
            ++pendingWatches;
            QMetaObject::invokeMethod(files, [this, files, paths = told->watch] {
                files->addPaths(paths);
                QMetaObject::invokeMethod(this, &MemoryKeeper::watchAdded, Qt::QueuedConnection);
            });
        }
        if (!told->failure.empty()) {
            reportFailure(told->failure);
        }
        for (uint64_t key : told->carried) {
            emit answerRecorded(key, 0);
        }
        if (told->all) {
            emit dueCountsChanged();
        } else {
            emit someDueCountsChanged(countPaths);
        }
    }
    // Outside the test of the generation, since outdated turns are pending work too and the last
    // of them may be what settled() waits for.
    if (!refreshing()) {
        emit settled();
    }
}

void MemoryKeeper::watchAdded() {
    --pendingWatches;
    if (!refreshing()) {
        emit settled();
    }
}

void MemoryKeeper::onWatched(const QString& path, bool folder) {
    (folder ? changedFolders : changedFiles).insert(path);
    // Each change starts the delay anew: changes at 0, 60 and 90 ms lead to one look at 190 ms.
    debounce.start();
}

void MemoryKeeper::applyWatched() {
    if (indexed == nullptr) {
        return;
    }
    // The sets are copied and emptied before the task is posted, so a change arriving while it
    // runs belongs to the next look.
    QStringList folders(changedFolders.begin(), changedFolders.end());
    QStringList files(changedFiles.begin(), changedFiles.end());
    changedFolders.clear();
    changedFiles.clear();
    post([folders, files, now = nowMs()](Indexed& ix) {
        const std::string root = ix.base.ends_with('/') ? ix.base : ix.base + '/';
        const std::string reviews = root + reviewsFolderPath;
        const std::string vantle = root + vantleFolderName;
        // With the root "/m/", the path "/m" gives an empty string, "/m/a.txt" gives "a.txt" and
        // "/mx/a.txt" gives nothing. The slash at the end of the root keeps such neighbours out.
        // Paths left over from a memorybase opened before are skipped the same way.
        auto relative = [&](const QString& path) -> std::optional<std::string> {
            std::string bytes = QFile::encodeName(path).toStdString();
            if (bytes + '/' == root) {
                return std::string();
            }
            if (!bytes.starts_with(root)) {
                return std::nullopt;
            }
            return bytes.substr(root.size());
        };
        bool logs = false;
        std::vector<std::string> walks;
        for (const QString& folder : folders) {
            const std::optional<std::string> place = relative(folder);
            if (!place.has_value()) {
                continue;
            }
            // A change of the root lists the logs again as well, as the folder that holds them may
            // have appeared or gone.
            if (place->empty() || *place == vantleFolderName || *place == reviewsFolderPath) {
                logs = true;
            }
            if (*place != vantleFolderName && *place != reviewsFolderPath) {
                walks.push_back(*place);
            }
        }
        // A folder's walk covers those below it.
        std::sort(walks.begin(), walks.end());
        std::string last;
        bool any = false;
        for (const std::string& walk : walks) {
            // Sorting puts a folder before those below it: of "a", "a/b" and "b", the second is
            // skipped. The root is the empty string, comes first and covers all the rest; `any`
            // tells it from the empty `last` at the start.
            if (any && (last.empty() || walk == last || walk.starts_with(last + '/'))) {
                continue;
            }
            ix.index.updateFiles(walk);
            last = walk;
            any = true;
        }
        // Where files were walked, new folders may have appeared, so the end of the turn looks for
        // them.
        ix.walkedFolders = any;
        for (const QString& file : files) {
            const std::optional<std::string> place = relative(file);
            if (!place.has_value()) {
                continue;
            }
            if (place->starts_with(std::string(reviewsFolderPath) + '/')) {
                // If the folder changed too, updateLogs() below takes care of the logs, and
                // reading this one alone would be double work.
                if (!logs) {
                    ix.index.updateLog(place->substr(std::strlen(reviewsFolderPath) + 1));
                }
            } else {
                ix.index.updateFile(*place);
            }
        }
        if (logs) {
            ix.index.updateLogs();
            ix.listedLogs = true;
        }
        ix.index.setNow(now);
        recordSightings(ix, now);
    });
}

// Without a memorybase the plan is made from an empty history and `done` is called at once on the
// caller's thread. Otherwise it runs on the index's thread, after the tasks posted earlier, so
// `done` must not touch widgets directly.
void MemoryKeeper::planDueRun(const Catalogue& catalogue, const std::string& folder, int64_t nowMs,
                              std::function<void(const DuePlan&)> done) {
    if (indexed == nullptr) {
        done(planDue(catalogue, History(), nowMs, folder));
        return;
    }
    post([catalogue, folder, nowMs, done = std::move(done)](Indexed& ix) {
        done(planDue(catalogue, ix.index.history(), nowMs, folder));
    });
}

std::optional<int32_t> MemoryKeeper::nextReviewDays(const Question& question, int grade,
                                                    int64_t atMs) {
    if (!placeOf(questionFile(&question)).has_value()) {
        return std::nullopt;
    }
    // Computed from the GUI thread's copy of the states, so the answer comes without waiting for
    // the index.
    const uint64_t key = questionKey(question);
    return daysToNextReview(states, key, uint8_t(grade), atMs, question.Cooldown);
}

// Files outside are remembered as well, so the path is worked out once per file. The reference
// stays valid while other files are added, as an unordered_map does not move its elements, but not
// beyond the next open(), which empties the map.
const std::optional<std::string>& MemoryKeeper::placeOf(const std::string& file) {
    static const std::optional<std::string> outside;
    if (base.empty() || file.empty()) {
        return outside;
    }
    auto found = places.find(file);
    if (found == places.end()) {
        found = places.emplace(file, pathInMemorybase(base, file)).first;
    }
    return found->second;
}

// Once per reason, not per answer: a new reason replaces the one shown.
void MemoryKeeper::reportFailure(const std::string& reason) {
    if (reason != shownFailure) {
        shownFailure = reason;
        showAnswersNotKept(reason);
    }
}

void MemoryKeeper::reportKept() {
    if (!shownFailure.empty()) {
        shownFailure.clear();
        hideAnswersNotKept();
    }
}

// The device id is read (or made) with the first record, not before: a
// memorybase only looked at leaves no trace. Tried again with each record,
// so that a device file put right is taken up.
bool MemoryKeeper::openRecorder() {
    if (recorder.isOpen()) {
        return true;
    }
    // Only a failed opening is reported here; a notice already shown is taken down by
    // reportKept(), once a record was really written.
    if (std::string failure = recorder.open(base); !failure.empty()) {
        reportFailure(failure);
        return false;
    }
    return true;
}

void MemoryKeeper::runStarted(const Run&) {}

void MemoryKeeper::resultFixed(const Run&, const FixedResult& result) {
    const std::optional<std::string>& place = placeOf(questionFile(result.question));
    if (!place.has_value()) {
        return;
    }
    if (!openRecorder()) {
        return;
    }
    const uint64_t key = questionKey(*result.question);
    // Limited as a 64-bit number before the cast; the other way round, a very long duration would
    // wrap to a small one.
    const uint32_t ms = uint32_t(std::min<int64_t>(result.durationMs, maxAnswerMs));
    const uint8_t grade = uint8_t(result.grade);
    if (std::string failure = recorder.record(key, grade, ms, *place, result.answeredAt);
        !failure.empty()) {
        reportFailure(failure);
        return;
    }
    reportKept();
    // Known here at once, before the index reads it from the log.
    applyRecord(states, LogRecord{result.answeredAt, key, 0, ms, grade});
    emit answerRecorded(key, grade);
    // The answer just given counts now, whatever clock the window keeps.
    post([log = recorder.logName(), at = std::max(nowMs(), result.answeredAt)](Indexed& ix) {
        ix.index.setNow(at);
        ix.index.updateLog(log);
    });
}

// The states here keep the review taken back until the index, which replays
// for it, tells them anew.
void MemoryKeeper::resultUndone(const Run&, const FixedResult& result, UnixMs undoneAt) {
    const std::optional<std::string>& place = placeOf(questionFile(result.question));
    if (!place.has_value() || !openRecorder()) {
        return;
    }
    const uint64_t key = questionKey(*result.question);
    if (std::string failure = recorder.recordUndo(key, result.answeredAt, *place, undoneAt);
        !failure.empty()) {
        reportFailure(failure);
        return;
    }
    // Grade 0 tells listeners that this is not an answer.
    emit answerRecorded(key, 0);
    post([log = recorder.logName(), at = std::max(nowMs(), undoneAt)](Indexed& ix) {
        ix.index.setNow(at);
        ix.index.updateLog(log);
    });
}

// The records of a run are made durable together at its end.
void MemoryKeeper::runEnded(const Run&) {
    sync();
}

void MemoryKeeper::carryOnSave(const std::string& file, const std::string& before,
                               const std::string& saved) {
    const std::optional<std::string>& place = placeOf(file);
    if (!place.has_value()) {
        return;
    }
    // Decided on the index's thread, after any reading under way: on the
    // whole history, not on what had been read of it when the user saved.
    post([place = *place, before, saved, at = nowMs()](Indexed& ix) {
        const std::vector<CarryPair> pairs = carriesForSave(before, saved, ix.index.history());
        // The recorder is opened only when there is something to carry, so a save without carries
        // writes no log.
        if (!pairs.empty() && !ix.carries.isOpen()) {
            ix.carryFailure = ix.carries.open(ix.base);
        }
        for (const CarryPair& pair : pairs) {
            if (!ix.carryFailure.empty()) {
                break;
            }
            // `at` was taken when the user saved, so a long wait behind other tasks does not shift
            // the time of the carry.
            ix.carryFailure = ix.carries.recordCarry(pair.key, pair.fromKey, place, at);
            if (ix.carryFailure.empty()) {
                ix.carried.push_back(pair.key);
            }
        }
        if (!pairs.empty() && ix.carryFailure.empty()) {
            // A save is rare and the user means it to last.
            ix.carryFailure = ix.carries.sync();
            ix.index.updateLog(ix.carries.logName());
        }
        // Compared already, from the text the editor held.
        ix.index.updateFile(place, MemorybaseIndex::Sight::Known);
    });
}

int64_t MemoryKeeper::newestReviewMs(const std::vector<Question*>& questions) const {
    int64_t newest = 0;
    // One buffer serves the keys of all questions, which spares an allocation for each.
    std::string scratch;
    for (const Question* question : questions) {
        if (question == nullptr) {
            continue;
        }
        // Questions without a history do not count: times of 500 and 900 and one unknown question
        // give 900.
        if (const KeyState* state = states.find(questionKey(*question, scratch))) {
            newest = std::max(newest, state->lastTimeMs);
        }
    }
    return newest;
}
