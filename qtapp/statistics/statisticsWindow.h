#pragma once

// The statistics window (object name "statisticsWindow"): the figures of the
// memorybase or of one folder's questions, read from the review logs off the
// GUI thread, and read again whenever an answer is kept or a log changes.

#include <QFileSystemWatcher>
#include <QFutureWatcher>
#include <QImage>
#include <QMainWindow>
#include <QString>
#include <QTimer>
#include <vector>

#include "modelBackend.h"
#include "statistics.h"

class CalendarChart;
class ChartWidget;
class ForecastChart;
class HoursChart;
class IntervalsChart;
class ModelPanel;
class NumbersRow;
class RetentionChart;
class ReviewsChart;

inline constexpr char statisticsTitle[] = "Statistics: %1";
inline constexpr char exportActionText[] = "Export as PNG…";
inline constexpr char exportFailedText[] = "Could not export the picture: %1";

// What one reading computed, and for which memorybase and folder.
struct StatisticsReading {
    std::string memorybase;
    std::string folder;
    Statistics figures;
    ModelReading model;
};

class StatisticsWindow : public QMainWindow {
    Q_OBJECT
  public:
    StatisticsWindow();

    // Shows the figures of the memorybase, or of the questions whose files lie
    // in `folder` below it when it is not empty.
    void showFor(const QString& memorybase, const QString& folder);
    QString memorybasePath() const { return memorybase; }
    QString folderPath() const { return folder; }
    // The figures on screen, and whether a reading is under way.
    const Statistics& statistics() const { return figures; }
    bool isReading() const { return reader.isRunning(); }

    // The charts as one picture the size of the window: the title where the
    // menu bar stands, the figures and the charts below it.
    QImage picture();
    // Writes picture() as a PNG to `path`; the reason when it could not.
    QString exportPicture(const QString& path);

    NumbersRow* numbers;
    CalendarChart* calendar;
    ReviewsChart* reviews;
    ForecastChart* forecast;
    RetentionChart* retention;
    IntervalsChart* intervals;
    HoursChart* hours;
    ModelPanel* model;
    // Every chart, top to bottom.
    std::vector<ChartWidget*> charts() const;
    // Where the memory model's figures, fits and records come from.
    void setModelBackend(std::shared_ptr<ModelBackend> backend);

  public slots:
    // Reads the figures again, soon: changes close together are read once.
    void refresh();
    // File -> "Export as PNG…": asks where, then writes the picture there.
    void onExport();

  signals:
    // New figures are on screen.
    void statisticsShown();

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    // A new day has begun since the figures were read: read them again.
    void checkDay();
    void startReading();
    void onRead();
    void watchLogs();

    QString memorybase;
    QString folder;
    Statistics figures;
    std::shared_ptr<ModelBackend> backend;
    QFutureWatcher<StatisticsReading> reader;
    QFileSystemWatcher logWatcher;
    QTimer refreshDelay;
    bool readAgain = false; // a change came while a reading was under way
    bool stale = true;      // the figures on screen are not those of now
};
