#pragma once

// How well the parameters in force predict: for 20 bins of the predicted
// recall, the mean prediction against the share recalled, with the diagonal
// where they agree and the count of each bin as a bar along the bottom
// (object name "statisticsCalibration").

#include "chartWidget.h"
#include "modelBackend.h"

inline constexpr char noScoredReviewsText[] = "No scored reviews yet";

class CalibrationChart : public ChartWidget {
    Q_OBJECT
  public:
    explicit CalibrationChart(QWidget* parent = nullptr);
    void setFigures(const ModelFigures& figures);
    QRect plotArea() const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The point of bin `index`; a bin without reviews has none.
    QPointF pointOf(int index) const;
    bool hasPoint(int index) const { return bins[index].count > 0; }
    // Where a prediction or a recall of `share` (0 ... 1) lies.
    double xOf(double share) const;
    double yOf(double share) const;
    // The height of bin `index`'s count bar.
    double countHeight(int index) const;

  protected:
    QString tipAt(QPoint position) const override;
    void paintChart(QPainter& painter, const ChartColours& colours) override;

  private:
    std::array<ModelFigures::Bin, calibrationBins> bins{};
    uint64_t busiest = 0;
};
