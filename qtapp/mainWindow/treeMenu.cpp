/*
 * Builds the context menu of the tree and the practice and statistics entries of the File menu. A
 * right click finds the entry under the pointer, fills a fresh menu according to whether it is a
 * folder or a file, and pops it up. The entries lead to the same practice and statistics functions
 * that the File menu uses, narrowed to the chosen folder or file.
 */
#include <QAction>
#include <QKeySequence>
#include <QPersistentModelIndex>
#include <QPoint>

#include "desktop/mnemonics.h"
#include "fileEditorEntries.h"
#include "mainWindow.h"
#include "trainWindow.h"

// One entry per thing the user may do with the entry at `index`; a caller
// that wants more entries on files or folders adds them here.
void fillTreeMenu(QMenu* menu, const QModelIndex& index) {
    addEditorEntries(menu, index);
    const QString path = model->filePath(index);
    if (model->isDir(index)) {
        QObject::connect(menu->addAction("Practise this folder"), &QAction::triggered,
                         [path] { practiseFolder(path); });
        QObject::connect(menu->addAction("Practise due questions in this folder"),
                         &QAction::triggered, [path] { practiseDueIn(path); });
        QObject::connect(menu->addAction("Statistics of this folder"), &QAction::triggered,
                         [path] { showStatistics(path); });
    } else {
        // The menu stays open while the tree may change. A persistent index follows its row when
        // others come or go, and turns invalid when the row is removed, which practiseFileAt
        // checks.
        const QPersistentModelIndex file(index);
        QObject::connect(menu->addAction("Practise this file"), &QAction::triggered,
                         [file] { practiseFileAt(file); });
    }
}

void onTreeContextMenu(const QPoint& position) {
    const QModelIndex index = krelList->indexAt(position);
    // A click below the last row hits no entry.
    if (!index.isValid()) {
        return;
    }
    auto* menu = new QMenu(krelList);
    // popup returns at once, so the menu has to delete itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    fillTreeMenu(menu, index);
    if (menu->isEmpty()) {
        // Never shown, it would never close either, and would stay with the tree.
        delete menu;
        return;
    }
    giveMnemonics(menu);
    menu->popup(krelList->viewport()->mapToGlobal(position));
}

void addPractiseFileAction(QMenu* fileMenu) {
    QAction* action = fileMenu->addAction("Practise this file");
    action->setShortcut(QKeySequence(int(Qt::CTRL) | int(Qt::Key_P)));
    QObject::connect(action, &QAction::triggered, onPractice);
}

// A file that vanished while the menu was open is neither shown nor practised.
void practiseFileAt(const QModelIndex& index) {
    if (!index.isValid()) {
        return;
    }
    // The file has to be on display first: onPractice takes its questions from there.
    onTreeDoubleClicked(index);
    onPractice();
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
    QObject::connect(action, &QAction::triggered, [] { showStatistics(); });
}
