#include "calendarChart.h"

#include <QDate>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "statistics.h"

// Side of a day's square and the gap after it, in pixels, at most and at least.
static constexpr int widestPitch = 16;
static constexpr int narrowestPitch = 11;

CalendarChart::CalendarChart(QWidget* parent)
    : ChartWidget(QStringLiteral("Reviews in the last 53 weeks"), parent) {
    setObjectName(QStringLiteral("statisticsCalendar"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void CalendarChart::setStatistics(const Statistics& statistics) {
    today = statistics.today;
    start = statistics.calendarStart;
    counts = statistics.calendar;
    setEmpty(statistics.reviews == 0);
    update();
}

QSize CalendarChart::sizeHint() const {
    const QFontMetrics metrics = fontMetrics();
    return QSize(plotArea().left() + calendarWeeks * widestPitch + 12,
                 titleHeight() + metrics.height() + 4 + 7 * widestPitch + 6);
}

QSize CalendarChart::minimumSizeHint() const {
    return QSize(plotArea().left() + 8 * narrowestPitch + 12, sizeHint().height());
}

QRect CalendarChart::plotArea() const {
    const QFontMetrics metrics = fontMetrics();
    const int left = metrics.horizontalAdvance(QStringLiteral("Wed")) + 14;
    const int top = titleHeight() + metrics.height() + 4;
    const int available = std::max(1, width() - left - 12);
    const int side = std::clamp(available / calendarWeeks, narrowestPitch, widestPitch);
    const int weeks = std::clamp(available / side, 1, calendarWeeks);
    return QRect(left, top, weeks * side, 7 * side);
}

int CalendarChart::pitch() const {
    return plotArea().height() / 7;
}

int CalendarChart::weeksShown() const {
    return plotArea().width() / pitch();
}

int32_t CalendarChart::firstShownMonday() const {
    const int32_t thisMonday = today - weekdayOf(today);
    return thisMonday - 7 * (weeksShown() - 1);
}

QRect CalendarChart::dayRect(int32_t day) const {
    const int32_t first = firstShownMonday();
    if (day < first || day > today || day < start) {
        return {};
    }
    const int side = pitch();
    const int gap = std::max(2, side / 6);
    const QRect area = plotArea();
    const int column = (day - first) / 7;
    return QRect(area.left() + column * side, area.top() + weekdayOf(day) * side, side - gap,
                 side - gap);
}

bool CalendarChart::dayAt(QPoint position, int32_t* day) const {
    const QRect area = plotArea();
    if (!area.contains(position)) {
        return false;
    }
    const int side = pitch();
    const int32_t found = firstShownMonday() + (position.x() - area.left()) / side * 7 +
                          (position.y() - area.top()) / side;
    if (!dayRect(found).contains(position)) {
        return false;
    }
    *day = found;
    return true;
}

int32_t CalendarChart::reviewsOn(int32_t day) const {
    const int64_t index = int64_t(day) - start;
    return index >= 0 && index < static_cast<int64_t>(counts.size()) ? counts[index] : 0;
}

QString CalendarChart::tipAt(QPoint position) const {
    int32_t day = 0;
    if (!dayAt(position, &day)) {
        return {};
    }
    return QString::fromLatin1(calendarToolTip)
        .arg(weekdayName(day), dayDate(day))
        .arg(reviewsOn(day));
}

QColor CalendarChart::shade(int32_t count, int32_t busiest, const ChartColours& colours) {
    // Logarithmic, so that a day of a few reviews still shows beside a busy one.
    const double share = busiest <= 0 ? 1 : std::log1p(count) / std::log1p(busiest);
    return mixColours(colours.background, colours.accent, 0.3 + 0.7 * std::min(1.0, share));
}

static QString monthName(int month) {
    static const char* const names[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    return QString::fromLatin1(names[month - 1]);
}

void CalendarChart::paintChart(QPainter& painter, const ChartColours& colours) {
    const QRect area = plotArea();
    const QFontMetrics metrics = fontMetrics();
    const int side = pitch();
    const int weeks = weeksShown();
    const int32_t first = firstShownMonday();

    int32_t busiest = 0;
    for (int32_t day = std::max(first, start); day <= today; ++day) {
        busiest = std::max(busiest, reviewsOn(day));
    }
    for (int32_t day = std::max(first, start); day <= today; ++day) {
        const QRect square = dayRect(day);
        const int32_t count = reviewsOn(day);
        if (count > 0) {
            painter.fillRect(square, shade(count, busiest, colours));
        } else {
            painter.setPen(colours.faint);
            painter.drawRect(square.adjusted(0, 0, -1, -1));
        }
    }

    painter.setPen(colours.text);
    const QDate firstDate = QDate(1970, 1, 1).addDays(first);
    for (int row : {0, 2, 4}) {
        painter.drawText(QRect(0, area.top() + row * side, area.left() - 6, side),
                         Qt::AlignRight | Qt::AlignVCenter,
                         QString::fromLatin1(row == 0   ? "Mon"
                                             : row == 2 ? "Wed"
                                                        : "Fri"));
    }
    // A month's name over the first week that begins in it, where it fits.
    int freeFrom = 0;
    for (int column = 0; column < weeks; ++column) {
        const QDate monday = firstDate.addDays(7 * column);
        const bool begins = monday.day() <= 7;
        const QString name = monthName(monday.month());
        const int x = area.left() + column * side;
        if (begins && x >= freeFrom && x + metrics.horizontalAdvance(name) <= area.right() + side) {
            painter.drawText(QPoint(x, area.top() - metrics.descent() - 4), name);
            freeFrom = x + metrics.horizontalAdvance(name) + 6;
        }
    }
}
