#pragma once

// The last 53 weeks as one square a day, weeks as columns and Monday on top,
// shaded by the day's reviews (object name "statisticsCalendar"). A narrow
// window shows the most recent weeks that fit; a wide one larger squares.

#include <vector>

#include "chartWidget.h"

struct Statistics;

// {weekday} {dd.MM.yyyy}: {n} reviews
inline constexpr char calendarToolTip[] = "%1 %2: %3 reviews";

class CalendarChart : public ChartWidget {
    Q_OBJECT
  public:
    explicit CalendarChart(QWidget* parent = nullptr);
    void setStatistics(const Statistics& statistics);
    QRect plotArea() const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

    int weeksShown() const;
    // The square of `day`, empty for a day not shown (a later one or too old).
    QRect dayRect(int32_t day) const;
    // The day whose square holds `position`, if any.
    bool dayAt(QPoint position, int32_t* day) const;
    int32_t reviewsOn(int32_t day) const;
    // The fill of a day with `count` reviews when the busiest shown day had `busiest`.
    static QColor shade(int32_t count, int32_t busiest, const ChartColours& colours);

  protected:
    QString tipAt(QPoint position) const override;
    void paintChart(QPainter& painter, const ChartColours& colours) override;

  private:
    int leftRoom() const;
    // The pitch of the squares at `width`, and the height that holds them.
    int pitchFor(int width) const;
    int heightFor(int pitch) const;
    // Where the squares go at the present width, worked out once a paint.
    struct Grid {
        QRect area;
        int side;  // a square and the gap after it
        int weeks; // shown
        int32_t firstMonday;
    };
    Grid grid() const;
    QRect squareOf(const Grid& grid, int32_t day) const;

    int32_t today = 0;
    int32_t start = 0;
    std::vector<int32_t> counts; // from start to today
};
