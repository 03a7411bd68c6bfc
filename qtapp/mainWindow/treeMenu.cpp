#include <QAction>
#include <QKeySequence>
#include <QPoint>

#include "fileEditorEntries.h"
#include "mainWindow.h"
#include "statistics/openStatistics.h"
#include "trainWindow.h"

// One entry per thing the user may do with the entry at `index`; a caller
// that wants more entries on files or folders adds them here.
void fillTreeMenu(QMenu* menu, const QModelIndex& index) {
    addEditorEntries(menu, index);
    const QString path = model->filePath(index);
    if (model->isDir(index)) {
        QObject::connect(menu->addAction("Practise this folder"), &QAction::triggered,
                         [path] { practiseFolder(path); });
        QObject::connect(menu->addAction("Statistics of this folder"), &QAction::triggered,
                         [path] { openStatistics(QString::fromStdString(currentPath), path); });
    }
}

void onTreeContextMenu(const QPoint& position) {
    const QModelIndex index = krelList->indexAt(position);
    if (!index.isValid()) {
        return;
    }
    auto* menu = new QMenu(krelList);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    fillTreeMenu(menu, index);
    if (menu->isEmpty()) {
        delete menu;
        return;
    }
    menu->popup(krelList->viewport()->mapToGlobal(position));
}

void addPractiseMemorybaseAction(QMenu* fileMenu) {
    QAction* action = fileMenu->addAction("Practise the whole memorybase");
    action->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P));
    QObject::connect(action, &QAction::triggered, onPractiseMemorybase);
}

void onPractiseMemorybase() {
    practiseFolder(QFile::decodeName(currentPath.c_str()));
}

void addStatisticsAction(QMenu* fileMenu) {
    QAction* action = fileMenu->addAction("Statistics");
    action->setShortcut(QKeySequence(QStringLiteral("Ctrl+T")));
    QObject::connect(action, &QAction::triggered,
                     [] { openStatistics(QString::fromStdString(currentPath)); });
}
