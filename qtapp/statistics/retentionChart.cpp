/*
 * Draws the weekly share of right answers as a line, over a dashed guide at the desired share.
 * setStatistics and setDesired store the inputs and ask for a repaint. Positions are not kept:
 * plotArea and axis work out the frame from the present size and font, and pointOf places a week
 * in it. The painting, the search for the guide's label and the tooltips all build on these, so
 * they agree after a resize.
 */
#include "retentionChart.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

// The week must have reviews, since none would give 0 / 0, which is NaN. The cast keeps the
// fraction: 9 right of 10 gives 0.9, not 0.
static double shareOf(const Retention& week) {
    return static_cast<double>(week.right) / week.reviews;
}

static QString percentLabel(double value) {
    return QStringLiteral("%1%").arg(std::lround(value * 100));
}

RetentionChart::RetentionChart(QWidget* parent)
    : ChartWidget(QStringLiteral("True retention per week, last 12 weeks"), parent) {
    setObjectName(QStringLiteral("statisticsRetention"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

QSize RetentionChart::sizeHint() const {
    return QSize(800, std::max(170, leastHeight(QStringLiteral("Right"), 3)));
}

QSize RetentionChart::minimumSizeHint() const {
    return QSize(240, leastHeight(QStringLiteral("Right"), 3));
}

void RetentionChart::setStatistics(const Statistics& statistics) {
    today = statistics.today;
    weeks = statistics.weeks;
    // Starts at the top of the scale, so weeks without reviews leave no trace; if all are like
    // that, the desired share alone sets the axis.
    lowest = 1;
    for (const Retention& week : weeks) {
        if (week.reviews > 0) {
            lowest = std::min(lowest, shareOf(week));
        }
    }
    // Goes by the total count, not by the weeks, which may all lack points although there are
    // reviews.
    setEmpty(statistics.reviews == 0);
    updateGeometry();
    update();
}

// Takes a fraction such as 0.9. The axis may move as well as the guide, since its bottom depends
// on this value too.
void RetentionChart::setDesired(double retention) {
    desiredShare = retention;
    update();
}

QString RetentionChart::desiredText() const {
    return QStringLiteral("desired %1%").arg(std::lround(desiredShare * 100));
}

ValueAxis RetentionChart::axis() const {
    const QFontMetrics metrics = fontMetrics();
    // The same sum as the height in plotArea; the two must change together, or the labels are
    // spaced for the wrong height.
    const int areaHeight = height() - titleHeight() - metrics.height() / 2 - (metrics.height() + 8);
    // From a tenth below the worst week or the desired share (at most 70%).
    ValueAxis axis;
    axis.top = 1;
    const double least = std::min(lowest, desiredShare);
    // A worst week of 0.62 gives 0.57, rounded down to 0.5. A least share of 0.9 gives 0.8, which
    // the clamp lowers to 0.7.
    axis.bottom = std::clamp(std::floor((least - 0.05) * 10) / 10, 0.0, 0.7);
    // A bottom of 0.5 keeps steps of 0.1; a bottom of 0.4 spans 0.6 and gets steps of 0.2. The
    // limit lies between tenths, so rounding errors cannot tip it.
    axis.step = axis.top - axis.bottom > 0.55 ? 0.2 : 0.1;
    // Fewer steps where the labels would touch.
    while (axis.step < 0.5 &&
           (axis.top - axis.bottom) / axis.step > stepsThatFit(areaHeight, 10) + 1e-9) {
        // Goes from 0.1 to 0.2 to 0.5, where the loop ends even if the labels still do not fit.
        axis.step = axis.step < 0.15 ? 0.2 : 0.5;
    }
    // Lowers the bottom to a whole number of steps below 100%: 0.7 with steps of 0.2 is 1.5 steps,
    // so 2, and the bottom becomes 0.6. The 1e-9 keeps a rounding error from adding a step.
    axis.bottom = std::max(
        0.0, axis.top - axis.step * std::ceil((axis.top - axis.bottom) / axis.step - 1e-9));
    return axis;
}

QRect RetentionChart::plotArea() const {
    const QFontMetrics metrics = fontMetrics();
    const int left = valueAxisWidth(QStringLiteral("100%"));
    const int top = titleHeight() + metrics.height() / 2;
    const int bottom = metrics.height() + 8;
    // At least one pixel each way, so slotWidth is never zero where tipAt and paintChart divide by
    // it.
    return QRect(left, top, std::max(1, width() - left - 12), std::max(1, height() - top - bottom));
}

double RetentionChart::slotWidth() const {
    return static_cast<double>(plotArea().width()) / retentionWeeks;
}

// The last week ends today and each earlier one 7 days sooner: with 12 weeks, index 0 ends 77 days
// ago.
int32_t RetentionChart::lastDayOf(int index) const {
    return today - 7 * (retentionWeeks - 1 - index);
}

QPointF RetentionChart::pointOf(int index) const {
    const QRect area = plotArea();
    const ValueAxis valueAxis = axis();
    // A week without reviews is put on the bottom edge to avoid dividing by zero; ask hasPoint
    // before drawing it.
    const double share = hasPoint(index) ? shareOf(weeks[index]) : valueAxis.bottom;
    return QPointF(area.left() + (index + 0.5) * slotWidth(),
                   valueAxis.yOf(std::max(share, valueAxis.bottom), area));
}

QString RetentionChart::tipAt(QPoint position) const {
    const QRect area = plotArea();
    // Reaches one text line below the plot, so the dates under it answer too.
    if (position.x() < area.left() || position.x() > area.right() || position.y() < area.top() ||
        position.y() > area.bottom() + fontMetrics().height()) {
        return {};
    }
    const int index = std::clamp(static_cast<int>((position.x() - area.left()) / slotWidth()), 0,
                                 retentionWeeks - 1);
    const QString range =
        QStringLiteral("%1 – %2").arg(dayDate(lastDayOf(index) - 6), dayDate(lastDayOf(index)));
    const Retention& week = weeks[index];
    // Has to return before shareOf, which cannot take a week without reviews.
    if (week.reviews == 0) {
        return range + QStringLiteral(": no reviews a day or more after the previous one");
    }
    return QStringLiteral("%1: %2% of %3 right")
        .arg(range)
        .arg(shareOf(week) * 100, 0, 'f', 1)
        .arg(week.reviews == 1 ? QStringLiteral("1 review")
                               : QStringLiteral("%1 reviews").arg(week.reviews));
}

QRect RetentionChart::desiredLabelRect() const {
    const QRect area = plotArea();
    const QFontMetrics metrics = fontMetrics();
    const int guide = static_cast<int>(std::lround(axis().yOf(desiredShare, area)));
    const QSize size(metrics.horizontalAdvance(desiredText()), metrics.height());
    // What the label must not cover: each point and the line between them.
    QPainterPath line;
    for (int i = 0; i < retentionWeeks; ++i) {
        if (!hasPoint(i)) {
            continue;
        }
        // Larger than the painted point, whose radius is 3.5 plus half the pen, so the label keeps
        // a pixel of distance.
        line.addEllipse(pointOf(i), 5.5, 5.5);
        if (i > 0 && hasPoint(i - 1)) {
            QPainterPath segment(pointOf(i - 1));
            segment.lineTo(pointOf(i));
            // A bare segment encloses no area to test against, so it is widened to a band of 4
            // pixels.
            QPainterPathStroker stroker;
            stroker.setWidth(4);
            line.addPath(stroker.createStroke(segment));
        }
    }
    // Circles and bands overlap, and under the default odd-even rule the overlaps would count as
    // outside.
    line.setFillRule(Qt::WindingFill);
    // Just above the guide line at the right as long as that is clear, else
    // just below it, then further left week by week, then further away from
    // the line.
    const int above = guide - size.height() - 1;
    const int below = guide + 2;
    QRect fallback;
    for (int away = 0; away < area.height(); away += 4) {
        for (int slot = retentionWeeks - 1; slot >= 0; --slot) {
            const int right = static_cast<int>(area.left() + (slot + 1) * slotWidth()) - 4;
            for (int top : {above - away, below + away}) {
                const QRect place(QPoint(right - size.width(), top), size);
                if (place.left() < area.left() + 2 ||
                    place.top() < area.top() - metrics.height() / 2 ||
                    place.bottom() > area.bottom()) {
                    continue;
                }
                // The first place inside the plot is kept for the case that every one of them
                // touches the line.
                if (fallback.isNull()) {
                    fallback = place;
                }
                if (!line.intersects(QRectF(place))) {
                    return place;
                }
            }
        }
    }
    // No place fitted at all, as when the plot is narrower than the label.
    return fallback.isNull() ? QRect(QPoint(area.right() - size.width() - 4, above), size)
                             : fallback;
}

void RetentionChart::paintChart(QPainter& painter, const ChartColours& colours) {
    const QRect area = plotArea();
    const ValueAxis valueAxis = axis();
    paintValueAxis(painter, colours, area, valueAxis, QStringLiteral("Right"), percentLabel);

    const int guide = static_cast<int>(std::lround(valueAxis.yOf(desiredShare, area)));
    QPen dashed(colours.text, 1, Qt::DashLine);
    painter.setPen(dashed);
    painter.drawLine(area.left(), guide, area.right(), guide);
    drawLabel(painter, desiredLabelRect(), Qt::AlignRight | Qt::AlignBottom, desiredText());

    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(colours.accent, 2));
    // Only neighbouring weeks that both have points are joined; a week alone still gets its dot
    // below.
    for (int i = 1; i < retentionWeeks; ++i) {
        if (hasPoint(i - 1) && hasPoint(i)) {
            painter.drawLine(pointOf(i - 1), pointOf(i));
        }
    }
    painter.setBrush(colours.accent);
    for (int i = 0; i < retentionWeeks; ++i) {
        if (hasPoint(i)) {
            painter.drawEllipse(pointOf(i), 3.5, 3.5);
        }
    }
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setBrush(Qt::NoBrush);

    // The last day of every week that has room for its date.
    const QFontMetrics metrics = fontMetrics();
    const int labelWidth = metrics.horizontalAdvance(QStringLiteral("00.00")) + 10;
    const int step = std::max(1, static_cast<int>(std::ceil(labelWidth / slotWidth())));
    painter.setPen(colours.text);
    // Starts so that the last week is always dated: with 12 weeks and a step of 3 the labels stand
    // at 2, 5, 8 and 11.
    for (int i = (retentionWeeks - 1) % step; i < retentionWeeks; i += step) {
        const double x = area.left() + (i + 0.5) * slotWidth();
        drawLabel(painter,
                  QRectF(x - labelWidth / 2.0, area.bottom() + 4, labelWidth, metrics.height()),
                  Qt::AlignHCenter | Qt::AlignTop, shortDate(lastDayOf(i)));
    }
}
