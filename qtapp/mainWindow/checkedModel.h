#pragma once

#include <QFileSystemModel>
#include <QFileSystemWatcher>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <atomic>
#include <cstdint>

// The memorybase tree's model: the file system as QFileSystemModel shows it,
// with every question file checked on worker threads when its folder is shown
// and again when it changes. A broken file is drawn red with a warning icon;
// every checked file's tooltip tells its error or its number of questions.
class CheckedModel : public QFileSystemModel {
    Q_OBJECT

  public:
    explicit CheckedModel(QObject* parent = nullptr);
    ~CheckedModel() override;

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // How many files are being checked; checksDone() follows when it drops to 0.
    int checksPending() const { return pending; }

  signals:
    void checksDone();

  private:
    struct Mark {
        bool broken = false;
        QString tip;
        uint64_t request = 0; // the check this mark came from
    };
    struct Outcome {
        QString path;
        uint64_t request;
        bool broken;
        QString tip;
    };

    void onRowsInserted(const QModelIndex& parent, int first, int last);
    void onFileChanged(const QString& path);
    void check(const QStringList& paths);
    void take(const QVector<Outcome>& outcomes);

    QHash<QString, Mark> marks;
    QHash<QString, uint64_t> requests; // the latest check asked for each file
    uint64_t lastRequest = 0;
    int pending = 0;
    QFileSystemWatcher watcher;
    QSet<QString> watched; // what `watcher` watches, without asking it per file
    QThreadPool pool;
    std::atomic<bool> stopping{false};
};
