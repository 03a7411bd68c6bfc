/*
 * Carries the session over a restart by way of the settings file. rememberSession writes the file
 * on display and the open folders; restoreSession reads them back, and needs the memorybase to be
 * picked first, since it checks the kept paths against `currentPath`. The list of recent
 * memorybases is updated as one is remembered and read again each time its menu opens. The
 * statistics window gets its place back when it is made, and an event filter stores the place
 * whenever the window is hidden. Settings are opened anew for each use, and most writes are
 * preceded by a comparison with the kept value.
 */
#include <QAction>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QMenu>
#include <QSettings>
#include <QWidget>

#include "desktop/closeKeys.h"
#include "desktop/mnemonics.h"
#include "mainWindow.h"
#include "statistics/openStatistics.h"
#include "statistics/statisticsWindow.h"

// What a restart keeps besides the main window's layout: the file on display,
// the tree's open folders, the memorybases opened before and the statistics
// window's place.

namespace {

constexpr char fileKey[] = "mainWindow/file";
constexpr char expandedKey[] = "mainWindow/expandedFolders";
constexpr char recentKey[] = "recentMemorybases";
constexpr char statisticsGeometryKey[] = "statisticsWindow/geometry";

// Whether `path` lies in the folder `folder` (both clean and absolute).
bool liesIn(const QString& path, const QString& folder) {
    // The slash keeps a sibling with a longer name out: "/home/ab" starts with "/home/a" but not
    // with "/home/a/". The root already ends in one. A folder does not lie in itself.
    return !folder.isEmpty() && path.startsWith(folder.endsWith('/') ? folder : folder + '/');
}

QString memorybaseFolder() {
    // Stays empty while no memorybase is open, which the callers test for.
    return QDir::cleanPath(QFile::decodeName(currentPath.c_str()));
}

// The folders below `parent` that the tree shows open, each before those inside it.
void collectExpanded(const QModelIndex& parent, QStringList& folders) {
    const int rows = model->rowCount(parent);
    for (int row = 0; row < rows; ++row) {
        const QModelIndex child = model->index(row, 0, parent);
        // A closed folder is not entered, so one left open inside it is not kept.
        if (model->isDir(child) && krelList->isExpanded(child)) {
            folders << model->filePath(child);
            collectExpanded(child, folders);
        }
    }
}

// Writes the geometry of the statistics window as it is hidden.
class GeometryKeeper : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Hide) {
            QByteArray geometry = static_cast<QWidget*>(watched)->saveGeometry();
            QSettings settings = settingsStore();
            // Hiding the window in an unchanged place writes nothing.
            if (settings.value(statisticsGeometryKey).toByteArray() != geometry) {
                settings.setValue(statisticsGeometryKey, geometry);
            }
        }
        // The event is only watched: the window still gets it.
        return false;
    }
};

} // namespace

void rememberSession() {
    QSettings settings = settingsStore();
    const QString file = QFile::decodeName(currentKrel.c_str());
    if (settings.value(fileKey).toString() != file) {
        settings.setValue(fileKey, file);
    }
    QStringList expanded;
    // Without a valid root the walk would start at the top of the model instead of the memorybase.
    // The list then stays empty and replaces the one kept before.
    if (!currentPath.empty() && krelList->rootIndex().isValid()) {
        collectExpanded(krelList->rootIndex(), expanded);
    }
    if (settings.value(expandedKey).toStringList() != expanded) {
        settings.setValue(expandedKey, expanded);
    }
}

void restoreSession() {
    const QString base = memorybaseFolder();
    if (base.isEmpty() || !QFileInfo(base).isDir()) {
        return;
    }
    QSettings settings = settingsStore();
    for (const QString& folder : settings.value(expandedKey).toStringList()) {
        // The kept folders may belong to another memorybase or be gone by now; those are passed
        // over.
        if (liesIn(folder, base) && QFileInfo(folder).isDir()) {
            krelList->expand(model->index(folder));
        }
    }
    const QString file = settings.value(fileKey).toString();
    const QFileInfo info(file);
    // An empty entry, as on a first start, lies in no folder and ends here too.
    if (!liesIn(file, base) || !info.isFile()) {
        return;
    }
    const QModelIndex index = model->index(file);
    krelList->setCurrentIndex(index);
    krelList->scrollTo(index);
    // A large file is only chosen: a start should not wait for its transpile.
    if (info.size() <= restoredFileLimit) {
        onTreeDoubleClicked(index);
    }
}

void noteRecentMemorybase(const QString& directory) {
    QSettings settings = settingsStore();
    QStringList recent = settings.value(recentKey).toStringList();
    if (!recent.isEmpty() && recent.front() == directory) {
        return;
    }
    // Removing before prepending moves a known folder to the front without a duplicate: A, B, C
    // becomes B, A, C when B is opened.
    recent.removeAll(directory);
    recent.prepend(directory);
    // Kept a little longer than shown: some may have gone since.
    while (recent.size() > 2 * recentMemorybaseCount) {
        recent.removeLast();
    }
    settings.setValue(recentKey, recent);
}

QStringList recentMemorybases() {
    QStringList shown;
    const QString current = memorybaseFolder();
    // The open memorybase comes first even if the kept list lacks it; the check for duplicates
    // below then skips its kept entry.
    if (!current.isEmpty() && QFileInfo(current).isDir()) {
        shown << current;
    }
    for (const QString& folder : settingsStore().value(recentKey).toStringList()) {
        if (shown.size() >= recentMemorybaseCount) {
            break;
        }
        if (!shown.contains(folder) && QFileInfo(folder).isDir()) {
            shown << folder;
        }
    }
    return shown;
}

// Filled as it opens: the list follows what exists then.
void addRecentMemorybasesMenu(QMenu* fileMenu) {
    QMenu* recent = fileMenu->addMenu("Recent memorybases");
    recent->setObjectName("recentMemorybases");
    QObject::connect(recent, &QMenu::aboutToShow, recent, [recent] {
        // The signal comes at each opening, so the entries of the last one would otherwise pile
        // up.
        recent->clear();
        int number = 0;
        for (const QString& folder : recentMemorybases()) {
            ++number;
            QString text = folder;
            // A single & would mark a mnemonic and vanish from the name: "/R&D" as first entry
            // becomes "&1 /R&&D". The path is filled in last, so a "%2" within it is left alone.
            text.replace('&', "&&");
            recent->addAction(QStringLiteral("&%1 %2").arg(number).arg(text),
                              [folder] { openRecentMemorybase(folder); });
        }
        if (number == 0) {
            recent->addAction("No memorybase yet")->setEnabled(false);
        }
    });
}

void openRecentMemorybase(const QString& directory) {
    pickDirectory(directory);
    // A folder that has gone is still passed on above, but not remembered as the one to start
    // with.
    if (QFileInfo(directory).isDir()) {
        rememberMemorybase(directory);
    }
}

void showStatistics(const QString& folder) {
    // Asked before the call below, which may make the window. The set-up after it is done once per
    // window: repeating it would move an open window back and add another filter.
    const bool made = statisticsWindow() == nullptr;
    openStatistics(QFile::decodeName(currentPath.c_str()), folder);
    StatisticsWindow* window = statisticsWindow();
    if (!made || window == nullptr) {
        return;
    }
    const QByteArray geometry = settingsStore().value(statisticsGeometryKey).toByteArray();
    if (!geometry.isEmpty()) {
        window->restoreGeometry(geometry);
    }
    // The window owns its filter, so both go together.
    window->installEventFilter(new GeometryKeeper(window));
    closeOnEscapeAndCtrlW(window);
    giveMnemonics(window->menuBar());
}
