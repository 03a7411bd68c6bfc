#include "checkedModel.h"

#include <QApplication>
#include <QColor>
#include <QGuiApplication>
#include <QPalette>
#include <QSet>
#include <QStyle>
#include <QVector>
#include <algorithm>

#include "fileEditor/fileCheck.h"

namespace {

// Files per task: small enough that marks come in steadily and each batch
// costs the GUI thread little, large enough to keep the queue short.
constexpr int batchSize = 32;

bool isQuestionFile(const QString& name) {
    return name.endsWith(QLatin1String(".krel"));
}

// A red that keeps its contrast on the palette's base colour.
QColor brokenColour() {
    bool dark = QGuiApplication::palette().color(QPalette::Base).lightness() < 128;
    return dark ? QColor(0xff, 0x7b, 0x72) : QColor(0xc0, 0x1c, 0x28);
}

} // namespace

CheckedModel::CheckedModel(QObject* parent) : QFileSystemModel(parent) {
    connect(this, &QAbstractItemModel::rowsInserted, this, &CheckedModel::onRowsInserted);
    connect(&watcher, &QFileSystemWatcher::fileChanged, this, &CheckedModel::onFileChanged);
}

// Waits for the running tasks, which post their results to this model.
CheckedModel::~CheckedModel() {
    stopping = true;
    pool.clear();
    pool.waitForDone();
}

QVariant CheckedModel::data(const QModelIndex& index, int role) const {
    if (index.column() != 0 ||
        (role != Qt::ForegroundRole && role != Qt::DecorationRole && role != Qt::ToolTipRole)) {
        return QFileSystemModel::data(index, role);
    }
    auto mark = marks.constFind(filePath(index));
    if (mark == marks.constEnd()) {
        return QFileSystemModel::data(index, role);
    }
    switch (role) {
    case Qt::ToolTipRole:
        return mark->tip;
    case Qt::ForegroundRole:
        return mark->broken ? QVariant(brokenColour()) : QFileSystemModel::data(index, role);
    default:
        return mark->broken
                   ? QVariant(QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning))
                   : QFileSystemModel::data(index, role);
    }
}

// Rows come in as a folder is first shown and as files appear in it.
void CheckedModel::onRowsInserted(const QModelIndex& parent, int first, int last) {
    QStringList paths;
    for (int row = first; row <= last; ++row) {
        QModelIndex entry = index(row, 0, parent);
        if (!isDir(entry) && isQuestionFile(fileName(entry))) {
            paths << filePath(entry);
        }
    }
    check(paths);
}

// An atomic replace ends the watch of the old file; the new one is watched anew.
void CheckedModel::onFileChanged(const QString& path) {
    if (!watcher.files().contains(path)) {
        watched.remove(path);
    }
    check({path});
}

void CheckedModel::check(const QStringList& paths) {
    for (int from = 0; from < paths.size(); from += batchSize) {
        QVector<QPair<QString, uint64_t>> batch;
        for (int i = from; i < std::min(from + batchSize, int(paths.size())); ++i) {
            uint64_t request = ++lastRequest;
            requests.insert(paths[i], request);
            batch.append({paths[i], request});
        }
        pending += batch.size();
        pool.start([this, batch] {
            QVector<Outcome> outcomes;
            outcomes.reserve(batch.size());
            for (const auto& [path, request] : batch) {
                if (stopping) {
                    return;
                }
                TextCheck result = checkQuestionFile(path);
                QString tip = !result.broken() ? questionCountText(result.questions)
                              : result.row > 0 ? QStringLiteral("%1:%2: %3")
                                                     .arg(result.row)
                                                     .arg(result.column)
                                                     .arg(result.error)
                                               : result.error;
                outcomes.append({path, request, result.broken(), tip});
            }
            QMetaObject::invokeMethod(
                this, [this, outcomes] { take(outcomes); }, Qt::QueuedConnection);
        });
    }
}

void CheckedModel::take(const QVector<Outcome>& outcomes) {
    QSet<QString> folders;
    QStringList watch;
    for (const Outcome& outcome : outcomes) {
        // A result older than the file's latest check is dropped.
        if (requests.value(outcome.path) != outcome.request) {
            continue;
        }
        marks.insert(outcome.path, {outcome.broken, outcome.tip, outcome.request});
        folders.insert(outcome.path.left(outcome.path.lastIndexOf('/')));
        if (!watched.contains(outcome.path)) {
            watched.insert(outcome.path);
            watch << outcome.path;
        }
    }
    if (!watch.isEmpty()) {
        watcher.addPaths(watch);
    }
    // One change per folder: looking each file's row up would cost a scan of
    // its folder per file.
    for (const QString& folder : folders) {
        QModelIndex parent = index(folder.isEmpty() ? QStringLiteral("/") : folder);
        int rows = rowCount(parent);
        if (rows > 0) {
            emit dataChanged(index(0, 0, parent), index(rows - 1, 0, parent),
                             {Qt::ForegroundRole, Qt::DecorationRole, Qt::ToolTipRole});
        }
    }
    pending -= outcomes.size();
    if (pending == 0) {
        emit checksDone();
    }
}
