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

CalendarChart::Grid CalendarChart::grid() const {
    const QRect area = plotArea();
    const int side = area.height() / 7;
    const int weeks = area.width() / side;
    return {area, side, weeks, today - weekdayOf(today) - 7 * (weeks - 1)};
}

int CalendarChart::weeksShown() const {
    return grid().weeks;
}

QRect CalendarChart::squareOf(const Grid& at, int32_t day) const {
    if (day < at.firstMonday || day > today || day < start) {
        return {};
    }
    const int gap = std::max(2, at.side / 6);
    const int column = (day - at.firstMonday) / 7;
    return QRect(at.area.left() + column * at.side, at.area.top() + weekdayOf(day) * at.side,
                 at.side - gap, at.side - gap);
}

QRect CalendarChart::dayRect(int32_t day) const {
    return squareOf(grid(), day);
}

bool CalendarChart::dayAt(QPoint position, int32_t* day) const {
    const Grid at = grid();
    if (!at.area.contains(position)) {
        return false;
    }
    const int32_t found = at.firstMonday + (position.x() - at.area.left()) / at.side * 7 +
                          (position.y() - at.area.top()) / at.side;
    if (!squareOf(at, found).contains(position)) {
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
    const Grid at = grid();
    const QRect& area = at.area;
    const QFontMetrics metrics = fontMetrics();
    const int side = at.side;
    const int weeks = at.weeks;
    const int32_t first = at.firstMonday;

    int32_t busiest = 0;
    for (int32_t day = std::max(first, start); day <= today; ++day) {
        busiest = std::max(busiest, reviewsOn(day));
    }
    painter.setPen(colours.faint);
    for (int32_t day = std::max(first, start); day <= today; ++day) {
        const QRect square = squareOf(at, day);
        const int32_t count = reviewsOn(day);
        if (count > 0) {
            painter.fillRect(square, shade(count, busiest, colours));
        } else {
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
