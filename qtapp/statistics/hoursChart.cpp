/*
 * Draws the right and wrong reviews of each hour as stacked bars and lays the share right over
 * them as points and lines, read against a percentage axis at the right edge. setStatistics keeps
 * a copy of the hourly counts beside the bars it hands to BarChart, because hasPoint and pointOf
 * work from the counts.
 */
#include "hoursChart.h"

#include <QPainter>

HoursChart::HoursChart(QWidget* parent)
    : BarChart(QStringLiteral("By hour of day"), QStringLiteral("Reviews"), parent) {
    setObjectName(QStringLiteral("statisticsHours"));
    setLegend({{&ChartColours::right, QStringLiteral("Right")},
               {&ChartColours::wrong, QStringLiteral("Wrong")},
               {&ChartColours::accent, QStringLiteral("Share right"), true}});
}

void HoursChart::setStatistics(const Statistics& statistics) {
    hours = statistics.hours;
    std::vector<StackedBar> bars;
    bars.reserve(hours.size());
    for (const DayReviews& hour : hours) {
        bars.push_back({hour.right, hour.wrong});
    }
    setBars(std::move(bars), statistics.reviews == 0);
}

static QString hourText(int hour) {
    return QStringLiteral("%1:00").arg(hour, 2, 10, QLatin1Char('0'));
}

QString HoursChart::barLabel(int index) const {
    return hourText(index);
}

QString HoursChart::barToolTip(int index, const StackedBar& bar) const {
    // The end wraps at midnight, so bar 23 reads 23:00 – 00:00.
    const QString range =
        QStringLiteral("%1 – %2").arg(hourText(index), hourText((index + 1) % 24));
    const int reviews = bar.lower + bar.upper;
    // Returning here keeps the division below away from a zero count.
    if (reviews == 0) {
        return range + QStringLiteral(": no reviews");
    }
    // With 3 right and 1 wrong this ends in "4 reviews, 3 right (75.0%)".
    return QStringLiteral("%1: %2, %3 right (%4%)")
        .arg(range,
             reviews == 1 ? QStringLiteral("1 review") : QStringLiteral("%1 reviews").arg(reviews))
        .arg(bar.lower)
        .arg(100.0 * bar.lower / reviews, 0, 'f', 1);
}

// The widest axis label plus 14 pixels. paintChart starts the labels 6 pixels beyond the plot area
// and makes them rightRoom() - 8 wide, so the two places have to change together.
int HoursChart::rightRoom() const {
    return fontMetrics().horizontalAdvance(QStringLiteral("100%")) + 14;
}

QPointF HoursChart::pointOf(int hour) const {
    const QRect area = plotArea();
    const DayReviews& counts = hours[hour];
    const int reviews = counts.right + counts.wrong;
    // A share of 0.75 lands a quarter of the way down the plot area. An hour without reviews would
    // land on the base line, which is why paintChart asks hasPoint first.
    const double share = reviews == 0 ? 0 : static_cast<double>(counts.right) / reviews;
    return QPointF(slotOf(hour).center().x(), area.top() + area.height() * (1 - share));
}

void HoursChart::paintChart(QPainter& painter, const ChartColours& colours) {
    // The bars go first, so that the line and its points lie on top of them.
    BarChart::paintChart(painter, colours);
    const QRect area = plotArea();
    const QFontMetrics metrics = fontMetrics();
    painter.setPen(colours.text);
    for (int percent : {0, 50, 100}) {
        // The same mapping as in pointOf, so that the 50% label is level with a share of 0.5.
        const int y = static_cast<int>(area.top() + area.height() * (1 - percent / 100.0));
        drawLabel(
            painter,
            QRect(area.right() + 6, y - metrics.height() / 2, rightRoom() - 8, metrics.height()),
            Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("%1%").arg(percent));
    }
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(colours.accent, 2));
    // A segment needs reviews in both of its hours, so the line breaks at an empty hour instead of
    // falling to zero. Reviews at 8, 9 and 11 give one segment and a lone point.
    for (int hour = 1; hour < hoursPerDay; ++hour) {
        if (hasPoint(hour - 1) && hasPoint(hour)) {
            painter.drawLine(pointOf(hour - 1), pointOf(hour));
        }
    }
    painter.setBrush(colours.accent);
    for (int hour = 0; hour < hoursPerDay; ++hour) {
        if (hasPoint(hour)) {
            painter.drawEllipse(pointOf(hour), 3.5, 3.5);
        }
    }
    painter.setBrush(Qt::NoBrush);
    painter.setRenderHint(QPainter::Antialiasing, false);
}
