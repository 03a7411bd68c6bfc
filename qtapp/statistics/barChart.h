#pragma once

// A bar per day, each of one or two stacked parts, on a value axis from 0;
// the days' dates run along the bottom.

#include <vector>

#include "chartWidget.h"

struct StackedBar {
    int32_t lower = 0; // drawn from the axis up
    int32_t upper = 0; // drawn on top of the lower part
};

class BarChart : public ChartWidget {
    Q_OBJECT
  public:
    BarChart(QString title, QString axisTitle, QWidget* parent = nullptr);
    QRect plotArea() const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    const ValueAxis& axis() const { return valueAxis; }
    int barCount() const { return static_cast<int>(bars.size()); }
    // The slot of bar `index` across the plot area; its bar is narrower.
    QRectF slotOf(int index) const;
    // The bar under `position`, -1 for none.
    int barAt(QPoint position) const;

  protected:
    QString tipAt(QPoint position) const override;
    // The bars from `firstDay` on, one a day.
    void setBars(std::vector<StackedBar> shown, int32_t firstDay, bool isEmpty);
    virtual QColor lowerColour(const ChartColours& colours) const = 0;
    virtual QColor upperColour(const ChartColours& colours) const = 0;
    virtual QString barToolTip(int32_t day, const StackedBar& bar) const = 0;
    // Which bars get a date below: every `step`-th counted from this one.
    virtual int labelledBar() const = 0;
    void paintChart(QPainter& painter, const ChartColours& colours) override;

  private:
    QString axisTitle;
    std::vector<StackedBar> bars;
    int32_t firstDay = 0;
    ValueAxis valueAxis;
};
