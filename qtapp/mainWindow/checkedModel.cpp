#include "checkedModel.h"

#include <QApplication>
#include <QColor>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPalette>
#include <QStyle>
#include <QThread>
#include <QVector>
#include <algorithm>

#include "fileCheck.h"
#include "fileNames/fileNameBytes.h"
#include "findFiles.h"

namespace {

// Files per task: small enough that marks come in steadily and each batch
// costs the GUI thread little, large enough to keep the queue short.
constexpr int batchSize = 32;
// How long the GUI thread takes results in one turn, and how many between looks at the clock.
constexpr qint64 drainBudgetMs = 4;
constexpr int drainGroup = 16;
constexpr int walkGroup = 512;

bool isQuestionFile(const QString& name) {
    return name.endsWith(QLatin1String(questionFileSuffix.data(), int(questionFileSuffix.size())));
}

// A red that keeps its contrast on the palette's base colour.
QColor brokenColour() {
    bool dark = QGuiApplication::palette().color(QPalette::Base).lightness() < 128;
    return dark ? QColor(0xff, 0x7b, 0x72) : QColor(0xc0, 0x1c, 0x28);
}

} // namespace

CheckedModel::CheckedModel(QObject* parent) : QFileSystemModel(parent) {
    connect(this, &QAbstractItemModel::rowsInserted, this, &CheckedModel::onRowsInserted);
    connect(this, &QAbstractItemModel::layoutChanged, this, &CheckedModel::onLayoutChanged);
    // The watcher works on a thread of its own: Qt looks every new path up
    // among all the watched ones, which for thousands of files costs the GUI
    // thread whole frames. After an atomic replace the watch is set anew there.
    watcher = new QFileSystemWatcher();
    watcher->moveToThread(&watching);
    QFileSystemWatcher* files = watcher;
    connect(files, &QFileSystemWatcher::fileChanged, files, [files](const QString& path) {
        if (!files->files().contains(path) && QFileInfo::exists(path)) {
            files->addPath(path);
        }
    });
    connect(files, &QFileSystemWatcher::fileChanged, this, &CheckedModel::onFileChanged);
    watching.start();
    draining.setSingleShot(true);
    draining.setInterval(0);
    connect(&draining, &QTimer::timeout, this, &CheckedModel::drain);
    // One core stays with the GUI thread.
    pool.setMaxThreadCount(std::max(1, QThread::idealThreadCount() - 1));
}

// Waits for the running tasks, which post their results to this model.
CheckedModel::~CheckedModel() {
    stopping = true;
    pool.clear();
    pool.waitForDone();
    watching.quit();
    watching.wait();
    delete watcher;
}

int CheckedModel::columnCount(const QModelIndex& parent) const {
    return QFileSystemModel::columnCount(parent) + 1;
}

QVariant CheckedModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (section == dueColumn() && orientation == Qt::Horizontal) {
        return role == Qt::DisplayRole ? QVariant(QStringLiteral("Due")) : QVariant();
    }
    return QFileSystemModel::headerData(section, orientation, role);
}

Qt::ItemFlags CheckedModel::flags(const QModelIndex& index) const {
    if (index.column() == dueColumn()) {
        return QFileSystemModel::flags(index.siblingAtColumn(0)) & ~Qt::ItemIsEditable;
    }
    return QFileSystemModel::flags(index);
}

QVariant CheckedModel::dueData(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole && role != Qt::TextAlignmentRole) {
        return {};
    }
    if (role == Qt::TextAlignmentRole) {
        return int(Qt::AlignRight | Qt::AlignVCenter);
    }
    const auto found = dueCounts.constFind(filePath(index.siblingAtColumn(0)));
    if (found == dueCounts.constEnd()) {
        return {};
    }
    if (role == Qt::ToolTipRole) {
        return QStringLiteral("%1 due, %2 new").arg(found->due).arg(found->fresh);
    }
    return found->due == 0 ? QString() : QString::number(found->due);
}

void CheckedModel::setDueCounts(QHash<QString, DueCount> counts) {
    dueCounts = std::move(counts);
    announceDue(index(rootPath()));
}

// One change per folder the model has loaded, over its rows: a lookup of
// every counted path would cost the GUI thread a path walk each.
void CheckedModel::announceDue(const QModelIndex& folder) {
    const int rows = rowCount(folder);
    if (rows == 0) {
        return;
    }
    emit dataChanged(index(0, dueColumn(), folder), index(rows - 1, dueColumn(), folder));
    for (int row = 0; row < rows; ++row) {
        const QModelIndex child = index(row, 0, folder);
        if (isDir(child)) {
            announceDue(child);
        }
    }
}

QVariant CheckedModel::data(const QModelIndex& index, int role) const {
    if (index.column() == dueColumn()) {
        return dueData(index, role);
    }
    if (index.column() == 0 && role == Qt::DisplayRole) {
        return shownFileName(QFileSystemModel::data(index, role).toString());
    }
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
        if (mark->broken) {
            return QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning);
        }
        if (mark->warned) {
            return QApplication::style()->standardIcon(QStyle::SP_MessageBoxInformation);
        }
        return QFileSystemModel::data(index, role);
    }
}

// Rows come in as a folder is first shown and as files appear in it; they are
// walked later, a slice per turn, since a large folder's rows come all at once.
void CheckedModel::onRowsInserted(const QModelIndex& parent, int first, int last) {
    walks.append({QPersistentModelIndex(parent), first, last, true});
    draining.start();
}

// A sort moves the rows not yet walked: each folder is walked again whole,
// where the files already asked for cost a look-up.
void CheckedModel::onLayoutChanged() {
    for (Walk& walk : walks) {
        walk.next = 0;
        walk.last = rowCount(walk.folder) - 1;
        walk.inserted = false;
    }
}

void CheckedModel::walkSlice() {
    Walk& walk = walks.front();
    // Files sit in folders; the invalid index is above "/", or a folder gone.
    if (!walk.folder.isValid()) {
        walks.removeFirst();
        return;
    }
    const QModelIndex folder = walk.folder;
    // The folder's path once, not each row's, which walks up the tree.
    QString prefix = filePath(folder);
    if (!prefix.endsWith('/')) {
        prefix += '/';
    }
    QStringList paths;
    int until = std::min(walk.next + walkGroup, walk.last + 1);
    for (; walk.next < until; ++walk.next) {
        QModelIndex entry = index(walk.next, 0, folder);
        // The name itself: the displayed one shows bytes that are not UTF-8 as U+FFFD.
        QString name = QFileSystemModel::data(entry, FileNameRole).toString();
        if (isQuestionFile(name) && (walk.inserted || !requests.contains(prefix + name)) &&
            !isDir(entry)) {
            paths << prefix + name;
        }
    }
    if (walk.next > walk.last) {
        walks.removeFirst();
    }
    check(paths);
}

void CheckedModel::onFileChanged(const QString& path) {
    check({path});
    emit questionFileChanged(path);
}

void CheckedModel::check(const QStringList& paths) {
    for (int from = 0; from < paths.size(); from += batchSize) {
        QVector<QPair<QString, uint64_t>> batch;
        QStringList watch;
        for (int i = from; i < std::min(from + batchSize, int(paths.size())); ++i) {
            uint64_t request = ++lastRequest;
            requests.insert(paths[i], request);
            batch.append({paths[i], request});
            if (!watched.contains(paths[i])) {
                watched.insert(paths[i]);
                watch << paths[i];
            }
        }
        pending += batch.size();
        pool.start([this, batch, watch] {
            // Watched before it is read, so that no change after the read is
            // missed; the wait is the worker's, never the GUI thread's.
            if (!watch.isEmpty()) {
                QFileSystemWatcher* files = watcher;
                QMetaObject::invokeMethod(
                    files, [files, watch] { files->addPaths(watch); },
                    Qt::BlockingQueuedConnection);
            }
            QVector<Outcome> outcomes;
            outcomes.reserve(batch.size());
            for (const auto& [path, request] : batch) {
                if (stopping) {
                    return;
                }
                TextCheck result = checkQuestionFile(QFile::encodeName(path).toStdString());
                QString error = QString::fromStdString(result.error);
                QString tip =
                    !result.broken() ? QString::fromStdString(questionAndWarningText(result))
                    : result.row > 0
                        ? QStringLiteral("%1:%2: %3").arg(result.row).arg(result.column).arg(error)
                        : error;
                // The note in plain words last, as the checker and the editor give it.
                if (result.broken() && !result.hint.empty()) {
                    tip += '\n' + QString::fromStdString(result.hint);
                }
                bool warned = !result.broken() && !result.warnings.empty();
                outcomes.append({path, request, result.broken(), warned, tip});
            }
            QMetaObject::invokeMethod(
                this, [this, outcomes] { take(outcomes); }, Qt::QueuedConnection);
        });
    }
}

void CheckedModel::take(const QVector<Outcome>& outcomes) {
    arrived += outcomes;
    if (!draining.isActive()) {
        draining.start();
    }
}

// Results are taken a few at a time and never for longer than a slice of a
// frame per turn of the event loop, however many workers have posted theirs.
void CheckedModel::drain() {
    QElapsedTimer clock;
    clock.start();
    while (!walks.isEmpty() && clock.elapsed() < drainBudgetMs) {
        walkSlice();
    }
    while (taken < arrived.size() && clock.elapsed() < drainBudgetMs) {
        int until = std::min(taken + drainGroup, int(arrived.size()));
        for (; taken < until; ++taken) {
            mark(arrived[taken]);
        }
    }
    pending -= taken;
    arrived.remove(0, taken);
    taken = 0;
    if (!arrived.isEmpty() || !walks.isEmpty()) {
        draining.start();
    } else if (pending == 0) {
        emit checksDone();
    }
}

void CheckedModel::mark(const Outcome& outcome) {
    // A result older than the file's latest check is dropped.
    if (requests.value(outcome.path) != outcome.request) {
        return;
    }
    Mark was = marks.value(outcome.path);
    marks.insert(outcome.path, {outcome.broken, outcome.warned, outcome.tip, outcome.request});
    // Only a change of colour or icon needs a repaint; a tooltip is asked for when
    // shown. Finding a row costs a scan of its folder, so the good files of a
    // large folder, most of them, cost nothing here.
    if (outcome.broken != was.broken || outcome.warned != was.warned) {
        QModelIndex entry = index(outcome.path);
        emit dataChanged(entry, entry, {Qt::ForegroundRole, Qt::DecorationRole});
    }
}
