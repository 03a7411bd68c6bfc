/*
 * Draws a chart of bars stacked from two parts, with a value axis on the left and labels below.
 * setBars() stores the bars and the largest sum; the geometry is worked out anew from these and
 * the widget's size on every call, so nothing needs updating on a resize. Painting and the lookup
 * of the bar under the mouse share plotArea(), which keeps tooltips in line with what is drawn.
 */
#include "barChart.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

static QString countLabel(double value) {
    return QString::number(static_cast<long long>(std::llround(value)));
}

// Steps of the value axis at most, however tall the chart.
static constexpr int mostSteps = 4;

BarChart::BarChart(QString title, QString axisTitle, QWidget* parent)
    : ChartWidget(std::move(title), parent), axisTitle(std::move(axisTitle)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

QSize BarChart::sizeHint() const {
    return QSize(800, std::max(170, leastHeight(axisTitle, mostSteps)));
}

QSize BarChart::minimumSizeHint() const {
    return QSize(240, leastHeight(axisTitle, 3));
}

void BarChart::setBars(std::vector<StackedBar> shown, bool isEmpty) {
    bars = std::move(shown);
    largest = 0;
    for (const StackedBar& each : bars) {
        // The parts stand on each other, so the axis must reach their sum: 3 and 4 need 7.
        largest = std::max(largest, each.lower + each.upper);
    }
    setEmpty(isEmpty);
    updateGeometry();
    update();
}

// The plot area's height does not depend on the axis, so the axis can depend on it.
static int plotTop(int titleHeight, const QFontMetrics& metrics) {
    return titleHeight + metrics.height() / 2;
}

ValueAxis BarChart::axis() const {
    const QFontMetrics metrics = fontMetrics();
    // The height is worked out here and not taken from plotArea(), which itself calls axis() for
    // the width of the labels; using it would recurse without end. The bottom margin must stay the
    // same in both.
    const int areaHeight = height() - plotTop(titleHeight(), metrics) - (metrics.height() + 8);
    return ValueAxis::upTo(largest, stepsThatFit(areaHeight, mostSteps), 1);
}

QRect BarChart::plotArea() const {
    const QFontMetrics metrics = fontMetrics();
    const int left = valueAxisWidth(countLabel(axis().top));
    const int top = plotTop(titleHeight(), metrics);
    const int bottom = metrics.height() + 8;
    return QRect(left, top, std::max(1, width() - left - rightRoom()),
                 std::max(1, height() - top - bottom));
}

QRectF BarChart::slotOf(int index) const {
    const QRect area = plotArea();
    // Kept as a fraction so the slots fill the area without a rest: 100 pixels for 3 bars give
    // 33.3 each. Without bars the divisor is 1.
    const double slot = static_cast<double>(area.width()) / std::max(1, barCount());
    return QRectF(area.left() + index * slot, area.top(), slot, area.height());
}

int BarChart::barAt(QPoint position) const {
    const QRect area = plotArea();
    // The row of labels below the area still counts as part of the bars, so pointing at a label
    // finds its bar.
    if (bars.empty() || position.x() < area.left() || position.x() > area.right() ||
        position.y() < area.top() || position.y() > area.bottom() + fontMetrics().height()) {
        return -1;
    }
    const double slot = static_cast<double>(area.width()) / barCount();
    // With 100 pixels and 4 bars a slot is 25 wide, so an offset of 60 gives 2.4 and thus bar 2.
    return std::clamp(static_cast<int>((position.x() - area.left()) / slot), 0, barCount() - 1);
}

QString BarChart::tipAt(QPoint position) const {
    const int index = barAt(position);
    return index < 0 ? QString() : barToolTip(index, bars[index]);
}

int BarChart::labelWidth() const {
    const QFontMetrics metrics = fontMetrics();
    int widest = 0;
    for (int i = 0; i < barCount(); ++i) {
        widest = std::max(widest, metrics.horizontalAdvance(barLabel(i)));
    }
    return widest + 10;
}

void BarChart::paintChart(QPainter& painter, const ChartColours& colours) {
    const QRect area = plotArea();
    const ValueAxis valueAxis = axis();
    paintValueAxis(painter, colours, area, valueAxis, axisTitle, countLabel);

    const QColor lower = lowerColour(colours);
    const QColor upper = upperColour(colours);
    const double baseline = valueAxis.yOf(0, area);
    for (int i = 0; i < barCount(); ++i) {
        const QRectF slot = slotOf(i);
        // A fifth of the slot, but at most 6 pixels: a slot of 20 leaves 4, one of 50 leaves 6 and
        // not 10.
        const double gap = std::min(slot.width() * 0.2, 6.0);
        const double left = slot.left() + gap / 2;
        const double width = std::max(1.0, slot.width() - gap);
        const double lowerTop = valueAxis.yOf(bars[i].lower, area);
        const double upperTop = valueAxis.yOf(bars[i].lower + bars[i].upper, area);
        painter.fillRect(QRectF(left, lowerTop, width, baseline - lowerTop), lower);
        painter.fillRect(QRectF(left, upperTop, width, lowerTop - upperTop), upper);
    }

    // A label below every step-th bar, as many as fit side by side.
    const QFontMetrics metrics = fontMetrics();
    const double slot = static_cast<double>(area.width()) / std::max(1, barCount());
    const int width = labelWidth();
    // Labels 50 wide over slots of 20 give 2.5, rounded up to 3: the labels then stand 60 apart
    // and do not overlap.
    const int step = std::max(1, static_cast<int>(std::ceil(width / slot)));
    painter.setPen(colours.text);
    // The remainder makes sure that labelledBar() is among those labelled: for bar 7 and a step of
    // 3 the labels go to 1, 4, 7 and so on.
    for (int i = labelledBar() % step; i < barCount(); i += step) {
        // Centred below its bar, but kept clear of the value axis's labels
        // and inside the chart.
        const QString label = barLabel(i);
        const double half = metrics.horizontalAdvance(label) / 2.0;
        double centre = std::max(slotOf(i).center().x(), area.left() - 4.0 + half);
        // Applied last, so the right edge wins when a label cannot keep clear of both sides.
        centre = std::min(centre, this->width() - 2.0 - half);
        drawLabel(painter, QRectF(centre - width / 2.0, area.bottom() + 4, width, metrics.height()),
                  Qt::AlignHCenter | Qt::AlignTop, label);
    }
}
