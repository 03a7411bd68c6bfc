#pragma once

#include <QFileSystemModel>
#include <QFileSystemWatcher>
#include <QHash>
#include <QPersistentModelIndex>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QVector>
#include <atomic>
#include <cstdint>

#include "due.h"

// The memorybase tree's model: the file system as QFileSystemModel shows it,
// with every question file checked on worker threads when its folder is shown
// and again when it changes. A broken file is drawn red with a warning icon, a
// good file with warnings gets an information icon; every checked file's
// tooltip tells its error or its number of questions (and of warnings).
class CheckedModel : public QFileSystemModel {
    Q_OBJECT

  public:
    explicit CheckedModel(QObject* parent = nullptr);
    ~CheckedModel() override;

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // After the file system's own columns: the due questions of each file and
    // folder, then its new ones (not limited to the day's).
    int dueColumn() const { return QFileSystemModel::columnCount(); }
    int newColumn() const { return dueColumn() + 1; }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // The counts by absolute path; the rows on show are repainted.
    void setDueCounts(QHash<QString, DueCount> counts);
    // The counts of `paths` changed to those of `counts` (gone where it has none).
    void changeDueCounts(const QHash<QString, DueCount>& counts, const QStringList& paths);

    // How many files are being checked or still to be found; checksDone()
    // follows when it drops to 0.
    int checksPending() const { return pending + int(walks.size()); }

  signals:
    void checksDone();

  private:
    struct Mark {
        bool broken = false;
        bool warned = false; // good, but with warnings
        QString tip;
        uint64_t request = 0; // the check this mark came from
    };
    struct Outcome {
        QString path;
        uint64_t request;
        bool broken;
        bool warned;
        QString tip;
    };

    void onRowsInserted(const QModelIndex& parent, int first, int last);
    void onLayoutChanged();
    void walkSlice();
    void onFileChanged(const QString& path);
    void check(const QStringList& paths);
    void take(const QVector<Outcome>& outcomes);
    void drain();
    void mark(const Outcome& outcome);

    // Rows of a folder still to be looked at for question files.
    struct Walk {
        QPersistentModelIndex folder;
        int next;
        int last;
        bool inserted; // new rows, checked even if their paths were before
    };
    QVector<Walk> walks;
    QVariant dueData(const QModelIndex& index, int role) const;
    void announceDue(const QModelIndex& folder);

    QHash<QString, Mark> marks;
    QHash<QString, DueCount> dueCounts;
    QHash<QString, uint64_t> requests; // the latest check asked for each file
    uint64_t lastRequest = 0;
    int pending = 0;
    QVector<Outcome> arrived; // posted by the workers, not yet taken
    int taken = 0;
    QTimer draining;
    QThread watching;
    QFileSystemWatcher* watcher; // lives on `watching`
    QSet<QString> watched;       // the paths handed to `watcher`
    QThreadPool pool;
    std::atomic<bool> stopping{false};
};
