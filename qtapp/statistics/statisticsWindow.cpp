/*
 * Reads the review logs on a worker thread and hands the result to the numbers, the charts and the
 * model panel. Log changes, kept answers, model changes and a new day go through refresh, which
 * marks the figures stale and starts a short timer; showFor reads without that wait. One reading
 * runs at a time: a request during it sets readAgain, and onRead then drops the result and starts
 * over. The worker gets copies of the paths, so the window's own fields stay with the GUI thread.
 */
#include "statisticsWindow.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QSaveFile>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QtConcurrent>

#include "calendarChart.h"
#include "calibrationChart.h"
#include "dates.h"
#include "forecastChart.h"
#include "hoursChart.h"
#include "intervalsChart.h"
#include "modelPanel.h"
#include "numbersRow.h"
#include "retentionChart.h"
#include "reviewsChart.h"
#include "statisticsTally.h"

// Changes that come this close together (a log appended to line by line, a
// save that renames) are read once.
static constexpr int refreshDelayMs = 250;
// How often an open window looks whether a new day has begun.
static constexpr int dayCheckMs = 10 * 60 * 1000;

StatisticsWindow::StatisticsWindow() {
    setObjectName(QStringLiteral("statisticsWindow"));
    setWindowTitle(QStringLiteral("Statistics"));

    QMenu* file = menuBar()->addMenu(QStringLiteral("File"));
    QAction* exportAction = file->addAction(QString::fromUtf8(exportActionText));
    exportAction->setShortcut(QKeySequence(QStringLiteral("Ctrl+S")));
    connect(exportAction, &QAction::triggered, this, &StatisticsWindow::onExport);
    file->addSeparator();
    QAction* closeAction = file->addAction(QStringLiteral("Close"));
    closeAction->setShortcut(QKeySequence(QKeySequence::Close));
    connect(closeAction, &QAction::triggered, this, &QWidget::close);

    // The charts keep the height their texts need and scroll in a window
    // too low for all of them.
    auto* scroll = new QScrollArea();
    scroll->setObjectName(QStringLiteral("statisticsScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    // The content follows the window's width and grows with its height, so only a vertical scroll
    // bar is ever needed.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget();
    content->setObjectName(QStringLiteral("statisticsContent"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(6, 6, 6, 6);
    column->setSpacing(6);
    numbers = new NumbersRow();
    calendar = new CalendarChart();
    reviews = new ReviewsChart();
    forecast = new ForecastChart();
    retention = new RetentionChart();
    intervals = new IntervalsChart();
    hours = new HoursChart();
    model = new ModelPanel();
    column->addWidget(numbers);
    column->addWidget(calendar);
    for (ChartWidget* chart :
         std::initializer_list<ChartWidget*>{reviews, forecast, retention, intervals, hours}) {
        // These charts and the model panel share the spare height; the numbers and the calendar
        // get no stretch.
        column->addWidget(chart, 1);
    }
    column->addWidget(model, 1);
    // Needs the model panel, so it comes after the widgets are made.
    setModelBackend(memorybaseModel());
    connect(model, &ModelPanel::modelChanged, this, &StatisticsWindow::refresh);
    scroll->setWidget(content);
    setCentralWidget(scroll);
    resize(980, 820);

    refreshDelay.setSingleShot(true);
    refreshDelay.setInterval(refreshDelayMs);
    connect(&refreshDelay, &QTimer::timeout, this, &StatisticsWindow::startReading);
    connect(&reader, &QFutureWatcher<StatisticsReading>::finished, this, &StatisticsWindow::onRead);
    connect(&logWatcher, &QFileSystemWatcher::directoryChanged, this, &StatisticsWindow::refresh);
    connect(&logWatcher, &QFileSystemWatcher::fileChanged, this, &StatisticsWindow::refresh);
    // Runs while the window is hidden too; refresh then only marks the figures stale.
    auto* dayCheck = new QTimer(this);
    connect(dayCheck, &QTimer::timeout, this, &StatisticsWindow::checkDay);
    dayCheck->start(dayCheckMs);
}

void StatisticsWindow::checkDay() {
    if (dayOf(nowMs()) != figures.today) {
        refresh();
    }
}

void StatisticsWindow::showFor(const QString& memorybasePath, const QString& folderPath) {
    const QString name = QDir(memorybasePath).dirName();
    // A folder is shown relative to the memorybase: "physics" with its folder "optics" gives
    // "Statistics: physics/optics".
    setWindowTitle(QString::fromLatin1(statisticsTitle)
                       .arg(folderPath.isEmpty()
                                ? name
                                : name + '/' + QDir(memorybasePath).relativeFilePath(folderPath)));
    // Opening the same memorybase and folder again keeps the figures on screen unless they are
    // stale.
    if (memorybasePath != memorybase || folderPath != folder) {
        memorybase = memorybasePath;
        folder = folderPath;
        for (ChartWidget* chart : charts()) {
            chart->setReading();
        }
        stale = true;
    }
    // Comes after the paths are set, since it watches the logs of the present memorybase.
    watchLogs();
    if (stale) {
        // At once: the first figures wait for nothing else.
        refreshDelay.stop();
        startReading();
    }
}

// Starts no reading by itself. A null backend is skipped in startReading, and the model's figures
// then keep their defaults.
void StatisticsWindow::setModelBackend(std::shared_ptr<ModelBackend> given) {
    backend = std::move(given);
    model->setBackend(backend);
}

void StatisticsWindow::closeEvent(QCloseEvent* event) {
    // Closing the window keeps nothing of a fit.
    model->dropFit();
    QMainWindow::closeEvent(event);
}

void StatisticsWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Catches up with changes that came while the window was hidden. After showFor has started a
    // reading, stale is false and nothing is read twice.
    if (stale && !memorybase.isEmpty() && !isReading()) {
        refresh();
    }
}

void StatisticsWindow::refresh() {
    // Done even while hidden. A log replaced by a rename drops out of the watcher, and this adds
    // it again.
    watchLogs();
    stale = true;
    if (!isVisible()) {
        return; // read when shown again
    }
    // Starting a running timer begins its wait anew: changes at 0, 100 and 200 ms lead to one
    // reading at 450 ms.
    refreshDelay.start();
}

void StatisticsWindow::startReading() {
    // Giving the watcher a new future now would lose the end of the running one, so the request is
    // only noted for onRead.
    if (reader.isRunning()) {
        readAgain = true;
        return;
    }
    readAgain = false;
    // Cleared at the start, not at the end, so a change during the reading can mark the figures
    // stale again.
    stale = false;
    StatisticsReading job{memorybase.toStdString(), folder.toStdString(), {}, {}};
    // Taken once, so all figures belong to the same moment even if midnight passes during the
    // reading.
    const int64_t now = nowMs();
    // Everything the window shows is read here, in one place, off the GUI thread.
    reader.setFuture(QtConcurrent::run([job = std::move(job), now, backend = backend]() mutable {
        StatisticsSources sources = readStatisticsSources(job.memorybase, now);
        // Has to run before the backend's call, which moves the history and the catalogue out of
        // the sources.
        job.figures = statisticsOf(sources, job.memorybase, job.folder, now);
        if (backend != nullptr) {
            job.model =
                backend->read(job.memorybase, sources.logs,
                              std::make_shared<const History>(std::move(sources.history)),
                              std::make_shared<const Catalogue>(std::move(sources.catalogue)), now);
        }
        // A captured object is not moved by a plain return; without the move all figures would be
        // copied.
        return std::move(job);
    }));
}

void StatisticsWindow::onRead() {
    StatisticsReading reading = reader.result();
    // A reading for another memorybase or folder, or one that a change
    // overtook, is read once more for what is asked now.
    if (readAgain || reading.memorybase != memorybase.toStdString() ||
        reading.folder != folder.toStdString()) {
        // The figures on screen stay until the new result. startReading clears readAgain, so this
        // repeats only if another change comes.
        startReading();
        return;
    }
    figures = std::move(reading.figures);
    numbers->setStatistics(figures);
    calendar->setStatistics(figures);
    reviews->setStatistics(figures);
    forecast->setStatistics(figures);
    retention->setStatistics(figures);
    intervals->setStatistics(figures);
    hours->setStatistics(figures);
    retention->setDesired(reading.model.retention);
    model->setReading(memorybase, reading.model);
    emit statisticsShown();
}

// The logs' folder and every log in it; while the folder is missing, the
// nearest folder above it that exists, to see it made.
void StatisticsWindow::watchLogs() {
    const QString vantle = memorybase + QStringLiteral("/.vantle");
    const QString logs = vantle + QStringLiteral("/reviews");
    QStringList wanted;
    if (QFileInfo(logs).isDir()) {
        wanted << logs;
        // Watching the folder reports logs that come and go; lines appended to a log are seen only
        // by watching the log itself.
        for (const QString& name : QDir(logs).entryList({QStringLiteral("*.tsv")}, QDir::Files)) {
            wanted << logs + '/' + name;
        }
    } else if (QFileInfo(vantle).isDir()) {
        wanted << vantle;
    } else if (!memorybase.isEmpty() && QFileInfo(memorybase).isDir()) {
        // Once the subfolder is made here, the change leads to refresh, and the watch moves one
        // level down.
        wanted << memorybase;
    }
    // Only the differences are applied, so paths still wanted stay watched without a break. The
    // checks for empty lists avoid Qt's warning about them.
    QStringList watched = logWatcher.files() + logWatcher.directories();
    QStringList gone;
    for (const QString& path : watched) {
        if (!wanted.contains(path)) {
            gone << path;
        }
    }
    if (!gone.isEmpty()) {
        logWatcher.removePaths(gone);
    }
    QStringList added;
    for (const QString& path : wanted) {
        if (!watched.contains(path)) {
            added << path;
        }
    }
    if (!added.isEmpty()) {
        logWatcher.addPaths(added);
    }
}

std::vector<ChartWidget*> StatisticsWindow::charts() const {
    return {calendar, reviews, forecast, retention, intervals, hours, model->calibration};
}

QImage StatisticsWindow::picture() {
    QWidget* content = centralWidget();
    const qreal ratio = devicePixelRatioF();
    // Counted in device pixels: a window of 980 by 820 at a ratio of 2 gives 1960 by 1640. With
    // the ratio set on the image, the drawing below uses window coordinates.
    QImage image(size() * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(palette().color(QPalette::Window));
    QPainter painter(&image);
    // The height above the central widget is the strip that takes the title.
    const QPoint at = content->mapTo(this, QPoint(0, 0));
    QFont bold = font();
    bold.setBold(true);
    painter.setFont(bold);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(QRect(10, 0, width() - 20, at.y()), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("%1, %2").arg(
                         windowTitle(), QString::fromStdString(dayTextDotted(figures.today))));
    // Ended first because render paints on the same image, which can have only one active painter.
    painter.end();
    content->render(&image, at);
    return image;
}

// Returns an empty string on success. QSaveFile replaces the file at the path only on commit, so a
// failure before that leaves an older picture as it was.
QString StatisticsWindow::exportPicture(const QString& path) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return file.errorString();
    }
    if (!picture().save(&file, "PNG")) {
        file.cancelWriting();
        // Encoding can fail without an error from the file, and an empty text would pass for
        // success.
        return file.errorString().isEmpty() ? QStringLiteral("the picture could not be written")
                                            : file.errorString();
    }
    if (!file.commit()) {
        return file.errorString();
    }
    return {};
}

void StatisticsWindow::onExport() {
    // Takes the ellipsis, a single character, off the menu text.
    QFileDialog dialog(this, QString::fromUtf8(exportActionText).chopped(1));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilter(QStringLiteral("PNG images (*.png)"));
    dialog.setDefaultSuffix(QStringLiteral("png"));
    dialog.setDirectory(QDir::home());
    // Keeps all that follows the first ": " and replaces slashes, which would name a folder:
    // "Statistics: physics/optics" suggests "physics-optics.png".
    dialog.selectFile(windowTitle().section(QStringLiteral(": "), 1).replace('/', '-') +
                      QStringLiteral(".png"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return;
    }
    const QString error = exportPicture(dialog.selectedFiles().constFirst());
    if (!error.isEmpty()) {
        QMessageBox::warning(this, windowTitle(), QString::fromLatin1(exportFailedText).arg(error));
    }
}
