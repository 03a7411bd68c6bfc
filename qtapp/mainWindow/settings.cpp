#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>
#include <QSettings>
#include <QSplitter>
#include <QStandardPaths>

#include "mainWindow.h"

// What a restart keeps, in ~/.config/vantle/vantle.conf. Nothing is written
// until something worth keeping changes, so that a run without the file
// starts as it always did.

namespace {

constexpr char memorybaseKey[] = "memorybase";
constexpr char geometryKey[] = "mainWindow/geometry";
constexpr char splitterKey[] = "mainWindow/splitter";

QString settingsPath() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath("vantle/vantle.conf");
}

// Settings are a few lines: a larger file is none of ours, and reading it
// (or writing it back whole) would hold up the start and the close.
constexpr qint64 largestSettingsBytes = qint64(1) << 20;
bool settingsRefused = false;

// Opened for each use: the environment says where it lives, and the object
// writes its changes as it goes.
QSettings store() {
    // While the file is refused: a path below it, where nothing can be read
    // or written (the file is no folder).
    return QSettings(settingsRefused ? settingsPath() + "/refused" : settingsPath(),
                     QSettings::IniFormat);
}

// No larger than the screen the window is on.
QSize fittedSize(const QWidget* window, QSize size) {
    QScreen* screen =
        window->screen() != nullptr ? window->screen() : QGuiApplication::primaryScreen();
    return screen != nullptr ? size.boundedTo(screen->availableGeometry().size()) : size;
}

// Writes the size of its window as it is hidden (closing hides a window), when
// it differs from what is kept, or from its first size when nothing is kept yet.
class SizeKeeper : public QObject {
  public:
    SizeKeeper(QWidget* window, QString key, QSize initial)
        : QObject(window), key(std::move(key)), initial(initial) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Hide && !settingsRefused) {
            QSize size = static_cast<QWidget*>(watched)->size();
            QSettings settings = store();
            QVariant kept = settings.value(key);
            if (kept.isValid() ? kept.toSize() != size : size != initial) {
                settings.setValue(key, size);
            }
        }
        return false;
    }

  private:
    QString key;
    QSize initial;
};

} // namespace

QString checkSettingsFile() {
    const QFileInfo file(settingsPath());
    // A FIFO or a device would make the reading wait as well.
    const bool notAFile = file.exists() && !file.isFile();
    settingsRefused = notAFile || file.size() > largestSettingsBytes;
    if (!settingsRefused) {
        return {};
    }
    return QString(notAFile ? settingsNotAFileText : settingsTooLargeText).arg(file.filePath());
}

QSettings settingsStore() {
    return store();
}

QString rememberedMemorybase() {
    return settingsRefused ? QString() : store().value(memorybaseKey).toString();
}

void rememberMemorybase(const QString& directory) {
    if (settingsRefused) {
        return;
    }
    QSettings settings = store();
    if (settings.value(memorybaseKey).toString() != directory) {
        settings.setValue(memorybaseKey, directory);
    }
    noteRecentMemorybase(directory);
}

QString memorybaseArgument(const QStringList& arguments) {
    if (arguments.size() < 2 || arguments[1].isEmpty()) {
        return {};
    }
    return QDir::cleanPath(QFileInfo(arguments[1]).absoluteFilePath());
}

QString dialogStartFolder() {
    if (!currentPath.empty()) {
        QDir parent = QFileInfo(QString::fromStdString(currentPath)).absoluteDir();
        if (parent.exists()) {
            return parent.absolutePath();
        }
    }
    return QDir::homePath();
}

void restoreMainWindowLayout(QMainWindow& window) {
    if (settingsRefused) {
        return;
    }
    QSettings settings = store();
    if (settings.contains(geometryKey)) {
        window.restoreGeometry(settings.value(geometryKey).toByteArray());
    }
    auto* splitter = qobject_cast<QSplitter*>(window.centralWidget());
    if (splitter != nullptr && settings.contains(splitterKey)) {
        splitter->restoreState(settings.value(splitterKey).toByteArray());
    }
}

void rememberMainWindowLayout(const QMainWindow& window) {
    if (settingsRefused) {
        return;
    }
    QSettings settings = store();
    settings.setValue(geometryKey, window.saveGeometry());
    if (auto* splitter = qobject_cast<QSplitter*>(window.centralWidget())) {
        settings.setValue(splitterKey, splitter->saveState());
    }
}

void keepSizeOf(QWidget* window, const QString& key) {
    QVariant kept = settingsRefused ? QVariant() : store().value(key);
    QSize initial = window->size();
    if (kept.isValid() && kept.toSize().isValid()) {
        window->resize(fittedSize(window, kept.toSize()));
    }
    window->installEventFilter(new SizeKeeper(window, key, initial));
}
