#include "barChart.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

static QString countLabel(double value) {
    return QString::number(static_cast<long long>(std::llround(value)));
}

BarChart::BarChart(QString title, QString axisTitle, QWidget* parent)
    : ChartWidget(std::move(title), parent), axisTitle(std::move(axisTitle)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

QSize BarChart::sizeHint() const {
    return QSize(800, 170);
}

QSize BarChart::minimumSizeHint() const {
    return QSize(240, 120);
}

void BarChart::setBars(std::vector<StackedBar> shown, int32_t first, bool isEmpty) {
    bars = std::move(shown);
    firstDay = first;
    int32_t largest = 0;
    for (const StackedBar& bar : bars) {
        largest = std::max(largest, bar.lower + bar.upper);
    }
    valueAxis = ValueAxis::upTo(largest, 4, 1);
    setEmpty(isEmpty);
    update();
}

QRect BarChart::plotArea() const {
    const QFontMetrics metrics = fontMetrics();
    const int left = valueAxisWidth(countLabel(valueAxis.top));
    const int top = titleHeight() + metrics.height() / 2;
    const int bottom = metrics.height() + 8;
    return QRect(left, top, std::max(1, width() - left - 12), std::max(1, height() - top - bottom));
}

QRectF BarChart::slotOf(int index) const {
    const QRect area = plotArea();
    const double slot = static_cast<double>(area.width()) / std::max(1, barCount());
    return QRectF(area.left() + index * slot, area.top(), slot, area.height());
}

int BarChart::barAt(QPoint position) const {
    const QRect area = plotArea();
    if (bars.empty() || position.x() < area.left() || position.x() > area.right() ||
        position.y() < area.top() || position.y() > area.bottom() + fontMetrics().height()) {
        return -1;
    }
    const double slot = static_cast<double>(area.width()) / barCount();
    return std::clamp(static_cast<int>((position.x() - area.left()) / slot), 0, barCount() - 1);
}

QString BarChart::tipAt(QPoint position) const {
    const int index = barAt(position);
    return index < 0 ? QString() : barToolTip(firstDay + index, bars[index]);
}

void BarChart::paintChart(QPainter& painter, const ChartColours& colours) {
    const QRect area = plotArea();
    paintValueAxis(painter, colours, area, valueAxis, axisTitle, countLabel);

    const QColor lower = lowerColour(colours);
    const QColor upper = upperColour(colours);
    const double baseline = valueAxis.yOf(0, area);
    for (int i = 0; i < barCount(); ++i) {
        const QRectF slot = slotOf(i);
        const double gap = std::min(slot.width() * 0.2, 6.0);
        const double left = slot.left() + gap / 2;
        const double width = std::max(1.0, slot.width() - gap);
        const double lowerTop = valueAxis.yOf(bars[i].lower, area);
        const double upperTop = valueAxis.yOf(bars[i].lower + bars[i].upper, area);
        painter.fillRect(QRectF(left, lowerTop, width, baseline - lowerTop), lower);
        painter.fillRect(QRectF(left, upperTop, width, lowerTop - upperTop), upper);
    }

    // A date below every step-th bar, as many as fit side by side.
    const QFontMetrics metrics = fontMetrics();
    const double slot = static_cast<double>(area.width()) / std::max(1, barCount());
    const int labelWidth = metrics.horizontalAdvance(QStringLiteral("00.00")) + 10;
    const int step = std::max(1, static_cast<int>(std::ceil(labelWidth / slot)));
    painter.setPen(colours.text);
    for (int i = labelledBar() % step; i < barCount(); i += step) {
        // Centred below its bar, but kept clear of the value axis's labels.
        const double left = std::max(slotOf(i).center().x() - labelWidth / 2.0, area.left() - 4.0);
        painter.drawText(QRectF(left, area.bottom() + 4, labelWidth, metrics.height()),
                         Qt::AlignHCenter | Qt::AlignTop, shortDate(firstDay + i));
    }
}
