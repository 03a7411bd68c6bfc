/*
 * Draws one square a day in columns of weeks, shades it by the day's reviews, and tells which day
 * lies under a point. setStatistics stores the figures and asks for a repaint. Painting, dayRect
 * and dayAt each start from grid(), which reads pitch and week count back from plotArea(), so what
 * is drawn and what the mouse finds share one geometry. Days are plain integers counted from
 * 1970-01-01, and squareOf decides which of them have a square.
 */
#include "calendarChart.h"

#include <QDate>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "statistics.h"

// Side of a day's square and the gap after it, in pixels: as a rule, at the
// least, and at the most, in a wide window.
static constexpr int widestPitch = 16;
static constexpr int narrowestPitch = 11;
static constexpr int largestPitch = 2 * widestPitch;

CalendarChart::CalendarChart(QWidget* parent)
    : ChartWidget(QStringLiteral("Reviews in the last 53 weeks"), parent) {
    setObjectName(QStringLiteral("statisticsCalendar"));
    // As tall as its squares, which grow with the width.
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void CalendarChart::setStatistics(const Statistics& statistics) {
    today = statistics.today;
    start = statistics.calendarStart;
    counts = statistics.calendar;
    // Emptiness follows the review total, not counts: with reviews but a calendar of zeros the
    // grid is still drawn, all outlines. setEmpty asks for no repaint, hence the update() after
    // it.
    setEmpty(statistics.reviews == 0);
    update();
}

int CalendarChart::leftRoom() const {
    return fontMetrics().horizontalAdvance(QStringLiteral("Wed")) + 14;
}

int CalendarChart::pitchFor(int width) const {
    const int available = std::max(1, width - leftRoom() - 12);
    // The division rounds down, so that all the weeks fit. Below the narrowest pitch the squares
    // stop shrinking and plotArea drops weeks instead.
    return std::clamp(available / calendarWeeks, narrowestPitch, largestPitch);
}

int CalendarChart::heightFor(int pitch) const {
    // The title, a line of month names with 4 pixels below it, seven rows and a margin of 6.
    // plotArea subtracts the same 4 and 6; change them together, or the squares no longer fit the
    // height asked for.
    return titleHeight() + fontMetrics().height() + 4 + 7 * pitch + 6;
}

QSize CalendarChart::sizeHint() const {
    return QSize(leftRoom() + calendarWeeks * widestPitch + 12, heightFor(widestPitch));
}

QSize CalendarChart::minimumSizeHint() const {
    // Room for eight weeks at the narrowest pitch; plotArea leaves out older weeks.
    return QSize(leftRoom() + 8 * narrowestPitch + 12, heightFor(narrowestPitch));
}

int CalendarChart::heightForWidth(int width) const {
    return heightFor(pitchFor(width));
}

QRect CalendarChart::plotArea() const {
    const QFontMetrics metrics = fontMetrics();
    const int left = leftRoom();
    const int top = titleHeight() + metrics.height() + 4;
    // At least 1, so that a window narrower than its margins still gives a usable width. The pitch
    // below is the smaller of what width and height allow: a pitch of 20 by width with 105 pixels
    // of height left gives 105 / 7 = 15.
    const int available = std::max(1, width() - left - 12);
    // The squares grow with the width, as far as the height given lets them.
    const int side = std::clamp(std::min(pitchFor(width()), (height() - top - 6) / 7),
                                narrowestPitch, largestPitch);
    // At least one week stays even where it does not fit.
    const int weeks = std::clamp(available / side, 1, calendarWeeks);
    return QRect(left, top, weeks * side, 7 * side);
}

CalendarChart::Grid CalendarChart::grid() const {
    const QRect area = plotArea();
    const int side = area.height() / 7;
    const int weeks = area.width() / side;
    // The Monday of this week, less the earlier weeks shown. With today 20005, a Wednesday (row
    // 2), and 10 weeks: 20005 - 2 - 63 = 19940.
    return {area, side, weeks, today - weekdayOf(today) - 7 * (weeks - 1)};
}

int CalendarChart::weeksShown() const {
    return grid().weeks;
}

QRect CalendarChart::squareOf(const Grid& at, int32_t day) const {
    // Days before the first column, before the counts begin or after today get a null rectangle,
    // which contains no point; dayAt relies on that.
    if (day < at.firstMonday || day > today || day < start) {
        return {};
    }
    // The gap grows with the pitch but keeps at least 2 pixels: a pitch of 11 leaves a square of
    // 9, a pitch of 32 one of 27.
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
    // Whole columns count seven days each, and the row adds the weekday.
    const int32_t found = at.firstMonday + (position.x() - at.area.left()) / at.side * 7 +
                          (position.y() - at.area.top()) / at.side;
    // Rejects the gaps between squares as well as the days without one, such as the rest of this
    // week. The caller's day is left untouched then.
    if (!squareOf(at, found).contains(position)) {
        return false;
    }
    *day = found;
    return true;
}

int32_t CalendarChart::reviewsOn(int32_t day) const {
    // Widened first, so that the subtraction cannot overflow for a far-off day. Days outside the
    // counts read as 0.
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
    // The fill starts at 0.3 of the way to the accent, so that a single review stands out from the
    // background. With 3 reviews against a busiest day of 15, log 4 / log 16 = 0.5 gives 0.65.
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

    // Taken from the shown days alone, so a window that shows more weeks may shade the same day
    // differently.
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
            // An outline covers one pixel more than its rectangle each way; shrinking it keeps
            // empty days as large as filled ones.
            painter.drawRect(square.adjusted(0, 0, -1, -1));
        }
    }

    painter.setPen(colours.text);
    const QDate firstDate = QDate(1970, 1, 1).addDays(first);
    for (int row : {0, 2, 4}) {
        // As tall as a line, centred on its row: a small square is lower.
        const int centre = area.top() + row * side + side / 2;
        drawLabel(painter,
                  QRect(0, centre - metrics.height() / 2, area.left() - 6, metrics.height()),
                  Qt::AlignRight | Qt::AlignVCenter,
                  QString::fromLatin1(row == 0   ? "Mon"
                                      : row == 2 ? "Wed"
                                                 : "Fri"));
    }
    // A month's name over the first week that begins in it, where it fits.
    int freeFrom = 0;
    for (int column = 0; column < weeks; ++column) {
        const QDate monday = firstDate.addDays(7 * column);
        // Each month has exactly one Monday dated 1 to 7. Of the Mondays the 30th and the 6th, the
        // second carries the new month's name.
        const bool begins = monday.day() <= 7;
        const QString name = monthName(monday.month());
        const int x = area.left() + column * side;
        const int nameWidth = metrics.horizontalAdvance(name);
        if (begins && x >= freeFrom && x + nameWidth <= width() - 2) {
            drawLabel(painter,
                      QRect(x, area.top() - metrics.height() - 4, nameWidth, metrics.height()),
                      Qt::AlignLeft | Qt::AlignBottom, name);
            // The next name must start at least 6 pixels after this one; a name that would come
            // sooner is left out, not moved.
            freeFrom = x + nameWidth + 6;
        }
    }
}
