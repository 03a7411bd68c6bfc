// The "Memory model" part of the statistics window with a model that stands
// in for the memorybase's: what is in force, the calibration drawn where its
// figures put it, a fit's progress and Cancel, Keep and Discard, closing the
// window during a fit, and the desired retention asked before it is kept.

#include <QApplication>
#include <QDoubleSpinBox>
#include <QHelpEvent>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolTip>
#include <QtTest>
#include <atomic>
#include <cmath>
#include <mutex>

#include "dates.h"
#include "statistics/calibrationChart.h"
#include "statistics/modelPanel.h"
#include "statistics/retentionChart.h"
#include "statistics/statisticsWindow.h"

namespace {

// Bins are 5% wide, so a bin's index is the predicted share times 20, rounded down: 0.875 gives
// 17, 0.97 gives 19 and 0.52 gives 10. Each entry holds the mean prediction, the share recalled
// and the count, and the counts add up to `scored`: 100 + 150 + 50 = 300. Change one and the
// expected texts and positions below change with it.
ModelFigures knownFigures() {
    ModelFigures figures;
    figures.scored = 300;
    figures.logLoss = 0.351234;
    figures.rmseBins = 0.061111;
    figures.calibration[17] = {0.875, 0.9, 100};
    figures.calibration[19] = {0.97, 0.99, 150};
    figures.calibration[10] = {0.52, 0.3, 50};
    return figures;
}

// A model whose fit waits for the test to let it go, and whose records are
// lines the test reads back.
class FakeModel : public ModelBackend {
  public:
    ModelReading reading;
    ModelFitOutcome outcome;
    // Atomic because the test sets it on the GUI thread while the fit polls it on another.
    std::atomic<bool> release{false};
    std::atomic<bool> stopped{false}; // the fit saw its progress refused
    std::string keepError;            // why a record could not be kept, if it could not
    // Guards `records`, which the fit's `keep` and keepRetention() add to while the test reads
    // them through kept().
    std::mutex lock;
    std::vector<std::string> records;

    ModelReading read(const std::string&, const Logs&, std::shared_ptr<const History>,
                      std::shared_ptr<const Catalogue>, int64_t) override {
        return reading;
    }
    // Reports one half over and over until `release` is set or the callback returns false. The
    // first report stands before the loop, so even a fit released beforehand reports once and can
    // still be cancelled there.
    ModelFitOutcome fit(const std::string&, int64_t,
                        const std::function<bool(double)>& progress) override {
        if (!progress(0.5)) {
            stopped = true;
            return cancelledOutcome();
        }
        // The callback's answer is the only way to learn of a cancel, so it is asked in each
        // round; the 5 ms sleep keeps the wait from using up a core.
        while (!release) {
            if (!progress(0.5)) {
                stopped = true;
                return cancelledOutcome();
            }
            QThread::msleep(5);
        }
        // A copy, so that `outcome` stays as the test set it and a second fit can hand it out
        // again, as closingTheWindowKeepsNothing() needs.
        ModelFitOutcome result = outcome;
        // Captures the bare `this`, so the model has to outlive the outcome; the tests hold it in
        // a shared pointer to the end of the slot. An empty string means kept, any other text is
        // the reason it was not.
        result.keep = [this] {
            std::lock_guard<std::mutex> hold(lock);
            // Returns before anything is recorded, so `records` lists only what was really kept.
            if (!keepError.empty()) {
                return keepError;
            }
            records.push_back("fit");
            return std::string();
        };
        return result;
    }
    // Written with two decimals, so that a double from the spin box compares as plain text: 0.85
    // becomes "retention 0.85".
    std::string keepRetention(const std::string&, double retention, int64_t) override {
        std::lock_guard<std::mutex> hold(lock);
        records.push_back(fmt(retention));
        return {};
    }
    // Returns a copy made under the lock, so a test compares a list that cannot change under it.
    std::vector<std::string> kept() {
        std::lock_guard<std::mutex> hold(lock);
        return records;
    }

  private:
    static ModelFitOutcome cancelledOutcome() {
        ModelFitOutcome cancelled;
        cancelled.cancelled = true;
        return cancelled;
    }
    static std::string fmt(double retention) {
        return "retention " + QString::number(retention, 'f', 2).toStdString();
    }
};

// The estimate is a straight line, easy to check by hand: 0.90 gives 10 + 0.20 * 100 = 30 reviews
// a day, 0.92 gives 32. The date and the 1234 reviews come back in the text of the model's line.
ModelReading fittedReading() {
    ModelReading reading;
    reading.fitted = true;
    // Built in local time, in mid-morning and well away from midnight.
    reading.fittedMs = QDateTime(QDate(2026, 12, 21), QTime(10, 0)).toMSecsSinceEpoch();
    reading.fittedReviews = 1234;
    reading.retention = 0.9;
    reading.figures = knownFigures();
    // More reviews for a higher retention, as shorter intervals bring.
    reading.estimate = [](double retention) { return 10 + (retention - 0.7) * 100; };
    return reading;
}

// `better` sets the verdict and a log loss to match it: 0.340001 is below the 0.351234 in force,
// 0.360002 above it. The RMSE improves in both cases, so a worse fit here is worse by log loss
// alone.
ModelFitOutcome betterFit(bool better) {
    ModelFitOutcome outcome;
    outcome.fitted = true;
    outcome.better = better;
    outcome.before = knownFigures();
    outcome.after = knownFigures();
    outcome.after.logLoss = better ? 0.340001 : 0.360002;
    outcome.after.rmseBins = 0.052222;
    return outcome;
}

// Cuts the fractions off, which gives the pixel that contains the point. The image must have the
// widget's size for the coordinates to match.
QColor pixel(const QImage& image, QPointF at) {
    return image.pixelColor(static_cast<int>(at.x()), static_cast<int>(at.y()));
}

// Answers the next message box with `button`, and keeps its text.
void answerNextMessage(QMessageBox::StandardButton button, QString* text) {
    // Has to be called before the step that opens the box, since that step may not return until
    // the box is answered. The timer then fires inside the box's own event loop. `text` is written
    // later, so it must still exist by then.
    QTimer::singleShot(0, [button, text] {
        // The timer can fire before the box is up, so this keeps running events until it is. A
        // failure here leaves only the lambda, not the test slot that queued it.
        QTRY_VERIFY(qobject_cast<QMessageBox*>(QApplication::activeModalWidget()) != nullptr);
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        *text = box->text();
        box->button(button)->click();
    });
}

} // namespace

// Every slot builds its own model and its own panel or window, so the slots do not depend on their
// order. Most hand the panel a reading directly; closingTheWindowKeepsNothing() lets a whole
// window fetch it from the model.
class ModelPanelTest : public QObject {
    Q_OBJECT

    QTemporaryDir root;

  private slots:
    // The two lines vary apart from each other: `fitted` picks the first, the number of scored
    // reviews the second.
    void saysWhatIsInForce() {
        const struct {
            bool fitted;
            uint64_t scored;
            const char* model;
            const char* fit;
        } cases[] = {
            {true, 300, "Fitted on 21.12.2026 from 1234 reviews",
             "In force: log loss 0.351234, RMSE(bins) 0.061111 over 300 scored reviews"},
            {false, 300, "Default parameters",
             "In force: log loss 0.351234, RMSE(bins) 0.061111 over 300 scored reviews"},
            {false, 0, "Default parameters",
             "No scored reviews yet: a review is scored when it comes a day or more after the "
             "one before"},
        };
        for (const auto& c : cases) {
            ModelPanel panel;
            ModelReading reading = fittedReading();
            reading.fitted = c.fitted;
            // The bins stay filled even when the count is 0, so the chart has to take its
            // emptiness from `scored` and not from the bins.
            reading.figures.scored = c.scored;
            panel.setReading(root.path(), reading);
            QCOMPARE(panel.inForce->objectName(), QString("statisticsModel"));
            QCOMPARE(panel.inForce->text(), QString(c.model));
            QCOMPARE(panel.fit->objectName(), QString("statisticsFit"));
            QCOMPARE(panel.fit->text(), QString(c.fit));
            QCOMPARE(panel.calibration->isEmpty(), c.scored == 0);
        }
    }

    void calibrationDrawsTheBinsWhereTheyFall() {
        CalibrationChart chart;
        chart.setFigures(knownFigures());
        QCOMPARE(chart.objectName(), QString("statisticsCalibration"));
        // Sized before anything is drawn or asked, as the plot area and every position below
        // depend on it. render() paints into the image without the chart being shown.
        chart.resize(800, 300);
        QImage image(chart.size(), QImage::Format_ARGB32);
        chart.render(&image);
        const QRect area = chart.plotArea();
        const ChartColours colours(chart.palette());
        // Predicted along, observed up, both from 0% to 100%.
        for (const auto& [bin, predicted, observed] :
             {std::tuple{17, 0.875, 0.9}, {19, 0.97, 0.99}, {10, 0.52, 0.3}}) {
            const QPointF point = chart.pointOf(bin);
            QCOMPARE(point.x(), area.left() + predicted * area.width());
            // Screen y grows downwards, hence 1 - observed: bin 17, recalled 90% of the time, sits
            // a tenth of the height below the top.
            QCOMPARE(point.y(), area.top() + (1 - observed) * area.height());
            QCOMPARE(pixel(image, point), colours.accent);
        }
        // Bin 5 was never filled: no point, no bar, and the background's colour where its bar
        // would stand.
        QVERIFY(!chart.hasPoint(5));
        // The counts as bars along the bottom, the busiest bin the tallest.
        QVERIFY(chart.countHeight(19) > chart.countHeight(17));
        QCOMPARE(chart.countHeight(5), 0.0);
        // The middle of bin 19, at 19.5 / 20 = 97.5% of the width, and three pixels above the
        // bottom to land inside the bar.
        const QPointF count(area.left() + 19.5 * area.width() / 20, area.bottom() - 3);
        QCOMPARE(pixel(image, count), colours.faint);
        QCOMPARE(pixel(image, QPointF(area.left() + 5.5 * area.width() / 20, area.bottom() - 3)),
                 colours.background);
        // The dashed diagonal in the text's colour.
        int onDiagonal = 0;
        // Samples the diagonal at 90 places from 5% to 94%, clear of both corners.
        for (int i = 5; i < 95; ++i) {
            const double share = i / 100.0;
            onDiagonal +=
                pixel(image, QPointF(area.left() + share * area.width(),
                                     area.top() + (1 - share) * area.height())) == colours.text;
        }
        // Gaps between the dashes miss the text's colour, so a good part of the 90 samples is
        // asked for and not all of them.
        QVERIFY2(onDiagonal > 20, qPrintable(QString::number(onDiagonal)));

        QCOMPARE(chart.toolTipAt(chart.pointOf(17).toPoint()),
                 QString("Predicted 85–90%: 100 reviews, predicted 87.5% on average, 90.0% "
                         "recalled"));
        // The middle of bin 5, which spans 5 / 20 to 6 / 20. The tooltip goes by the column, so a
        // bin with no point still explains itself.
        QCOMPARE(chart.toolTipAt(QPoint(static_cast<int>(area.left() + 5.5 * area.width() / 20),
                                        area.center().y())),
                 QString("Predicted 25–30%: no scored reviews"));
        // Clears any earlier tooltip, so that the text compared below comes from this event. It is
        // sent the way Qt would send it, to cover the event handling as well as toolTipAt().
        QToolTip::hideText();
        QHelpEvent event(QEvent::ToolTip, chart.pointOf(10).toPoint(),
                         chart.mapToGlobal(chart.pointOf(10).toPoint()));
        QApplication::sendEvent(&chart, &event);
        QCOMPARE(QToolTip::text(),
                 QString("Predicted 50–55%: 50 reviews, predicted 52.0% on average, 30.0% "
                         "recalled"));
        QCOMPARE(chart.toolTipAt(QPoint(2, 2)), QString());
    }

    void optimizeShowsProgressAndCancels() {
        // `release` stays false, so the fit can end only by being cancelled.
        auto model = std::make_shared<FakeModel>();
        model->outcome = betterFit(true);
        ModelPanel panel;
        panel.setBackend(model);
        panel.setReading(root.path(), fittedReading());
        panel.show();
        QCOMPARE(panel.optimize->text(), QString("Optimize…"));
        QVERIFY(panel.progress->isHidden() && panel.cancel->isHidden());

        QTest::mouseClick(panel.optimize, Qt::LeftButton);
        QVERIFY(panel.isFitting());
        // The bar counts in thousandths: the fit's 0.5 shows as 500.
        QVERIFY(panel.progress->isVisible() && panel.cancel->isVisible());
        QVERIFY(!panel.optimize->isEnabled());
        // The share the fit reports, while the GUI thread goes on.
        QTRY_COMPARE(panel.progress->value(), 500);

        QTest::mouseClick(panel.cancel, Qt::LeftButton);
        // The panel is free at once and does not wait for the fit to notice.
        QVERIFY(!panel.isFitting());
        QVERIFY(panel.progress->isHidden() && panel.result->isHidden());
        QVERIFY(panel.optimize->isEnabled());
        // Waited for, because the fit sees the refusal only at its next report, on its own thread.
        QTRY_VERIFY(model->stopped.load());
        model->release = true;
        // Gives an outcome that comes in late the time to do so. Nothing signals its absence,
        // hence the fixed wait.
        QTest::qWait(50);
        QVERIFY(panel.result->isHidden());
        QVERIFY(model->kept().empty());
    }

    // The third case clicks Keep although it is disabled: the click must do nothing, leaving the
    // result on screen and no record.
    void keepAppendsOnlyABetterFit() {
        const struct {
            const char* name;
            bool better;
            bool keepIt; // Keep, else Discard
            bool kept;
            const char* text;
        } cases[] = {
            {"better, kept", true, true, true,
             "In force: log loss 0.351234, RMSE(bins) 0.061111\nFitted: log loss 0.340001, "
             "RMSE(bins) 0.052222"},
            {"better, discarded", true, false, false, nullptr},
            {"worse", false, true, false,
             "In force: log loss 0.351234, RMSE(bins) 0.061111\nFitted: log loss 0.360002, "
             "RMSE(bins) 0.052222\nThe parameters in force fit better; nothing would change."},
        };
        for (const auto& c : cases) {
            auto model = std::make_shared<FakeModel>();
            model->outcome = betterFit(c.better);
            model->release = true;
            ModelPanel panel;
            panel.setBackend(model);
            panel.setReading(root.path(), fittedReading());
            panel.show();
            // Both spies exist before the click, so no signal can slip by unseen.
            QSignalSpy shown(&panel, &ModelPanel::fitShown);
            QSignalSpy changed(&panel, &ModelPanel::modelChanged);
            QTest::mouseClick(panel.optimize, Qt::LeftButton);
            QVERIFY2(shown.wait(5000), c.name);
            QVERIFY(panel.result->isVisible());
            QVERIFY(panel.progress->isHidden());
            // The discarded case has the same text as the kept one and leaves it out.
            if (c.text != nullptr) {
                QCOMPARE(panel.resultText->text(), QString(c.text));
            }
            QCOMPARE(panel.keep->isEnabled(), c.better);
            QTest::mouseClick(c.keepIt ? panel.keep : panel.discard, Qt::LeftButton);
            if (c.kept) {
                QVERIFY(changed.wait(5000));
                QVERIFY(panel.result->isHidden());
            } else {
                // Nothing is emitted when nothing is kept, so the test can only give a wrong
                // signal time to show up.
                QTest::qWait(50);
                QCOMPARE(changed.count(), 0);
                // Discard hides the result; the click on the disabled Keep leaves it standing.
                QCOMPARE(panel.result->isHidden(), !c.keepIt);
            }
            QCOMPARE(model->kept(),
                     c.kept ? std::vector<std::string>{"fit"} : std::vector<std::string>{});
        }
    }

    void saysWhyAFitCouldNotBeKept() {
        auto model = std::make_shared<FakeModel>();
        model->outcome = betterFit(true);
        // Makes the outcome's `keep` return this text before it records anything.
        model->keepError = "Read-only file system";
        model->release = true;
        ModelPanel panel;
        panel.setBackend(model);
        panel.setReading(root.path(), fittedReading());
        panel.show();
        QSignalSpy shown(&panel, &ModelPanel::fitShown);
        QSignalSpy changed(&panel, &ModelPanel::modelChanged);
        QTest::mouseClick(panel.optimize, Qt::LeftButton);
        QVERIFY(shown.wait(5000));
        QTest::mouseClick(panel.keep, Qt::LeftButton);
        // The keeping answers later, so its text is waited for. Only the end is compared, as the
        // reason is added below the figures.
        QTRY_VERIFY(panel.resultText->text().endsWith(
            "\nCould not keep the fitted parameters: Read-only file system"));
        // Still offered, to try again once the folder can be written.
        QVERIFY(panel.result->isVisible());
        QTRY_VERIFY(panel.keep->isEnabled() && panel.discard->isEnabled());
        // The signal stands for a record written, so a failed one must not send it.
        QCOMPARE(changed.count(), 0);
    }

    // A refusal takes the place of the figures: its text stands alone and Keep is not offered,
    // although the fake attaches a `keep` to this outcome as well. Discard still closes it.
    void refusalIsShownAndKeepsNothing() {
        auto model = std::make_shared<FakeModel>();
        model->outcome.refusal = "too few scored reviews to fit (8 needed); nothing changed";
        model->release = true;
        ModelPanel panel;
        panel.setBackend(model);
        panel.setReading(root.path(), fittedReading());
        panel.show();
        QSignalSpy shown(&panel, &ModelPanel::fitShown);
        QTest::mouseClick(panel.optimize, Qt::LeftButton);
        QVERIFY(shown.wait(5000));
        QCOMPARE(panel.resultText->text(),
                 QString("too few scored reviews to fit (8 needed); nothing changed"));
        QVERIFY(panel.keep->isHidden());
        QTest::mouseClick(panel.discard, Qt::LeftButton);
        QVERIFY(panel.result->isHidden());
        QVERIFY(model->kept().empty());
    }

    void closingTheWindowKeepsNothing() {
        auto model = std::make_shared<FakeModel>();
        model->reading = fittedReading();
        model->outcome = betterFit(true);
        StatisticsWindow window;
        window.setModelBackend(model);
        window.showFor(root.path(), QString());
        window.show();
        // showFor() reads in the background, so the model's line is filled only once the reading
        // is done.
        QTRY_VERIFY(!window.isReading() && !window.model->inForce->text().isEmpty());
        QCOMPARE(window.model->inForce->text(), QString("Fitted on 21.12.2026 from 1234 reviews"));
        QCOMPARE(window.retention->desired(), 0.9);

        // During the fit.
        QTest::mouseClick(window.model->optimize, Qt::LeftButton);
        // Closes only after the fit has reported, so that one is surely under way.
        QTRY_COMPARE(window.model->progress->value(), 500);
        window.close();
        // With `release` still false the fit can stop only because its progress was refused. It
        // must be seen before `release` is set, or the loop could end with a normal outcome.
        QTRY_VERIFY(model->stopped.load());
        QVERIFY(!window.model->isFitting());
        // And with its outcome on screen, not yet kept.
        model->release = true;
        window.show();
        QSignalSpy shown(window.model, &ModelPanel::fitShown);
        QTest::mouseClick(window.model->optimize, Qt::LeftButton);
        QVERIFY(shown.wait(5000));
        window.close();
        window.show();
        // isHidden() tells whether the widget itself was hidden, whatever its window does, so the
        // result has to have been put away and not just closed along with the window.
        QVERIFY(window.model->result->isHidden());
        QVERIFY(model->kept().empty());
    }

    void retentionIsAskedBeforeItIsKept() {
        auto model = std::make_shared<FakeModel>();
        ModelPanel panel;
        panel.setBackend(model);
        panel.setReading(root.path(), fittedReading());
        panel.show();
        QDoubleSpinBox* spin = panel.retention;
        QCOMPARE(spin->objectName(), QString("statisticsRetentionTarget"));
        QCOMPARE(spin->minimum(), 0.70);
        QCOMPARE(spin->maximum(), 0.99);
        QCOMPARE(spin->singleStep(), 0.01);
        QCOMPARE(spin->value(), 0.90);
        // 10 + (0.90 - 0.70) * 100 = 30, waited for because the estimate need not be there as soon
        // as the reading is.
        QTRY_COMPARE(panel.estimate->text(),
                     QString("About 30.0 reviews a day over the next 30 days"));

        // Steps change the estimate and keep nothing.
        spin->setFocus();
        QTest::keyClick(spin, Qt::Key_Up);
        QTest::keyClick(spin, Qt::Key_Up);
        QCOMPARE(spin->value(), 0.92);
        QTRY_COMPARE(panel.estimate->text(),
                     QString("About 32.0 reviews a day over the next 30 days"));
        // Only Return commits here; stepping with the keys is free to try.
        QVERIFY(model->kept().empty());

        // Committed: asked first; No puts back what is in force.
        QString asked;
        answerNextMessage(QMessageBox::No, &asked);
        QTest::keyClick(spin, Qt::Key_Return);
        QTRY_COMPARE(spin->value(), 0.90);
        QCOMPARE(asked, QString("Schedule for a desired retention of 92% from now on? Each "
                                "question takes it at its next review."));
        QVERIFY(model->kept().empty());

        QSignalSpy changed(&panel, &ModelPanel::modelChanged);
        // Selects the old value so that the typed one replaces it.
        spin->selectAll();
        QTest::keyClicks(spin, "0.85");
        answerNextMessage(QMessageBox::Yes, &asked);
        QTest::keyClick(spin, Qt::Key_Return);
        // The record is written before the signal comes, so it can be compared right after.
        QVERIFY(changed.wait(5000));
        QCOMPARE(model->kept(), std::vector<std::string>{"retention 0.85"});
        // The same value committed again asks nothing.
        QTest::keyClick(spin, Qt::Key_Return);
        QTest::qWait(50);
        // Still the one record from before, as 0.85 is already in force.
        QCOMPARE(model->kept().size(), size_t(1));
    }
};

QTEST_MAIN(ModelPanelTest)
#include "modelPanel_test.moc"
