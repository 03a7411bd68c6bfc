/*
 * Shows the interval counts as one-part bars and leaves out the empty bins at the long end. Bin k
 * covers 2^k to 2^(k+1) - 1 days, so labels and tooltips follow from the bar's index alone.
 */
#include "intervalsChart.h"

#include <algorithm>

#include "statistics.h"

// Bins shown however short the intervals are: up to 255 days.
static constexpr int leastBins = 8;

IntervalsChart::IntervalsChart(QWidget* parent)
    : BarChart(QStringLiteral("Current intervals"), QStringLiteral("Questions"), parent) {
    setObjectName(QStringLiteral("statisticsIntervals"));
}

void IntervalsChart::setStatistics(const Statistics& statistics) {
    // The chart ends at the last filled bin but keeps at least leastBins bars: if bin 9 is the
    // last one filled, 10 bars are shown.
    int shown = leastBins;
    for (int bin = 0; bin < intervalBins; ++bin) {
        if (statistics.intervals[bin] > 0) {
            shown = std::max(shown, bin + 1);
        }
    }
    std::vector<StackedBar> bars;
    bars.reserve(shown);
    for (int bin = 0; bin < shown; ++bin) {
        bars.push_back({statistics.intervals[bin], 0});
    }
    setBars(std::move(bars), statistics.reviews == 0);
}

QString IntervalsChart::barLabel(int index) const {
    return QStringLiteral("%1 d").arg(firstDayOf(index));
}

QString IntervalsChart::barToolTip(int index, const StackedBar& bar) const {
    // The upper end is capped at 36500 days, so a bar 15, spanning 32768 to 65535, reads "32768 to
    // 36500 days".
    const QString days = index == 0 ? QStringLiteral("1 day")
                                    : QStringLiteral("%1 to %2 days")
                                          .arg(firstDayOf(index))
                                          .arg(std::min(lastDayOf(index), 36500));
    const QString count = bar.lower == 1 ? QStringLiteral("1 question")
                                         : QStringLiteral("%1 questions").arg(bar.lower);
    return QStringLiteral("Next interval %1: %2").arg(days, count);
}
