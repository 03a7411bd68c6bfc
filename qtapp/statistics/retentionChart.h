#pragma once

// True retention per week over the last 12 weeks as a line, with the desired
// retention 0.9 as a guide line (object name "statisticsRetention").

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

    const ValueAxis& axis() const { return valueAxis; }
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

    int32_t today = 0;
    std::array<Retention, retentionWeeks> weeks{};
    ValueAxis valueAxis;
};
