#pragma once

// The "Memory model" part of the statistics window: what is in force and how
// well it predicts, a fit run off the GUI thread that the user keeps or
// discards, and the desired retention with the reviews a day it would bring.

#include <QFutureWatcher>
#include <QTimer>
#include <QWidget>
#include <memory>

#include "modelBackend.h"

class CalibrationChart;
class QDoubleSpinBox;
class QLabel;
class QProgressBar;
class QPushButton;

inline constexpr char defaultParametersText[] = "Default parameters";
inline constexpr char fittedOnText[] = "Fitted on %1 from %2 reviews";
inline constexpr char optimizeText[] = "Optimize…";

class ModelPanel : public QWidget {
    Q_OBJECT
  public:
    explicit ModelPanel(QWidget* parent = nullptr);
    ~ModelPanel() override;

    void setBackend(std::shared_ptr<ModelBackend> backend) { model = std::move(backend); }
    // The model in force of the memorybase at `memorybase`, as last read.
    void setReading(const QString& memorybase, const ModelReading& reading);
    // Stops a fit under way and forgets what a finished one offered: nothing is kept.
    void dropFit();
    bool isFitting() const { return fitting != nullptr; }

    QLabel* inForce;               // "statisticsModel"
    QLabel* fit;                   // "statisticsFit"
    CalibrationChart* calibration; // "statisticsCalibration"
    QPushButton* optimize;         // "statisticsOptimize"
    QProgressBar* progress;        // "statisticsOptimizeProgress"
    QPushButton* cancel;           // "statisticsOptimizeCancel"
    QWidget* result;               // "statisticsOptimizeResult"
    QLabel* resultText;            // "statisticsOptimizeResultText"
    QPushButton* keep;             // "statisticsOptimizeKeep"
    QPushButton* discard;          // "statisticsOptimizeDiscard"
    QDoubleSpinBox* retention;     // "statisticsRetentionTarget"
    QLabel* estimate;              // "statisticsRetentionEstimate"

  signals:
    // A record was appended: the figures are to be read again.
    void modelChanged();
    // A fit ended and its outcome is on screen.
    void fitShown();

  private:
    struct FitJob;
    void startFit();
    void onFitDone();
    void onKeep();
    void onKept();
    void commitRetention();
    void onRetentionKept();
    void startEstimate();
    void onEstimated();

    std::shared_ptr<ModelBackend> model;
    QString memorybase;
    ModelReading shown;
    std::shared_ptr<FitJob> fitting; // the fit under way, null when none
    QFutureWatcher<ModelFitOutcome> fitWatcher;
    QTimer progressTimer;
    ModelFitOutcome offered; // what the last fit offers to keep
    QFutureWatcher<std::string> keepWatcher;
    QFutureWatcher<std::string> retentionWatcher;
    double retentionAsked = 0;
    bool askingRetention = false;
    QFutureWatcher<double> estimateWatcher;
    bool estimateAgain = false;
};
