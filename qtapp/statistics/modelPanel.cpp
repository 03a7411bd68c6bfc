/*
 * Builds the memory model part of the window and runs its slow work through QtConcurrent, with one
 * QFutureWatcher per kind of job bringing the result back to the GUI thread. setReading supplies
 * the figures and the estimator. startFit leads by way of onFitDone to an offer, which onKeep or
 * dropFit settles; commitRetention leads to onRetentionKept. The functions run on other threads
 * hold copies and shared pointers, never the panel, so a job can outlive it. modelChanged goes out
 * once a record has been appended.
 */
#include "modelPanel.h"

#include <QDateTime>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtConcurrent>
#include <atomic>
#include <cmath>

#include "calibrationChart.h"
#include "dates.h"

// A fit under way: the share done, and whether it is to stop.
struct ModelPanel::FitJob {
    // Written on the fit's thread and read by the progress timer on the GUI thread, hence atomic.
    // 1000 means done, matching the range of the progress bar.
    std::atomic<int> permille{0};
    // Goes the other way: the GUI thread sets it, and the progress callback then returns false. A
    // fit therefore stops at its next progress report, not at once.
    std::atomic<bool> cancelled{false};
};

static QString figuresText(const ModelFigures& figures) {
    return QStringLiteral("log loss %1, RMSE(bins) %2")
        .arg(figures.logLoss, 0, 'f', 6)
        .arg(figures.rmseBins, 0, 'f', 6);
}

static QLabel* wrappingLabel(const char* name) {
    auto* label = new QLabel();
    label->setObjectName(QString::fromLatin1(name));
    // Refusals and error messages end up in these labels and are to show as written, not be taken
    // for markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

ModelPanel::ModelPanel(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("statisticsModelPanel"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 4, 8, 4);
    column->setSpacing(6);

    auto* title = new QLabel(QStringLiteral("Memory model"));
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    column->addWidget(title);
    inForce = wrappingLabel("statisticsModel");
    fit = wrappingLabel("statisticsFit");
    column->addWidget(inForce);
    column->addWidget(fit);
    calibration = new CalibrationChart();
    column->addWidget(calibration, 1);

    auto* fitRow = new QHBoxLayout();
    optimize = new QPushButton(QString::fromUtf8(optimizeText));
    optimize->setObjectName(QStringLiteral("statisticsOptimize"));
    optimize->setToolTip(QStringLiteral(
        "Fit the parameters to this memorybase's history, then keep them or discard them"));
    progress = new QProgressBar();
    progress->setObjectName(QStringLiteral("statisticsOptimizeProgress"));
    progress->setRange(0, 1000);
    progress->setTextVisible(false);
    cancel = new QPushButton(QStringLiteral("Cancel"));
    cancel->setObjectName(QStringLiteral("statisticsOptimizeCancel"));
    fitRow->addWidget(optimize);
    fitRow->addWidget(progress, 1);
    fitRow->addWidget(cancel);
    fitRow->addStretch(0);
    column->addLayout(fitRow);
    progress->hide();
    cancel->hide();

    result = new QWidget();
    result->setObjectName(QStringLiteral("statisticsOptimizeResult"));
    auto* resultColumn = new QVBoxLayout(result);
    resultColumn->setContentsMargins(0, 0, 0, 0);
    resultText = wrappingLabel("statisticsOptimizeResultText");
    resultColumn->addWidget(resultText);
    auto* buttons = new QHBoxLayout();
    keep = new QPushButton(QStringLiteral("Keep"));
    keep->setObjectName(QStringLiteral("statisticsOptimizeKeep"));
    discard = new QPushButton(QStringLiteral("Discard"));
    discard->setObjectName(QStringLiteral("statisticsOptimizeDiscard"));
    buttons->addWidget(keep);
    buttons->addWidget(discard);
    buttons->addStretch(1);
    resultColumn->addLayout(buttons);
    column->addWidget(result);
    result->hide();

    auto* retentionRow = new QHBoxLayout();
    auto* retentionCaption = new QLabel(QStringLiteral("Desired retention"));
    retention = new QDoubleSpinBox();
    retention->setObjectName(QStringLiteral("statisticsRetentionTarget"));
    retention->setRange(0.70, 0.99);
    retention->setSingleStep(0.01);
    retention->setDecimals(2);
    retention->setValue(0.90);
    // Without keyboard tracking a half-typed number does not count as a change, so no estimate
    // starts for it.
    retention->setKeyboardTracking(false);
    retention->setToolTip(QStringLiteral(
        "The share of questions you want to recall when they come back; a higher one brings "
        "them back sooner"));
    retentionCaption->setBuddy(retention);
    estimate = wrappingLabel("statisticsRetentionEstimate");
    retentionRow->addWidget(retentionCaption);
    retentionRow->addWidget(retention);
    retentionRow->addStretch(1);
    column->addLayout(retentionRow);
    // Below, so that it wraps in a narrow window.
    column->addWidget(estimate);

    // The bar is polled 20 times a second, so the fit's thread never has to touch a widget.
    progressTimer.setInterval(50);
    connect(&progressTimer, &QTimer::timeout, this, [this] {
        if (fitting != nullptr) {
            progress->setValue(fitting->permille.load());
        }
    });
    connect(optimize, &QPushButton::clicked, this, &ModelPanel::startFit);
    // Cancel and Discard share dropFit, which handles a running fit and a finished one alike.
    connect(cancel, &QPushButton::clicked, this, &ModelPanel::dropFit);
    connect(&fitWatcher, &QFutureWatcher<ModelFitOutcome>::finished, this, &ModelPanel::onFitDone);
    connect(keep, &QPushButton::clicked, this, &ModelPanel::onKeep);
    connect(discard, &QPushButton::clicked, this, &ModelPanel::dropFit);
    connect(&keepWatcher, &QFutureWatcher<std::string>::finished, this, &ModelPanel::onKept);
    connect(retention, qOverload<double>(&QDoubleSpinBox::valueChanged), this,
            &ModelPanel::startEstimate);
    connect(retention, &QDoubleSpinBox::editingFinished, this, &ModelPanel::commitRetention);
    connect(&retentionWatcher, &QFutureWatcher<std::string>::finished, this,
            &ModelPanel::onRetentionKept);
    connect(&estimateWatcher, &QFutureWatcher<double>::finished, this, &ModelPanel::onEstimated);
}

ModelPanel::~ModelPanel() {
    // The spin box commits when its focus goes with the window, after this
    // part of the panel is gone.
    disconnect(retention, nullptr, this, nullptr);
    // The fit stops soon; its thread holds its own share of the job.
    if (fitting != nullptr) {
        fitting->cancelled = true;
    }
}

void ModelPanel::setReading(const QString& path, const ModelReading& reading) {
    memorybase = path;
    // commitRetention compares against the retention in here and startEstimate calls its estimate,
    // so it has to be set before either runs.
    shown = reading;
    inForce->setText(
        reading.fitted
            ? QString::fromLatin1(fittedOnText)
                  .arg(QDateTime::fromMSecsSinceEpoch(reading.fittedMs).toString("dd.MM.yyyy"))
                  .arg(reading.fittedReviews)
            : QString::fromLatin1(defaultParametersText));
    fit->setText(reading.figures.scored == 0
                     ? QStringLiteral("No scored reviews yet: a review is scored when it comes a "
                                      "day or more after the one before")
                     : QStringLiteral("In force: %1 over %2 scored reviews")
                           .arg(figuresText(reading.figures))
                           .arg(reading.figures.scored));
    calibration->setFigures(reading.figures);
    // A value the user is still editing is left alone. Otherwise the box is set without its
    // signal, since the estimate is started below in either case.
    if (!retention->hasFocus()) {
        const QSignalBlocker quiet(retention);
        retention->setValue(reading.retention);
    }
    // Needed even when the retention is the same, because the new reading brings a new estimator.
    startEstimate();
}

void ModelPanel::startFit() {
    if (fitting != nullptr || model == nullptr || memorybase.isEmpty()) {
        return;
    }
    result->hide();
    // The earlier offer goes before the new fit starts, so that Keep cannot append the record of
    // an older fit.
    offered = {};
    fitting = std::make_shared<FitJob>();
    progress->setValue(0);
    progress->show();
    cancel->show();
    optimize->setEnabled(false);
    progressTimer.start();
    // Giving the watcher a new future makes it stop following the old one, so a dropped fit that
    // is still winding down cannot be mistaken for this one. Path and time are fixed at the click.
    fitWatcher.setFuture(QtConcurrent::run(
        [backend = model, job = fitting, path = memorybase.toStdString(), now = nowMs()] {
            return backend->fit(path, now, [job](double done) {
                // A share of 0.4567 is stored as 457; the clamp keeps the value within the bar's
                // range.
                job->permille = static_cast<int>(std::lround(std::clamp(done, 0.0, 1.0) * 1000));
                return !job->cancelled.load();
            });
        }));
}

void ModelPanel::dropFit() {
    // Letting go of the job allows a new fit right away. The old thread still holds its own share
    // and finds the flag there.
    if (fitting != nullptr) {
        fitting->cancelled = true;
        fitting = nullptr;
    }
    // From here on it also serves the Discard button, when no fit is running and only the offer
    // and its widgets have to go.
    progressTimer.stop();
    progress->hide();
    cancel->hide();
    optimize->setEnabled(true);
    offered = {};
    result->hide();
}

void ModelPanel::onFitDone() {
    // A fit cancelled or dropped leaves nothing to show.
    if (fitting == nullptr || fitting->cancelled) {
        return;
    }
    ModelFitOutcome outcome = fitWatcher.result();
    // Cleared before fitShown is emitted, so that isFitting() is already false for whoever
    // listens.
    fitting = nullptr;
    progressTimer.stop();
    progress->hide();
    cancel->hide();
    optimize->setEnabled(true);
    if (outcome.cancelled) {
        return;
    }
    QStringList lines;
    // A refused fit has no figures to compare, so its reason stands alone and the remaining button
    // reads Close.
    if (!outcome.fitted) {
        lines << QString::fromStdString(outcome.refusal);
    } else {
        lines << QStringLiteral("In force: %1").arg(figuresText(outcome.before))
              << QStringLiteral("Fitted: %1").arg(figuresText(outcome.after));
        if (!outcome.allParameters) {
            lines << QStringLiteral("Only w0-w3 fitted (64 scored reviews needed for all).");
        }
        if (!outcome.better) {
            lines << QStringLiteral("The parameters in force fit better; nothing would change.");
        }
    }
    resultText->setText(lines.join('\n'));
    // Keep is visible for a completed fit but can be pressed only for a better one, since no other
    // outcome carries a keep function.
    keep->setVisible(outcome.fitted);
    keep->setEnabled(outcome.better);
    discard->setText(outcome.fitted ? QStringLiteral("Discard") : QStringLiteral("Close"));
    // Moves the outcome away, so it must come after the last use of it above.
    offered = std::move(outcome);
    result->show();
    emit fitShown();
}

void ModelPanel::onKeep() {
    // A click while the record is being written is turned away, as it would append the same fit a
    // second time.
    if (!offered.better || !offered.keep || keepWatcher.isRunning()) {
        return;
    }
    keep->setEnabled(false);
    // Discard is blocked as well: the record may already be on disk, and dropping the offer would
    // not take it back.
    discard->setEnabled(false);
    // The thread runs its own copy of the function, so clearing offered does not pull it away.
    keepWatcher.setFuture(QtConcurrent::run([keeper = offered.keep] { return keeper(); }));
}

void ModelPanel::onKept() {
    discard->setEnabled(true);
    const std::string error = keepWatcher.result();
    // After a failed write the offer stays and Keep works again. Each failure adds its line below
    // the figures.
    if (!error.empty()) {
        keep->setEnabled(true);
        resultText->setText(resultText->text() + '\n' +
                            QStringLiteral("Could not keep the fitted parameters: %1")
                                .arg(QString::fromStdString(error)));
        return;
    }
    offered = {};
    result->hide();
    emit modelChanged();
}

void ModelPanel::commitRetention() {
    // Rounds to whole hundredths as the box shows them. editingFinished also comes when the focus
    // merely leaves the box, so an unchanged value, within 0.005 of the one in force, must end
    // here without a question.
    const double asked = std::round(retention->value() * 100) / 100;
    // The question takes the focus, which commits the spin box once more.
    if (std::abs(asked - shown.retention) < 0.005 || model == nullptr || memorybase.isEmpty() ||
        retentionWatcher.isRunning() || askingRetention) {
        return;
    }
    // The message box runs an event loop of its own, so the second commit arrives before
    // question() returns; the flag turns it away.
    askingRetention = true;
    const auto answer = QMessageBox::question(
        this, QStringLiteral("Desired retention"),
        QStringLiteral("Schedule for a desired retention of %1% from now on? Each question "
                       "takes it at its next review.")
            .arg(std::lround(asked * 100)));
    askingRetention = false;
    if (answer != QMessageBox::Yes) {
        // On a refusal the box goes back to the retention in force without its signal, and one
        // estimate is started for that value.
        const QSignalBlocker quiet(retention);
        retention->setValue(shown.retention);
        startEstimate();
        return;
    }
    // Held back until the write has succeeded; until then shown.retention must stay the value in
    // force, to which a failure returns.
    retentionAsked = asked;
    retention->setEnabled(false);
    retentionWatcher.setFuture(
        QtConcurrent::run([backend = model, path = memorybase.toStdString(), asked, now = nowMs()] {
            return backend->keepRetention(path, asked, now);
        }));
}

void ModelPanel::onRetentionKept() {
    retention->setEnabled(true);
    const std::string error = retentionWatcher.result();
    if (!error.empty()) {
        QMessageBox::warning(this, QStringLiteral("Desired retention"),
                             QStringLiteral("Could not keep the desired retention: %1")
                                 .arg(QString::fromStdString(error)));
        const QSignalBlocker quiet(retention);
        retention->setValue(shown.retention);
        startEstimate();
        return;
    }
    // Updated before the signal, so that a commit arriving ahead of the next reading already
    // compares with the new retention.
    shown.retention = retentionAsked;
    emit modelChanged();
}

void ModelPanel::startEstimate() {
    // Empty until a reading with an estimator has arrived, and calling an empty std::function
    // throws.
    if (!shown.estimate) {
        estimate->clear();
        return;
    }
    // One estimate runs at a time. Stepping from 0.90 to 0.95 during a run only sets the flag, and
    // onEstimated then starts a single run for the value in the box by that time.
    if (estimateWatcher.isRunning()) {
        estimateAgain = true;
        return;
    }
    estimateAgain = false;
    estimate->setText(QStringLiteral("Estimating the reviews a day…"));
    // The value is read here, on the GUI thread; the worker gets plain copies.
    estimateWatcher.setFuture(QtConcurrent::run(
        [estimator = shown.estimate, asked = retention->value()] { return estimator(asked); }));
}

void ModelPanel::onEstimated() {
    // The value or the reading has changed since this run began, so its result is skipped and the
    // latest one is estimated instead.
    if (estimateAgain) {
        startEstimate();
        return;
    }
    estimate->setText(QStringLiteral("About %1 reviews a day over the next 30 days")
                          .arg(estimateWatcher.result(), 0, 'f', 1));
}
