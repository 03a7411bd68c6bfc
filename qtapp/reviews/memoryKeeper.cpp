#include "memoryKeeper.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtConcurrent>
#include <algorithm>
#include <utility>

#include "carry.h"
#include "dates.h"
#include "key.h"
#include "logs.h"
#include "trainWindow.h"

MemoryKeeper* memoryKeeper = nullptr;

// Questions, logs and counts as one reading found them.
struct MemoryKeeper::Scan {
    std::string memorybase;
    History history;
    QHash<QString, DueCount> counts;
    DueCount total;
};

namespace {

// Changes come in bursts (a save replaces a file, a run appends a line per
// question): one reading after the burst.
constexpr int refreshDelayMs = 200;

QString absolutePath(const std::string& memorybase, const std::string& relative) {
    const std::string path = relative.empty() ? memorybase : memorybase + '/' + relative;
    // As the tree's model writes its paths: no doubled or trailing slash.
    return QDir::cleanPath(QFile::decodeName(QByteArray::fromStdString(path)));
}

} // namespace

MemoryKeeper::MemoryKeeper(QObject* parent) : QObject(parent) {
    scanPool.setMaxThreadCount(1);
    debounce.setSingleShot(true);
    debounce.setInterval(refreshDelayMs);
    connect(&debounce, &QTimer::timeout, this, &MemoryKeeper::startScan);
    connect(&scanning, &QFutureWatcher<std::shared_ptr<Scan>>::finished, this,
            &MemoryKeeper::onScanned);
    connect(&logWatcher, &QFileSystemWatcher::directoryChanged, this, &MemoryKeeper::refresh);
    connect(&logWatcher, &QFileSystemWatcher::fileChanged, this, &MemoryKeeper::refresh);
    observePractice(this);
}

MemoryKeeper::~MemoryKeeper() {
    stopObservingPractice(this);
    if (memoryKeeper == this) {
        memoryKeeper = nullptr;
        ::nextReviewDays = nullptr;
    }
    scanning.waitForFinished();
    recorder.sync();
}

void MemoryKeeper::open(const std::string& memorybase) {
    recorder.sync();
    recorder.close();
    base = memorybase;
    openFailure.clear();
    failureShown = false;
    hideAnswersNotKept();
    history = History();
    places.clear();
    counts.clear();
    total = {};
    emit dueCountsChanged();
    if (!base.empty()) {
        startScan();
    }
}

void MemoryKeeper::sync() {
    if (std::string failure = recorder.sync(); !failure.empty()) {
        reportFailure(failure);
    }
}

std::optional<int32_t> MemoryKeeper::nextReviewDays(const Question& question, int grade,
                                                    int64_t atMs) {
    if (!placeOf(questionFile(&question)).has_value()) {
        return std::nullopt;
    }
    const uint64_t key = questionKey(question);
    return daysToNextReview(history, key, uint8_t(grade), atMs, question.Cooldown);
}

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

void MemoryKeeper::reportFailure(const std::string& reason) {
    if (!failureShown) {
        failureShown = true;
        showAnswersNotKept(reason);
    }
}

// The device id is read (or made) with the first record, not before: a
// memorybase only looked at leaves no trace.
bool MemoryKeeper::openRecorder() {
    if (!recorder.isOpen() && openFailure.empty()) {
        openFailure = recorder.open(base);
    }
    if (!openFailure.empty()) {
        reportFailure(openFailure);
    }
    return openFailure.empty();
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
    const uint32_t ms = uint32_t(std::min<int64_t>(result.durationMs, maxAnswerMs));
    const uint8_t grade = uint8_t(result.grade);
    if (std::string failure = recorder.record(key, grade, ms, *place, result.answeredAt);
        !failure.empty()) {
        reportFailure(failure);
        return;
    }
    ++records;
    applyRecord(history, LogRecord{result.answeredAt, key, 0, ms, grade});
    emit answerRecorded(key, grade);
}

// The history here keeps the review taken back until the logs are read again,
// which the record itself sets off.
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
    ++records;
    emit answerRecorded(key, 0);
}

void MemoryKeeper::runEnded(const Run&) {
    sync();
}

void MemoryKeeper::carryOnSave(const std::string& file, const std::string& before,
                               const std::string& saved) {
    const std::optional<std::string>& place = placeOf(file);
    if (!place.has_value()) {
        return;
    }
    const int64_t at = nowMs();
    for (const CarryPair& pair : carriesForSave(before, saved, history)) {
        if (!openRecorder()) {
            return;
        }
        if (std::string failure = recorder.recordCarry(pair.key, pair.fromKey, *place, at);
            !failure.empty()) {
            reportFailure(failure);
            return;
        }
        ++records;
        applyRecord(history, LogRecord{at, pair.key, pair.fromKey, 0, 0});
        emit answerRecorded(pair.key, 0);
    }
    // A save is rare and the user means it to last.
    sync();
    refresh();
}

int64_t MemoryKeeper::newestReviewMs(const std::vector<Question*>& questions) const {
    int64_t newest = 0;
    std::string scratch;
    for (const Question* question : questions) {
        if (question == nullptr) {
            continue;
        }
        if (const KeyState* state = history.find(questionKey(*question, scratch))) {
            newest = std::max(newest, state->lastTimeMs);
        }
    }
    return newest;
}

void MemoryKeeper::refresh() {
    if (!base.empty()) {
        debounce.start();
    }
}

std::shared_ptr<MemoryKeeper::Scan> MemoryKeeper::scan(std::string memorybase, int64_t nowMs) {
    auto result = std::make_shared<Scan>();
    result->memorybase = std::move(memorybase);
    const Catalogue catalogue = loadCatalogue(result->memorybase);
    result->history = replay(readLogs(result->memorybase), nowMs);
    const DueCounts due = countDue(catalogue, result->history, nowMs);
    result->counts.reserve(int(due.files.size() + due.folders.size()));
    for (size_t f = 0; f < catalogue.files.size(); ++f) {
        result->counts.insert(absolutePath(result->memorybase, catalogue.files[f].path),
                              due.files[f]);
    }
    for (const auto& [folder, count] : due.folders) {
        result->counts.insert(absolutePath(result->memorybase, folder), count);
    }
    result->total = due.total;
    return result;
}

void MemoryKeeper::startScan() {
    if (scanning.isRunning()) {
        // Once this one is in, another.
        debounce.start();
        return;
    }
    watchLogs();
    recordsAtScan = records;
    scanning.setFuture(QtConcurrent::run(&scanPool, &MemoryKeeper::scan, base, nowMs()));
}

void MemoryKeeper::onScanned() {
    std::shared_ptr<Scan> result = scanning.result();
    if (result == nullptr || result->memorybase != base) {
        return;
    }
    // Records appended while it read may be missing from its history: the
    // history kept here has them, and another reading follows.
    if (records == recordsAtScan) {
        history = std::move(result->history);
    } else {
        refresh();
    }
    counts = std::move(result->counts);
    total = result->total;
    emit dueCountsChanged();
}

// The folders on the way, so that a log folder made later is seen, and every log.
void MemoryKeeper::watchLogs() {
    if (!logWatcher.files().isEmpty()) {
        logWatcher.removePaths(logWatcher.files());
    }
    if (!logWatcher.directories().isEmpty()) {
        logWatcher.removePaths(logWatcher.directories());
    }
    const QString root = QFile::decodeName(base.c_str());
    const QString vantle = root + '/' + vantleFolderName;
    const QString reviews = root + '/' + reviewsFolderPath;
    QStringList paths{root};
    for (const QString& folder : {vantle, reviews}) {
        if (QFileInfo(folder).isDir() && !QFileInfo(folder).isSymLink()) {
            paths << folder;
        }
    }
    for (const QString& log : QDir(reviews).entryList({QStringLiteral("*.tsv")}, QDir::Files)) {
        paths << reviews + '/' + log;
    }
    logWatcher.addPaths(paths);
}
