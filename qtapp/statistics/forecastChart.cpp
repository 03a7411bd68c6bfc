/*
 * Turns the due counts in statistics.forecast into one-part bars and words their tooltips. Bars
 * carry no date of their own, only an index counted from the day number kept in today: index 0 is
 * that day and index 5 is today + 5.
 */
#include "forecastChart.h"

#include "statistics.h"

ForecastChart::ForecastChart(QWidget* parent)
    : BarChart(QStringLiteral("Due in the next 30 days"), QStringLiteral("Questions"), parent) {
    setObjectName(QStringLiteral("statisticsForecast"));
}

void ForecastChart::setStatistics(const Statistics& statistics) {
    // barLabel and barToolTip add the bar's index to this, so it has to change together with the
    // bars.
    today = statistics.today;
    std::vector<StackedBar> bars;
    bars.reserve(statistics.forecast.size());
    for (int32_t due : statistics.forecast) {
        bars.push_back({due, 0});
    }
    setBars(std::move(bars), statistics.reviews == 0);
}

QString ForecastChart::barToolTip(int index, const StackedBar& bar) const {
    const int32_t day = today + index;
    const QString count = bar.lower == 1 ? QStringLiteral("1 question due")
                                         : QStringLiteral("%1 questions due").arg(bar.lower);
    const QString tip = QStringLiteral("%1 %2: %3").arg(weekdayName(day), dayDate(day), count);
    return index == 0 ? tip + QStringLiteral(", the overdue ones included") : tip;
}
