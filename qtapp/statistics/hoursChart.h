#pragma once

#include <array>

#include "barChart.h"
#include "statistics.h"

// Every review by the local hour it was given in, right below wrong, and the
// share right of each hour as a point on the axis at the right
// (object name "statisticsHours").
class HoursChart : public BarChart {
    Q_OBJECT
  public:
    explicit HoursChart(QWidget* parent = nullptr);
    void setStatistics(const Statistics& statistics);
    // The centre of hour `hour`'s point; an hour without reviews has none.
    QPointF pointOf(int hour) const;
    bool hasPoint(int hour) const { return hours[hour].right + hours[hour].wrong > 0; }

  protected:
    QColor lowerColour(const ChartColours& colours) const override { return colours.right; }
    QColor upperColour(const ChartColours& colours) const override { return colours.wrong; }
    QString barToolTip(int index, const StackedBar& bar) const override;
    QString barLabel(int index) const override;
    int labelledBar() const override { return 0; }
    int rightRoom() const override;
    void paintChart(QPainter& painter, const ChartColours& colours) override;

  private:
    std::array<DayReviews, hoursPerDay> hours{};
};
