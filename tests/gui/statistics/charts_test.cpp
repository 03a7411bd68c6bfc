// Each chart of the statistics window rendered into an image from known
// figures: the squares, bars and points where the figures put them, in the
// palette's colours, the empty state, the tooltips, the legend, and narrower
// and wider sizes.

#include <QApplication>
#include <QHelpEvent>
#include <QImage>
#include <QToolTip>
#include <QtTest>
#include <cmath>

#include "dates.h"
#include "statistics.h"
#include "statistics/calendarChart.h"
#include "statistics/forecastChart.h"
#include "statistics/hoursChart.h"
#include "statistics/intervalsChart.h"
#include "statistics/retentionChart.h"
#include "statistics/reviewsChart.h"

namespace {

// Wednesday 23 December 2026.
const int32_t wednesday = daysFromCivil(2026, 12, 23);

// The fields are set independently and need not add up: `reviews` says 100 while the calendar
// holds 11. The tests read exact positions, axis tops and tooltip texts off these numbers, so
// changing one means changing the expectations that go with it.
Statistics knownFigures() {
    Statistics figures;
    figures.today = wednesday;
    figures.reviews = 100;
    // The start is the Monday 52 weeks before this week's. Wednesday has weekday 2, so with 53
    // weeks it lies 2 + 364 = 366 days back, on 22 December 2025, and the vector gets 367 entries,
    // the last being today.
    figures.calendarStart = wednesday - weekdayOf(wednesday) - 7 * (calendarWeeks - 1);
    figures.calendar.assign(wednesday - figures.calendarStart + 1, 0);
    figures.calendar.back() = 8;                       // today
    figures.calendar[figures.calendar.size() - 2] = 1; // yesterday
    figures.calendar.front() = 2;                      // the oldest day shown
    // These pairs are right, then wrong. Index 29 is today and index 0 is 29 days earlier, the
    // reverse of `forecast`, where index 0 is today and 29 is the farthest day.
    figures.recent[29] = {3, 1};
    figures.recent[10] = {4, 0};
    figures.recent[0] = {0, 2};
    figures.forecast[0] = 2;
    figures.forecast[29] = 1;
    // Unlike `recent` and `hours`, these pairs are the number of reviews, then how many of them
    // were right: {10, 9} is 90%, not 10 right and 9 wrong. Index 11 is the week that ends today;
    // weeks left unset, such as 3, have no reviews.
    figures.weeks[11] = {10, 9};
    figures.weeks[10] = {8, 8};
    figures.weeks[5] = {4, 2};
    figures.weeks[4] = {4, 3};
    figures.weeks[2] = {1, 1};
    figures.intervals[0] = 3;  // 1 day
    figures.intervals[3] = 6;  // 8 to 15 days
    figures.intervals[10] = 1; // 1024 to 2047 days
    figures.hours[0] = {1, 1};
    figures.hours[9] = {6, 2};
    figures.hours[10] = {3, 0};
    figures.hours[23] = {0, 2};
    return figures;
}

// The magenta underneath shows through wherever a chart does not paint, which the empty-state test
// looks for. Tests also call this for its side effect alone: it gives the chart its size and
// paints it before they ask for rectangles or tooltips.
QImage rendered(QWidget& chart, QSize size) {
    chart.resize(size);
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::magenta);
    chart.render(&image);
    return image;
}

// Fractions are cut off, not rounded, so a computed point is sampled in the pixel that contains
// it.
QColor pixel(const QImage& image, QPointF at) {
    return image.pixelColor(static_cast<int>(at.x()), static_cast<int>(at.y()));
}

// Sum of the differences of the three channels, from 0 for equal colours to 765 between black and
// white. Alpha is ignored.
int distance(const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
           std::abs(a.blue() - b.blue());
}

// Looks for the exact colour; pixels where smoothing has blended it with another one do not count.
bool holds(const QImage& image, const QColor& colour) {
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixelColor(x, y) == colour) {
                return true;
            }
        }
    }
    return false;
}

// The tooltip a real tooltip event at `at` shows.
QString shownToolTip(QWidget& chart, QPoint at) {
    // The event is delivered synchronously, so the tooltip can be read straight after it. An empty
    // result means that none is visible.
    QToolTip::hideText();
    QHelpEvent event(QEvent::ToolTip, at, chart.mapToGlobal(at));
    QApplication::sendEvent(&chart, &event);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
}

// Base and Window differ on purpose: a sampled background of (28, 28, 30) shows that the chart
// paints on Base and not on the window's colour.
QPalette darkPalette() {
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(40, 40, 44));
    dark.setColor(QPalette::WindowText, QColor(230, 230, 230));
    dark.setColor(QPalette::Base, QColor(28, 28, 30));
    dark.setColor(QPalette::Text, QColor(230, 230, 230));
    dark.setColor(QPalette::Highlight, QColor(61, 174, 233));
    return dark;
}

} // namespace

// Every slot builds its own charts, so none depends on another. The common path is to hand over
// the figures, render, ask the chart for its plot area and axis, work out from these where a value
// should appear, and sample the image there.
class ChartsTest : public QObject {
    Q_OBJECT

  private slots:
    void calendarPutsEachDayInItsSquare() {
        CalendarChart chart;
        chart.setStatistics(knownFigures());
        QCOMPARE(chart.objectName(), QString("statisticsCalendar"));
        const QImage image = rendered(chart, QSize(1100, chart.sizeHint().height()));
        QCOMPARE(chart.weeksShown(), 53);

        // Weeks are columns, the last one this week's; Monday is on top.
        const QRect area = chart.plotArea();
        // Seven rows, one per weekday, share the height, and the squares have the same pitch
        // sideways.
        const int pitch = area.height() / 7;
        // A square is a little smaller than its pitch, with the gap to its right and below, so its
        // middle lies slightly up and left of the cell's. At a pitch of 16, column 52 and row 2
        // give 839 across and 39 down from the plot area's corner.
        const auto centre = [&](int column, int row) {
            return QPointF(area.left() + column * pitch + pitch / 2 - 1,
                           area.top() + row * pitch + pitch / 2 - 1);
        };
        const ChartColours colours(chart.palette());
        // Column 52, row 2 is today. Its 8 reviews are the maximum, so it gets the full accent
        // colour; the other shades are relative to that 8.
        const QColor busiest = pixel(image, centre(52, 2));
        QCOMPARE(busiest, CalendarChart::shade(8, 8, colours));
        QCOMPARE(busiest, colours.accent);
        const QColor quiet = pixel(image, centre(52, 1));
        QCOMPARE(quiet, CalendarChart::shade(1, 8, colours));
        QCOMPARE(pixel(image, centre(0, 0)), CalendarChart::shade(2, 8, colours));
        // The shade grows with the count; days without a review stay blank,
        // and the days after today are not drawn.
        QVERIFY(distance(quiet, colours.background) < distance(busiest, colours.background));
        QVERIFY(distance(CalendarChart::shade(2, 8, colours), colours.background) >
                distance(quiet, colours.background));
        // Three kinds of blank square: this Monday, which has no reviews, a day in the middle of
        // the year without any, and tomorrow, which is not drawn at all and therefore has a null
        // rectangle too.
        QCOMPARE(pixel(image, centre(52, 0)), colours.background);
        QCOMPARE(pixel(image, centre(30, 3)), colours.background);
        QCOMPARE(pixel(image, centre(52, 3)), colours.background);
        QCOMPARE(chart.dayRect(wednesday + 1), QRect());

        // A month's name above the first week that begins in it: December's
        // first Monday is the 7th, two columns before this week's.
        bool lettered = false;
        // Columns 52, 51 and 50 begin on 21, 14 and 7 December. The scan covers the strip above
        // columns 49 and 50, and a single pixel that is not background counts as lettering.
        for (int y = 0; y < area.top(); ++y) {
            for (int x = area.left() + 49 * pitch; x < area.left() + 51 * pitch; ++x) {
                lettered = lettered || image.pixelColor(x, y) != colours.background;
            }
        }
        QVERIFY(lettered);
    }

    void calendarToolTips() {
        CalendarChart chart;
        chart.setStatistics(knownFigures());
        rendered(chart, QSize(1100, chart.sizeHint().height()));
        const QPoint today = chart.dayRect(wednesday).center();
        QCOMPARE(chart.toolTipAt(today), QString("Wednesday 23.12.2026: 8 reviews"));
        QCOMPARE(shownToolTip(chart, today), QString("Wednesday 23.12.2026: 8 reviews"));
        QCOMPARE(chart.toolTipAt(chart.dayRect(wednesday - 2).center()),
                 QString("Monday 21.12.2026: 0 reviews"));
        // Between the squares, and after today, there is none.
        QCOMPARE(chart.toolTipAt(chart.dayRect(wednesday).bottomRight() + QPoint(1, 1)), QString());
        // At a pitch of 16 pixels, two rows below Wednesday is Friday, which has not come yet.
        QCOMPARE(chart.toolTipAt(chart.dayRect(wednesday).center() + QPoint(0, 2 * 16)), QString());
        QCOMPARE(chart.toolTipAt(QPoint(2, 2)), QString());
    }

    void narrowCalendarShowsTheLatestWeeks() {
        CalendarChart chart;
        chart.setStatistics(knownFigures());
        const QImage image = rendered(chart, QSize(420, chart.sizeHint().height()));
        // At 16 pixels a week, 420 pixels hold at most 26 columns, so some weeks have to go; the
        // lower bound rules out a chart that drops nearly everything.
        QVERIFY2(chart.weeksShown() < 53 && chart.weeksShown() > 10,
                 qPrintable(QString::number(chart.weeksShown())));
        const QRect area = chart.plotArea();
        QVERIFY(area.right() < 420);
        // Today still in the last column; the oldest days are gone.
        const int pitch = area.height() / 7;
        QCOMPARE(chart.dayRect(wednesday).left(), area.left() + (chart.weeksShown() - 1) * pitch);
        QCOMPARE(pixel(image, chart.dayRect(wednesday).center()),
                 ChartColours(chart.palette()).accent);
        // A day that has been cut off on the left has a null rectangle, just like one in the
        // future.
        QCOMPARE(chart.dayRect(knownFigures().calendarStart), QRect());
    }

    void reviewBarsSplitRightAndWrong() {
        // Two widths show that the bars follow the plot area's width and do not sit at fixed
        // pixels.
        for (int width : {1200, 600}) {
            ReviewsChart chart;
            chart.setStatistics(knownFigures());
            QCOMPARE(chart.objectName(), QString("statisticsReviews"));
            const QImage image = rendered(chart, QSize(width, 220));
            const QRect area = chart.plotArea();
            // The busiest days have 4 reviews, 3 + 1 on day 29 and 4 + 0 on day 10, and the axis
            // ends exactly there.
            QCOMPARE(chart.axis().top, 4.0);
            const ChartColours colours(chart.palette());
            // Bar i stands in the i-th of 30 equal slots; a value v is v/4 of
            // the way up the plot area.
            const auto at = [&](int bar, double value) {
                return QPointF(area.left() + (bar + 0.5) * area.width() / 30.0,
                               area.top() + area.height() * (1 - value / 4));
            };
            // Samples end in .5 to stay clear of the edges at whole values. Day 29 is right from 0
            // to 3 and wrong from 3 to 4, so 1.5 and 3.5 hit one part each. Day 0 has no right
            // answers, so its wrong part starts at the bottom and ends at 2, leaving 2.5 blank.
            QCOMPARE(pixel(image, at(29, 1.5)), colours.right);
            QCOMPARE(pixel(image, at(29, 3.5)), colours.wrong);
            QCOMPARE(pixel(image, at(10, 3.5)), colours.right);
            QCOMPARE(pixel(image, at(0, 1.5)), colours.wrong);
            QCOMPARE(pixel(image, at(0, 2.5)), colours.background);
            QCOMPARE(pixel(image, at(5, 0.5)), colours.background);
        }
    }

    void reviewToolTips() {
        ReviewsChart chart;
        chart.setStatistics(knownFigures());
        rendered(chart, QSize(1200, 220));
        const QRect area = chart.plotArea();
        const QPoint last(area.right() - 2, area.center().y());
        QCOMPARE(chart.toolTipAt(last), QString("Wednesday 23.12.2026: 3 right, 1 wrong"));
        QCOMPARE(shownToolTip(chart, last), QString("Wednesday 23.12.2026: 3 right, 1 wrong"));
        // The whole slot of a day answers, down to its lower left corner. 29 days before 23
        // December is 24 November.
        QCOMPARE(chart.toolTipAt(QPoint(area.left() + 2, area.bottom())),
                 QString("Tuesday 24.11.2026: 0 right, 2 wrong"));
        // Left of the plot area, beside the axis, there is no day to describe.
        QCOMPARE(chart.toolTipAt(QPoint(area.left() - 20, area.center().y())), QString());
    }

    void forecastBarsAndToolTips() {
        ForecastChart chart;
        chart.setStatistics(knownFigures());
        QCOMPARE(chart.objectName(), QString("statisticsForecast"));
        const QImage image = rendered(chart, QSize(1200, 220));
        const QRect area = chart.plotArea();
        const ChartColours colours(chart.palette());
        QCOMPARE(chart.axis().top, 2.0);
        const auto at = [&](int bar, double value) {
            return QPointF(area.left() + (bar + 0.5) * area.width() / 30.0,
                           area.top() + area.height() * (1 - value / 2));
        };
        // Today's bar reaches the axis top of 2, so 1.8 is still inside it. The last day's single
        // question is bracketed from both sides, by 0.8 inside and 1.2 above.
        QCOMPARE(pixel(image, at(0, 1.8)), colours.accent);
        QCOMPARE(pixel(image, at(29, 0.8)), colours.accent);
        QCOMPARE(pixel(image, at(29, 1.2)), colours.background);
        QCOMPARE(pixel(image, at(1, 0.2)), colours.background);

        QCOMPARE(chart.toolTipAt(at(0, 1).toPoint()),
                 QString("Wednesday 23.12.2026: 2 questions due, the overdue ones included"));
        QCOMPARE(chart.toolTipAt(at(29, 1).toPoint()),
                 QString("Thursday 21.01.2027: 1 question due"));
        // A day with nothing due has no bar but still a tooltip. The note about overdue questions
        // belongs to today only.
        QCOMPARE(chart.toolTipAt(at(1, 1).toPoint()),
                 QString("Thursday 24.12.2026: 0 questions due"));
    }

    void retentionLineWithItsGuide() {
        RetentionChart chart;
        chart.setStatistics(knownFigures());
        QCOMPARE(chart.objectName(), QString("statisticsRetention"));
        const QImage image = rendered(chart, QSize(1200, 240));
        const QRect area = chart.plotArea();
        const ChartColours colours(chart.palette());
        // The worst week, 50%, sets the bottom of the axis below it.
        QVERIFY(chart.axis().bottom < 0.5);
        // The top stays at 100% although the bottom moves with the figures, so a height can only
        // be worked out with both ends.
        QCOMPARE(chart.axis().top, 1.0);
        const auto at = [&](double week, double share) {
            // Shares are spread between the axis's bottom and 1, not from 0. Were the bottom 0.4,
            // a share of 0.7 would sit halfway up.
            const double bottom = chart.axis().bottom;
            return QPointF(area.left() + (week + 0.5) * area.width() / 12.0,
                           area.top() + area.height() * (1 - (share - bottom) / (1 - bottom)));
        };
        // The shares follow from the figures: 9 of 10, 8 of 8, 2 of 4 and 3 of 4.
        for (const auto& [week, share] : {std::pair{11, 0.9}, {10, 1.0}, {5, 0.5}, {4, 0.75}}) {
            QCOMPARE(pixel(image, at(week, share)), colours.accent);
        }
        // The line joins weeks that follow each other and breaks at a week
        // without reviews.
        const auto nearLine = [&](QPointF point) {
            // A sloping, smoothed line need not cover the computed pixel exactly, so two pixels
            // above and below and a nearly matching colour are accepted.
            for (int dy = -2; dy <= 2; ++dy) {
                if (distance(pixel(image, point + QPointF(0, dy)), colours.accent) < 60) {
                    return true;
                }
            }
            return false;
        };
        // Halfway between neighbouring points the line is at their mean: (0.75 + 0.5) / 2 = 0.625
        // between weeks 4 and 5, and (1.0 + 0.9) / 2 = 0.95 between weeks 10 and 11.
        QVERIFY(nearLine(at(4.5, 0.625)));
        QVERIFY(nearLine(at(10.5, 0.95)));
        // Weeks 2 and 4 have points but week 3 has none. Its whole column is searched, so a line
        // bridging the gap would be caught at any height.
        for (int y = area.top(); y <= area.bottom(); ++y) {
            QVERIFY2(distance(image.pixelColor(static_cast<int>(at(3, 0.5).x()), y),
                              colours.accent) > 60,
                     qPrintable(QString("week 3 at y %1").arg(y)));
        }
        // The guide line at 0.9, dashed in the text's colour.
        const int guide = static_cast<int>(std::lround(at(0, 0.9).y()));
        // Counts pixels of exactly the text's colour along the row at 90%. As the line is dashed,
        // a good part of the row stays blank, so more than a quarter of the width is enough.
        int dashes = 0;
        for (int x = area.left(); x < area.right(); ++x) {
            dashes += image.pixelColor(x, guide) == colours.text;
        }
        QVERIFY2(dashes > area.width() / 4, qPrintable(QString::number(dashes)));

        QCOMPARE(chart.toolTipAt(at(11, 0.9).toPoint()),
                 QString("17.12.2026 – 23.12.2026: 90.0% of 10 reviews right"));
        QCOMPARE(chart.toolTipAt(at(3, 0.9).toPoint()),
                 QString("22.10.2026 – 28.10.2026: no reviews a day or more after the previous "
                         "one"));
        QCOMPARE(shownToolTip(chart, at(2, 0.9).toPoint()),
                 QString("15.10.2026 – 21.10.2026: 100.0% of 1 review right"));
    }

    void calendarSquaresGrowInAWideWindow() {
        // Up to twice the usual 16 pixels, and no larger however wide.
        const struct {
            // 53 columns in 1100 pixels leave at most 20 pixels each, and in 1600 at most 30. At
            // 2400 there would be room for 45, so the limit of 32 decides from there on.
            int width;
            int least; // pitch of the squares
            int most;
        } cases[] = {{1100, 16, 21}, {1600, 25, 32}, {2400, 32, 32}, {4000, 32, 32}};
        for (const auto& c : cases) {
            CalendarChart chart;
            chart.setStatistics(knownFigures());
            // The pitch depends on the height too, so the chart is asked for the height that goes
            // with each width; with a fixed height the squares could not grow.
            const int height = chart.heightForWidth(c.width);
            const QImage image = rendered(chart, QSize(c.width, height));
            const QRect area = chart.plotArea();
            const int pitch = area.height() / 7;
            QVERIFY2(pitch >= c.least && pitch <= c.most,
                     qPrintable(QString("%1 wide: %2").arg(c.width).arg(pitch)));
            // The plot area is a whole number of columns wide, so leftover width stays outside it.
            QCOMPARE(area.width(), 53 * pitch);
            QCOMPARE(chart.weeksShown(), 53);
            QVERIFY(area.right() < c.width && area.bottom() < height);
            QCOMPARE(pixel(image, chart.dayRect(wednesday).center()),
                     ChartColours(chart.palette()).accent);
            QCOMPARE(chart.toolTipAt(chart.dayRect(wednesday - 1).bottomRight()),
                     QString("Tuesday 22.12.2026: 1 reviews"));
        }
    }

    void legendNamesTheColours() {
        const auto check = [](ChartWidget& chart, QSize size, const QStringList& names) {
            const QImage image = rendered(chart, size);
            const ChartColours colours(chart.palette());
            // `names` is matched to these marks by position: right, wrong, accent. Callers have to
            // list the words in that order and may leave out only the last ones.
            const QColor marks[] = {colours.right, colours.wrong, colours.accent};
            int found = 0;
            for (const ChartText& text : chart.texts()) {
                const int at = static_cast<int>(names.indexOf(text.text));
                // Skips texts that are not legend words, and any whose box starts below the top
                // edge of the plot area, where no legend entry stands.
                if (at < 0 || text.box.top() > chart.plotArea().top()) {
                    continue;
                }
                ++found;
                // Its mark just left of the word, in the colour it names.
                const QPoint mark(text.box.left() - 4 - text.box.height() / 4,
                                  text.box.center().y());
                // The sampled point depends on the word's box: at a height of 16 it lies 4 + 4 = 8
                // pixels left of it, level with its middle. A small difference in colour is
                // allowed for smoothing.
                QVERIFY2(distance(image.pixelColor(mark), marks[at]) < 40,
                         qPrintable(text.text + " " + image.pixelColor(mark).name()));
            }
            // Each word has to turn up exactly once; without the count a missing legend would
            // pass, because the loop would check nothing.
            QCOMPARE(found, static_cast<int>(names.size()));
        };
        ReviewsChart reviews;
        reviews.setStatistics(knownFigures());
        check(reviews, QSize(1200, 220), {"Right", "Wrong"});
        // So narrow that it goes below the title.
        check(reviews, QSize(300, 220), {"Right", "Wrong"});
        HoursChart hours;
        hours.setStatistics(knownFigures());
        check(hours, QSize(1200, 220), {"Right", "Wrong", "Share right"});
    }

    // Bin n holds intervals from 2^n to 2^(n+1) - 1 days, so bin 3 is 8 to 15 and bin 10 is 1024
    // to 2047. The highest bin in use is 10, which makes 11 bars.
    void intervalBarsOnALogScale() {
        IntervalsChart chart;
        chart.setStatistics(knownFigures());
        QCOMPARE(chart.objectName(), QString("statisticsIntervals"));
        const QImage image = rendered(chart, QSize(900, 220));
        // Up to the longest interval's bin: 1, 2, 4, ... 1024 days.
        QCOMPARE(chart.barCount(), 11);
        const QRect area = chart.plotArea();
        const double top = chart.axis().top;
        QCOMPARE(top, 6.0);
        const ChartColours colours(chart.palette());
        const auto at = [&](int bar, double value) {
            return QPointF(area.left() + (bar + 0.5) * area.width() / 11.0,
                           area.top() + area.height() * (1 - value / top));
        };
        // Bars are sampled half a question below and above their ends: bin 0 with 3 questions is
        // filled at 2.5 and blank at 3.5. Only the days are logarithmic; the counts go up evenly.
        QCOMPARE(pixel(image, at(0, 2.5)), colours.accent);
        QCOMPARE(pixel(image, at(0, 3.5)), colours.background);
        QCOMPARE(pixel(image, at(3, 5.5)), colours.accent);
        QCOMPARE(pixel(image, at(10, 0.5)), colours.accent);
        QCOMPARE(pixel(image, at(10, 1.5)), colours.background);
        QCOMPARE(pixel(image, at(5, 0.5)), colours.background);
        QCOMPARE(chart.toolTipAt(at(0, 1).toPoint()), QString("Next interval 1 day: 3 questions"));
        QCOMPARE(chart.toolTipAt(at(3, 1).toPoint()),
                 QString("Next interval 8 to 15 days: 6 questions"));
        QCOMPARE(shownToolTip(chart, at(10, 1).toPoint()),
                 QString("Next interval 1024 to 2047 days: 1 question"));
        QCOMPARE(chart.toolTipAt(at(4, 1).toPoint()),
                 QString("Next interval 16 to 31 days: 0 questions"));
        // The first bin's label is its least interval; the labels read left to right.
        QStringList labels;
        // Texts below the plot area are the axis labels. They are taken in the order the chart
        // lists them, which has to run from left to right for the first to be "1 d".
        for (const ChartText& text : chart.texts()) {
            if (text.box.top() > area.bottom()) {
                labels << text.text;
            }
        }
        QVERIFY2(labels.size() >= 6, qPrintable(labels.join(',')));
        QCOMPARE(labels.front(), QString("1 d"));

        // Few intervals still show the bins up to 255 days.
        Statistics shortOnes = knownFigures();
        // Only bin 1, 2 to 3 days, is left, yet eight bars remain, bins 0 to 7, the last ending at
        // 255. The count is right as soon as the new figures are set, without rendering again.
        shortOnes.intervals = {};
        shortOnes.intervals[1] = 2;
        chart.setStatistics(shortOnes);
        QCOMPARE(chart.barCount(), 8);
    }

    void hourBarsAndTheirShareRight() {
        HoursChart chart;
        chart.setStatistics(knownFigures());
        QCOMPARE(chart.objectName(), QString("statisticsHours"));
        const QImage image = rendered(chart, QSize(1200, 240));
        const QRect area = chart.plotArea();
        const double top = chart.axis().top;
        // Hour 9 is the busiest, with 6 right and 2 wrong, and its 8 reviews set the top.
        QCOMPARE(top, 8.0);
        const ChartColours colours(chart.palette());
        const auto at = [&](int hour, double value) {
            return QPointF(area.left() + (hour + 0.5) * area.width() / 24.0,
                           area.top() + area.height() * (1 - value / top));
        };
        // Right below wrong, as in the reviews per day; away from the points.
        QCOMPARE(pixel(image, at(9, 1) + QPointF(6, 0)), colours.right);
        // Hour 9 turns from right to wrong at 6, so 7 lies in the wrong part. The step of 6 pixels
        // sideways stays within the bar but misses the point drawn at the slot's middle.
        QCOMPARE(pixel(image, at(9, 7) + QPointF(6, 0)), colours.wrong);
        QCOMPARE(pixel(image, at(23, 1) + QPointF(6, 0)), colours.wrong);
        QCOMPARE(pixel(image, at(5, 1)), colours.background);
        // The share right on the axis at the right, from 0% at the bottom to 100% at the top.
        const std::pair<int, double> shares[] = {{0, 0.5}, {9, 0.75}, {10, 1.0}, {23, 0.0}};
        // The shares are 1 of 2, 6 of 8, 3 of 3 and 0 of 2. Points use the full height as 0 to
        // 100%, whatever the top of the bars' axis is.
        for (const auto& [hour, share] : shares) {
            const QPointF point = chart.pointOf(hour);
            QCOMPARE(point.y(), area.top() + area.height() * (1 - share));
            QCOMPARE(pixel(image, point), colours.accent);
        }
        // An hour without reviews has no point at all, whereas hour 23, with only wrong answers,
        // has one at 0%.
        QVERIFY(!chart.hasPoint(5));
        bool rightAxis = false;
        for (const ChartText& text : chart.texts()) {
            rightAxis = rightAxis || (text.text == "100%" && text.box.left() > area.right());
        }
        QVERIFY(rightAxis);

        QCOMPARE(chart.toolTipAt(at(9, 1).toPoint()),
                 QString("09:00 – 10:00: 8 reviews, 6 right (75.0%)"));
        // The last hour's end wraps round to 00:00.
        QCOMPARE(shownToolTip(chart, at(23, 1).toPoint()),
                 QString("23:00 – 00:00: 2 reviews, 0 right (0.0%)"));
        QCOMPARE(chart.toolTipAt(at(5, 1).toPoint()), QString("05:00 – 06:00: no reviews"));
    }

    void desiredLabelKeepsClearOfThePoints() {
        // The last weeks just above 90%, where the label would stand, and a
        // chart narrow and low.
        Statistics figures = knownFigures();
        // The pairs are reviews and right ones, so the shares run 93, 92, 91% and repeat, all
        // close above the guide line at 90%.
        for (int week = 0; week < retentionWeeks; ++week) {
            figures.weeks[week] = {100, 93 - week % 3};
        }
        for (QSize size : {QSize(1200, 240), QSize(420, 150), QSize(300, 130)}) {
            RetentionChart chart;
            chart.setStatistics(figures);
            rendered(chart, size);
            const QRect label = chart.desiredLabelRect();
            bool drawn = false;
            for (const ChartText& text : chart.texts()) {
                // Requires the label's text to be drawn at the reported place, so leaving the
                // label out is no way to avoid the points.
                drawn = drawn || (text.text == "desired 90%" && label.intersects(text.box));
            }
            QVERIFY(drawn);
            for (int week = 0; week < retentionWeeks; ++week) {
                // An 8 by 8 pixel box around each point must stay free of the label, which keeps
                // some distance from the mark and not merely from its centre.
                const QRectF point(chart.pointOf(week) - QPointF(4, 4), QSizeF(8, 8));
                QVERIFY2(
                    !QRectF(label).intersects(point),
                    qPrintable(
                        QString("%1x%2, week %3").arg(size.width()).arg(size.height()).arg(week)));
            }
            QVERIFY(chart.plotArea().contains(label.center()));
        }
    }

    void emptyHistoryDrawsTheEmptyState() {
        Statistics none;
        none.today = wednesday;
        none.calendarStart = wednesday - weekdayOf(wednesday) - 7 * (calendarWeeks - 1);
        none.calendar.assign(wednesday - none.calendarStart + 1, 0);
        // Questions that have never been reviewed do not make a history: with five of them the
        // charts still count as empty.
        none.newQuestions = 5;
        CalendarChart calendar;
        ReviewsChart reviews;
        ForecastChart forecast;
        RetentionChart retention;
        IntervalsChart intervals;
        HoursChart hours;
        calendar.setStatistics(none);
        reviews.setStatistics(none);
        forecast.setStatistics(none);
        retention.setStatistics(none);
        intervals.setStatistics(none);
        hours.setStatistics(none);
        for (ChartWidget* chart : std::initializer_list<ChartWidget*>{
                 &calendar, &reviews, &forecast, &retention, &intervals, &hours}) {
            QVERIFY(chart->isEmpty());
            const QImage image = rendered(*chart, QSize(900, 200));
            const ChartColours colours(chart->palette());
            // No marks, no grid, no squares: the title, and a line of text in
            // the middle.
            QVERIFY(!holds(image, colours.accent));
            QVERIFY(!holds(image, colours.right));
            // No magenta left means that the chart fills its whole background even when it has
            // nothing to plot.
            QVERIFY(!holds(image, Qt::magenta));
            // The region is the middle third of the 900 pixels across and 40 rows just below
            // mid-height. More than 50 pixels that differ from the background are taken as the
            // line of text.
            int inked = 0;
            for (int x = 300; x < 600; ++x) {
                for (int y = 100; y < 140; ++y) {
                    inked += image.pixelColor(x, y) != colours.background;
                }
            }
            QVERIFY2(inked > 50, qPrintable(chart->objectName()));
            QCOMPARE(chart->toolTipAt(QPoint(450, 120)), QString());
            QCOMPARE(shownToolTip(*chart, QPoint(450, 120)), QString());
        }
    }

    void darkPaletteKeepsTheMarksVisible() {
        ReviewsChart chart;
        chart.setPalette(darkPalette());
        chart.setStatistics(knownFigures());
        const QImage image = rendered(chart, QSize(1200, 220));
        const QRect area = chart.plotArea();
        // Taken in the slot of day 5, which has no reviews, 10 pixels from its left edge. The 3
        // pixels down avoid the exact middle, where a grid line for the value 2 would run.
        const QColor background = pixel(
            image, QPointF(area.left() + 5 * area.width() / 30.0 + 10, area.center().y() + 3));
        QCOMPARE(background, QColor(28, 28, 30));
        const ChartColours colours(chart.palette());
        // Lightness goes from 0 to 255, and each mark has to be more than 70 lighter than the
        // background. The faint colour only has to be distinguishable, so it gets the weaker test
        // below.
        for (const QColor& mark : {colours.right, colours.wrong, colours.accent, colours.text}) {
            QVERIFY2(mark.lightness() - background.lightness() > 70, qPrintable(mark.name()));
        }
        QVERIFY(distance(colours.faint, background) > 30);
    }
};

QTEST_MAIN(ChartsTest)
#include "charts_test.moc"
