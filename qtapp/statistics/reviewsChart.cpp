/*
 * Turns the daily counts into stacked bars, right answers as the lower part, and keeps the day of
 * the first bar so that an index leads back to its date.
 */
#include "reviewsChart.h"

#include "statistics.h"

ReviewsChart::ReviewsChart(QWidget* parent)
    : BarChart(QStringLiteral("Reviews per day, last 30 days"), QStringLiteral("Reviews"), parent) {
    setObjectName(QStringLiteral("statisticsReviews"));
    setLegend({{&ChartColours::right, QStringLiteral("Right")},
               {&ChartColours::wrong, QStringLiteral("Wrong")}});
}

void ReviewsChart::setStatistics(const Statistics& statistics) {
    std::vector<StackedBar> bars;
    bars.reserve(statistics.recent.size());
    for (const DayReviews& day : statistics.recent) {
        bars.push_back({day.right, day.wrong});
    }
    // The last bar is today: with 30 days and today as day 100, bar 0 is day 71.
    firstDay = statistics.today - recentDays + 1;
    setBars(std::move(bars), statistics.reviews == 0);
}

QString ReviewsChart::barToolTip(int index, const StackedBar& bar) const {
    const int32_t day = firstDay + index;
    return QStringLiteral("%1 %2: %3 right, %4 wrong")
        .arg(weekdayName(day), dayDate(day))
        .arg(bar.lower)
        .arg(bar.upper);
}
