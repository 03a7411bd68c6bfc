/*
 * Supplies the colours, dates and tooltips of a stacked bar chart in which a bar's index counts
 * days from firstDay.
 */
#pragma once

#include "barChart.h"

struct Statistics;

// Reviews per day over the last 30 days, right below wrong
// (object name "statisticsReviews").
class ReviewsChart : public BarChart {
    Q_OBJECT
  public:
    explicit ReviewsChart(QWidget* parent = nullptr);
    void setStatistics(const Statistics& statistics);

  protected:
    QColor lowerColour(const ChartColours& colours) const override { return colours.right; }
    QColor upperColour(const ChartColours& colours) const override { return colours.wrong; }
    QString barToolTip(int index, const StackedBar& bar) const override;
    QString barLabel(int index) const override { return shortDate(firstDay + index); }
    // Today's bar, or -1 while there are no bars.
    int labelledBar() const override { return barCount() - 1; }

  private:
    // Must change together with the bars, or they show wrong dates.
    int32_t firstDay = 0;
};
