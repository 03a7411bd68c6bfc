#pragma once

#include <QFileSystemWatcher>
#include <QFutureWatcher>
#include <QHash>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QTimer>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "catalogue.h"
#include "due.h"
#include "practiceRun.h"
#include "recorder.h"
#include "replay.h"

// The memory of the open memorybase on the Qt side: one Recorder that keeps
// every fixed result of the training window's runs and the carries of the
// editor's saves, the history those records make, and the due counts, read
// again off the GUI thread whenever a file or a log changes.
class MemoryKeeper : public QObject, public RunObserver {
    Q_OBJECT

  public:
    explicit MemoryKeeper(QObject* parent = nullptr);
    ~MemoryKeeper() override;

    // Keeps the answers of `memorybase` from now on (the bytes of its path)
    // and reads its questions and logs anew.
    void open(const std::string& memorybase);
    const std::string& memorybase() const { return base; }
    // Makes the records appended so far durable; when the program quits.
    void sync();

    // The days until the next review of `question` were `grade` at `atMs` its
    // result; nothing for a question whose answers are not kept.
    std::optional<int32_t> nextReviewDays(const Question& question, int grade, int64_t atMs);
    // After the editor saved `file` inside the memorybase: the carries from
    // the text it was loaded from (or last saved) to the saved one.
    void carryOnSave(const std::string& file, const std::string& before, const std::string& saved);

    // The time of the newest review of any of `questions` (ms since the epoch),
    // 0 when none has a history.
    int64_t newestReviewMs(const std::vector<Question*>& questions) const;

    // The latest counts, by the absolute path of every file and folder with questions.
    const QHash<QString, DueCount>& dueCounts() const { return counts; }
    size_t dueToday() const { return total.due; }
    // Reads the memorybase again soon, off the GUI thread.
    void refresh();
    // Whether a reading is under way or asked for.
    bool refreshing() const { return scanning.isRunning() || debounce.isActive(); }

    // RunObserver
    void runStarted(const Run& run) override;
    void resultFixed(const Run& run, const FixedResult& result) override;
    void resultUndone(const Run& run, const FixedResult& result, UnixMs undoneAt) override;
    void runEnded(const Run& run) override;

  signals:
    // A record of `key` was appended: an answer with its grade, or a carry or
    // an undo (grade 0).
    void answerRecorded(quint64 key, int grade);
    // New due counts arrived.
    void dueCountsChanged();

  private:
    struct Scan;
    static std::shared_ptr<Scan> scan(std::string memorybase, int64_t nowMs);
    void startScan();
    void onScanned();
    void watchLogs();
    // The file's path in the memorybase, remembered; nothing when it lies outside.
    const std::optional<std::string>& placeOf(const std::string& file);
    void reportFailure(const std::string& reason);
    bool openRecorder();

    std::string base;
    std::string openFailure; // why the log cannot be opened; empty when it can
    bool failureShown = false;
    Recorder recorder;
    History history;
    std::unordered_map<std::string, std::optional<std::string>> places; // by file

    QHash<QString, DueCount> counts;
    DueCount total;
    // A pool of its own: a reading never holds a thread that others wait for.
    QThreadPool scanPool;
    QFutureWatcher<std::shared_ptr<Scan>> scanning;
    uint64_t records = 0;       // appended since the memorybase opened
    uint64_t recordsAtScan = 0; // when the scan under way began
    QTimer debounce;
    QFileSystemWatcher logWatcher; // .vantle/reviews and its logs
};

// The keeper of the main window.
extern MemoryKeeper* memoryKeeper;
