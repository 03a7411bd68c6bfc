#pragma once

// A bar per slot, each of one or two stacked parts, on a value axis from 0;
// the slots' labels run along the bottom.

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

    // The value axis at the present height: as many steps as keep their labels apart.
    ValueAxis axis() const;
    int barCount() const { return static_cast<int>(bars.size()); }
    // The slot of bar `index` across the plot area; its bar is narrower.
    QRectF slotOf(int index) const;
    // The bar under `position`, -1 for none.
    int barAt(QPoint position) const;

  protected:
    QString tipAt(QPoint position) const override;
    void setBars(std::vector<StackedBar> shown, bool isEmpty);
    const StackedBar& bar(int index) const { return bars[index]; }
    virtual QColor lowerColour(const ChartColours& colours) const = 0;
    virtual QColor upperColour(const ChartColours& colours) const = 0;
    virtual QString barToolTip(int index, const StackedBar& bar) const = 0;
    // The label below bar `index`.
    virtual QString barLabel(int index) const = 0;
    // Which bars get a label: every `step`-th counted from this one.
    virtual int labelledBar() const = 0;
    // Room right of the plot area, for a second axis.
    virtual int rightRoom() const { return 12; }
    void paintChart(QPainter& painter, const ChartColours& colours) override;

  private:
    int labelWidth() const;

    QString axisTitle;
    std::vector<StackedBar> bars;
    int32_t largest = 0;
};
