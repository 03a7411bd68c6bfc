#pragma once

#include "barChart.h"

struct Statistics;

// How many questions with a state have each next interval, on a log scale of
// days: a bar for 1 day, 2-3, 4-7 and so on (object name "statisticsIntervals").
class IntervalsChart : public BarChart {
    Q_OBJECT
  public:
    explicit IntervalsChart(QWidget* parent = nullptr);
    void setStatistics(const Statistics& statistics);
    // The least and the most days of bar `index`.
    static int32_t firstDayOf(int index) { return int32_t(1) << index; }
    static int32_t lastDayOf(int index) { return (int32_t(1) << (index + 1)) - 1; }

  protected:
    QColor lowerColour(const ChartColours& colours) const override { return colours.accent; }
    QColor upperColour(const ChartColours& colours) const override { return colours.accent; }
    QString barToolTip(int index, const StackedBar& bar) const override;
    QString barLabel(int index) const override;
    int labelledBar() const override { return 0; }
};
