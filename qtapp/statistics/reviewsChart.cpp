#include "reviewsChart.h"

#include "statistics.h"

ReviewsChart::ReviewsChart(QWidget* parent)
    : BarChart(QStringLiteral("Reviews per day, last 30 days"), QStringLiteral("Reviews"), parent) {
    setObjectName(QStringLiteral("statisticsReviews"));
}

void ReviewsChart::setStatistics(const Statistics& statistics) {
    std::vector<StackedBar> bars;
    bars.reserve(statistics.recent.size());
    for (const DayReviews& day : statistics.recent) {
        bars.push_back({day.right, day.wrong});
    }
    setBars(std::move(bars), statistics.today - recentDays + 1, statistics.reviews == 0);
}

QString ReviewsChart::barToolTip(int32_t day, const StackedBar& bar) const {
    return QStringLiteral("%1 %2: %3 right, %4 wrong")
        .arg(weekdayName(day), dayDate(day))
        .arg(bar.lower)
        .arg(bar.upper);
}
