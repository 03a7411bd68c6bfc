#pragma once

// True retention per week over the last 12 weeks as a line, with the desired
// retention as a guide line (object name "statisticsRetention"), 0.9 unless
// the memorybase chose another.

#include <array>

#include "chartWidget.h"
#include "statistics.h"

inline constexpr double desiredRetention = 0.9;

class RetentionChart : public ChartWidget {
    Q_OBJECT
  public:
    explicit RetentionChart(QWidget* parent = nullptr);
    void setStatistics(const Statistics& statistics);
    QRect plotArea() const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The value axis at the present height: from a tenth below the worst week
    // up to 100%, in steps that keep their labels apart.
    ValueAxis axis() const;
    void setDesired(double retention);
    double desired() const { return desiredShare; }
    // Where the guide line's label "desired 90%" stands: clear of the points and the line.
    QRect desiredLabelRect() const;
    // The centre of week `index`'s point (0 the oldest); a week without
    // reviews has none, and the line breaks there.
    QPointF pointOf(int index) const;
    bool hasPoint(int index) const { return weeks[index].reviews > 0; }
    // The last day of week `index`.
    int32_t lastDayOf(int index) const;

  protected:
    QString tipAt(QPoint position) const override;
    void paintChart(QPainter& painter, const ChartColours& colours) override;

  private:
    double slotWidth() const;
    QString desiredText() const;

    int32_t today = 0;
    std::array<Retention, retentionWeeks> weeks{};
    double lowest = desiredRetention; // the worst week's share, or the desired one
    double desiredShare = desiredRetention;
};
