/*
 * Plots observed against predicted recall, one point per bin, over low bars of the bins' review
 * counts. setFigures stores the bins and the largest count, and everything drawn is then worked
 * out from these at the present size. xOf and yOf map shares to pixels through plotArea() for the
 * points, the diagonal and the bars' sides, while tipAt goes the other way, from a pixel to its
 * bin.
 */
#include "calibrationChart.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <vector>

static QString percentLabel(double value) {
    // Rounded, not cut off: 0.29 * 100 comes out just below 29 in floating point and must still
    // read 29%.
    return QStringLiteral("%1%").arg(std::lround(value * 100));
}

static const QString axisTitle = QStringLiteral("Observed");
static const QString predictedTitle = QStringLiteral("Predicted recall");
// The tallest count bar, as a share of the plot's height.
static constexpr double countShare = 0.3;

CalibrationChart::CalibrationChart(QWidget* parent)
    : ChartWidget(QStringLiteral("Predicted against observed recall"), parent) {
    setObjectName(QStringLiteral("statisticsCalibration"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setEmptyText(QString::fromUtf8(noScoredReviewsText));
    setLegend({{&ChartColours::accent, QStringLiteral("Observed"), true},
               {&ChartColours::faint, QStringLiteral("Reviews per bin")}});
}

void CalibrationChart::setFigures(const ModelFigures& figures) {
    bins = figures.calibration;
    // Reset first, or a larger count from earlier figures would keep the new bars too low.
    busiest = 0;
    for (const ModelFigures::Bin& bin : bins) {
        busiest = std::max(busiest, bin.count);
    }
    setEmpty(figures.scored == 0);
    updateGeometry();
    update();
}

QSize CalibrationChart::sizeHint() const {
    // leastHeight allows for one row of labels below the plot; the extra line is for the title
    // under them.
    return QSize(800, std::max(240, leastHeight(axisTitle, 5) + fontMetrics().height()));
}

QSize CalibrationChart::minimumSizeHint() const {
    return QSize(240, leastHeight(axisTitle, 2) + fontMetrics().height());
}

QRect CalibrationChart::plotArea() const {
    const QFontMetrics metrics = fontMetrics();
    const int left = valueAxisWidth(QStringLiteral("100%"));
    const int top = titleHeight() + metrics.height() / 2;
    // The tick labels, and the axis's title below them.
    const int bottom = 2 * metrics.height() + 10;
    // At least 1 pixel each way, so that a tiny window still gives a valid area.
    return QRect(left, top, std::max(1, width() - left - 16), std::max(1, height() - top - bottom));
}

double CalibrationChart::xOf(double share) const {
    const QRect area = plotArea();
    return area.left() + share * area.width();
}

double CalibrationChart::yOf(double share) const {
    const QRect area = plotArea();
    // Turned over, since y grows downwards. A share of 0 lies at top + height, one pixel below
    // area.bottom().
    return area.top() + (1 - share) * area.height();
}

QPointF CalibrationChart::pointOf(int index) const {
    // Meaningful just for bins that pass hasPoint; the index is not checked here.
    return QPointF(xOf(bins[index].predicted), yOf(bins[index].observed));
}

double CalibrationChart::countHeight(int index) const {
    // Scaled to the fullest bin: in a plot 200 pixels high, 25 reviews against a busiest bin of 50
    // give 0.3 * 200 * 0.5 = 30 pixels. Without any count the division is skipped.
    return busiest == 0 ? 0
                        : countShare * plotArea().height() *
                              static_cast<double>(bins[index].count) / static_cast<double>(busiest);
}

QString CalibrationChart::tipAt(QPoint position) const {
    const QRect area = plotArea();
    // The strip one text line high below the plot counts too, so the tick labels also give their
    // bin's tooltip. Left of the area is ruled out here, which keeps the offset below from being
    // negative.
    if (position.x() < area.left() || position.x() > area.right() || position.y() < area.top() ||
        position.y() > area.bottom() + fontMetrics().height()) {
        return {};
    }
    // In a plot 400 pixels wide, an offset of 130 gives 130 * 20 / 400 = 6, the bin of 30–35%. The
    // clamp keeps the right edge in the last bin.
    const int index = std::clamp(static_cast<int>((position.x() - area.left()) * calibrationBins /
                                                  std::max(1, area.width())),
                                 0, static_cast<int>(calibrationBins) - 1);
    // The factor 5 is the width in percent of one of 20 bins and has to change with
    // calibrationBins.
    const QString range = QStringLiteral("Predicted %1–%2%").arg(index * 5).arg((index + 1) * 5);
    const ModelFigures::Bin& bin = bins[index];
    if (bin.count == 0) {
        return range + QStringLiteral(": no scored reviews");
    }
    return QStringLiteral("%1: %2, predicted %3% on average, %4% recalled")
        .arg(range, bin.count == 1 ? QStringLiteral("1 review")
                                   : QStringLiteral("%1 reviews").arg(bin.count))
        .arg(bin.predicted * 100, 0, 'f', 1)
        .arg(bin.observed * 100, 0, 'f', 1);
}

void CalibrationChart::paintChart(QPainter& painter, const ChartColours& colours) {
    const QRect area = plotArea();
    const QFontMetrics metrics = fontMetrics();
    ValueAxis axis;
    axis.top = 1;
    axis.bottom = 0;
    const int steps = stepsThatFit(area.height(), 5);
    // Each choice divides the range from 0 to 1 evenly: five steps, two or one. Room for three or
    // four steps still gives two.
    axis.step = steps >= 5 ? 0.2 : steps >= 2 ? 0.5 : 1;
    paintValueAxis(painter, colours, area, axis, axisTitle, percentLabel);

    // The count of each bin, low along the bottom.
    for (size_t i = 0; i < calibrationBins; ++i) {
        const double left = xOf(i / double(calibrationBins));
        const double right = xOf((i + 1) / double(calibrationBins));
        const double height = countHeight(static_cast<int>(i));
        // Inset by a pixel on each side, so that neighbouring bars stay apart. The base,
        // area.bottom() + 1, is where yOf(0) lies.
        painter.fillRect(QRectF(left + 1, area.bottom() + 1 - height, right - left - 2, height),
                         colours.faint);
    }
    // Where the prediction and the outcome agree.
    painter.setPen(QPen(colours.text, 1, Qt::DashLine));
    painter.drawLine(QPointF(xOf(0), yOf(0)), QPointF(xOf(1), yOf(1)));

    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(colours.accent, 2));
    // The last bin that had a point. Bins without reviews are skipped, so with bin 4 empty the
    // line runs straight from bin 3 to bin 5.
    int previous = -1;
    for (int i = 0; i < static_cast<int>(calibrationBins); ++i) {
        if (!hasPoint(i)) {
            continue;
        }
        if (previous >= 0) {
            painter.drawLine(pointOf(previous), pointOf(i));
        }
        previous = i;
    }
    painter.setBrush(colours.accent);
    for (int i = 0; i < static_cast<int>(calibrationBins); ++i) {
        if (hasPoint(i)) {
            painter.drawEllipse(pointOf(i), 3.5, 3.5);
        }
    }
    painter.setBrush(Qt::NoBrush);
    painter.setRenderHint(QPainter::Antialiasing, false);

    // The predictions along the bottom, as many as fit, and what they are.
    painter.setPen(colours.text);
    const int labelWidth = metrics.horizontalAdvance(QStringLiteral("100%")) + 10;
    // With labels 40 pixels wide, a plot of 200 takes six, one of 199 takes three, and one of 79
    // just the two ends.
    const std::vector<double> shares = area.width() / 5 >= labelWidth
                                           ? std::vector{0.0, 0.2, 0.4, 0.6, 0.8, 1.0}
                                       : area.width() / 2 >= labelWidth ? std::vector{0.0, 0.5, 1.0}
                                                                        : std::vector{0.0, 1.0};
    for (double share : shares) {
        const QString label = percentLabel(share);
        // Kept clear of the value axis's labels and inside the chart.
        const double half = metrics.horizontalAdvance(label) / 2.0;
        // The value axis's labels end 6 pixels left of the plot, so a label starting at most 4
        // left of it keeps clear of them. The limit at the right edge is applied last and wins if
        // both cannot hold.
        double centre = std::max(xOf(share), area.left() - 4.0 + half);
        centre = std::min(centre, width() - 2.0 - half);
        drawLabel(
            painter,
            QRectF(centre - labelWidth / 2.0, area.bottom() + 4, labelWidth, metrics.height()),
            Qt::AlignHCenter | Qt::AlignTop, label);
    }
    drawLabel(
        painter,
        QRect(area.left(), area.bottom() + 6 + metrics.height(), area.width(), metrics.height()),
        Qt::AlignHCenter | Qt::AlignTop, predictedTitle);
}
