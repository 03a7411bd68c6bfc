#pragma once

#include <QFileSystemWatcher>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "due.h"
#include "practiceRun.h"
#include "recorder.h"
#include "replay.h"

class MemorybaseIndex;

// The memory of the open memorybase on the Qt side: the memorybase's index
// lives on a thread of its own, where every reading and every change is
// applied in turn, and a watch of its folders, files and logs tells it what
// changed. The GUI thread keeps what the index last told it (the counts, the
// states of the questions) and the recorder of the training window's answers.
class MemoryKeeper : public QObject, public RunObserver {
    Q_OBJECT

  public:
    explicit MemoryKeeper(QObject* parent = nullptr);
    ~MemoryKeeper() override;

    // Keeps the answers of `memorybase` from now on (the bytes of its path)
    // and reads its questions and logs anew.
    void open(const std::string& memorybase);
    const std::string& memorybase() const { return base; }
    // Waits for the changes under way and makes the records appended so far
    // durable; when the program quits.
    void sync();

    // The days until the next review of `question` were `grade` at `atMs` its
    // result; nothing for a question whose answers are not kept.
    std::optional<int32_t> nextReviewDays(const Question& question, int grade, int64_t atMs);
    // After the editor saved `file` inside the memorybase: the carries from
    // the text it was loaded from (or last saved) to the saved one, decided
    // once the whole history is known.
    void carryOnSave(const std::string& file, const std::string& before, const std::string& saved);

    // Orders a due run over `catalogue` by the whole history, on the index's
    // thread; `done` is called there. Nothing is called once the memorybase changed.
    void planDueRun(const Catalogue& catalogue, const std::string& folder, int64_t nowMs,
                    std::function<void(const DuePlan&)> done);

    // The time of the newest review of any of `questions` (ms since the epoch),
    // 0 when none has a history.
    int64_t newestReviewMs(const std::vector<Question*>& questions) const;

    // The latest counts, by the absolute path of every file and folder with questions.
    const QHash<QString, DueCount>& dueCounts() const { return counts; }
    size_t dueToday() const { return total.due; }
    // The new questions today's limit still lets in.
    size_t newToday() const { return std::min(total.fresh, size_t(newLeft)); }

    // Looks at the whole memorybase again soon.
    void refresh();
    // Whether a reading or a change is under way or asked for, or the watch
    // of what was read is not in place yet (a change before it would go unseen).
    bool refreshing() const {
        return pendingTasks > 0 || pendingWatches > 0 || debounce.isActive();
    }

    // RunObserver
    void runStarted(const Run& run) override;
    void resultFixed(const Run& run, const FixedResult& result) override;
    void resultUndone(const Run& run, const FixedResult& result, UnixMs undoneAt) override;
    void runEnded(const Run& run) override;

    // Where the index keeps the memorybase; private to the keeper's own file.
    struct Indexed;

  signals:
    // A record of `key` was appended: an answer with its grade, or a carry or
    // an undo (grade 0).
    void answerRecorded(quint64 key, int grade);
    // New due counts arrived: all of them, or those of `paths` (absolute)
    // with the totals.
    void dueCountsChanged();
    void someDueCountsChanged(const QStringList& paths);
    // Nothing is being read or changed any more.
    void settled();

  private:
    struct Told;
    void post(std::function<void(Indexed&)> task);
    void take(uint64_t generation, const std::shared_ptr<Told>& told);
    void onWatched(const QString& path, bool folder);
    void applyWatched();
    void watchAdded();
    // The file's path in the memorybase, remembered; nothing when it lies outside.
    const std::optional<std::string>& placeOf(const std::string& file);
    void reportFailure(const std::string& reason);
    void reportKept();
    bool openRecorder();

    std::string base;
    std::string shownFailure; // why answers are not kept, as the training window says
    Recorder recorder;
    std::unordered_map<std::string, std::optional<std::string>> places; // by file

    // What the index last told, and the answers recorded since.
    History states;
    QHash<QString, DueCount> counts;
    DueCount total;
    int32_t newLeft = 0;

    // One thread: the index's changes are applied in turn.
    QThreadPool indexThread;
    std::shared_ptr<Indexed> indexed;
    uint64_t generation = 0;
    int pendingTasks = 0;

    // The watch: folders, question files and logs, each added once.
    QThread watching;
    QFileSystemWatcher* watcher; // lives on `watching`
    int pendingWatches = 0;      // additions sent to `watching`, not done yet
    QSet<QString> watchedFiles;
    QSet<QString> watchedFolders;
    QSet<QString> changedFiles;
    QSet<QString> changedFolders;
    QTimer debounce;
};

// The keeper of the main window.
extern MemoryKeeper* memoryKeeper;
