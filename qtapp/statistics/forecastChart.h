#pragma once

#include "barChart.h"

struct Statistics;

// Questions falling due on each of the next 30 days, the overdue ones on
// today (object name "statisticsForecast").
class ForecastChart : public BarChart {
    Q_OBJECT
  public:
    explicit ForecastChart(QWidget* parent = nullptr);
    void setStatistics(const Statistics& statistics);

  protected:
    QColor lowerColour(const ChartColours& colours) const override { return colours.accent; }
    QColor upperColour(const ChartColours& colours) const override { return colours.accent; }
    QString barToolTip(int index, const StackedBar& bar) const override;
    QString barLabel(int index) const override { return shortDate(today + index); }
    int labelledBar() const override { return 0; }

  private:
    int32_t today = 0;
};
