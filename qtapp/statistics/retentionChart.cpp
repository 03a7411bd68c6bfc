#include "retentionChart.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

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
    return QSize(800, 170);
}

QSize RetentionChart::minimumSizeHint() const {
    return QSize(240, 120);
}

void RetentionChart::setStatistics(const Statistics& statistics) {
    today = statistics.today;
    weeks = statistics.weeks;
    // From a tenth below the worst week (at most 70%) up to 100%.
    double lowest = desiredRetention;
    for (const Retention& week : weeks) {
        if (week.reviews > 0) {
            lowest = std::min(lowest, shareOf(week));
        }
    }
    valueAxis.top = 1;
    valueAxis.bottom = std::clamp(std::floor((lowest - 0.05) * 10) / 10, 0.0, 0.7);
    valueAxis.step = valueAxis.top - valueAxis.bottom > 0.55 ? 0.2 : 0.1;
    valueAxis.bottom =
        valueAxis.top -
        valueAxis.step * std::ceil((valueAxis.top - valueAxis.bottom) / valueAxis.step - 1e-9);
    setEmpty(statistics.reviews == 0);
    update();
}

QRect RetentionChart::plotArea() const {
    const QFontMetrics metrics = fontMetrics();
    const int left = valueAxisWidth(QStringLiteral("100%"));
    const int top = titleHeight() + metrics.height() / 2;
    const int bottom = metrics.height() + 8;
    return QRect(left, top, std::max(1, width() - left - 12), std::max(1, height() - top - bottom));
}

double RetentionChart::slotWidth() const {
    return static_cast<double>(plotArea().width()) / retentionWeeks;
}

int32_t RetentionChart::lastDayOf(int index) const {
    return today - 7 * (retentionWeeks - 1 - index);
}

QPointF RetentionChart::pointOf(int index) const {
    const QRect area = plotArea();
    const double share = hasPoint(index) ? shareOf(weeks[index]) : valueAxis.bottom;
    return QPointF(area.left() + (index + 0.5) * slotWidth(),
                   valueAxis.yOf(std::max(share, valueAxis.bottom), area));
}

QString RetentionChart::tipAt(QPoint position) const {
    const QRect area = plotArea();
    if (position.x() < area.left() || position.x() > area.right() || position.y() < area.top() ||
        position.y() > area.bottom() + fontMetrics().height()) {
        return {};
    }
    const int index = std::clamp(static_cast<int>((position.x() - area.left()) / slotWidth()), 0,
                                 retentionWeeks - 1);
    const QString range =
        QStringLiteral("%1 – %2").arg(dayDate(lastDayOf(index) - 6), dayDate(lastDayOf(index)));
    const Retention& week = weeks[index];
    if (week.reviews == 0) {
        return range + QStringLiteral(": no reviews a day or more after the previous one");
    }
    return QStringLiteral("%1: %2% of %3 right")
        .arg(range)
        .arg(shareOf(week) * 100, 0, 'f', 1)
        .arg(week.reviews == 1 ? QStringLiteral("1 review")
                               : QStringLiteral("%1 reviews").arg(week.reviews));
}

void RetentionChart::paintChart(QPainter& painter, const ChartColours& colours) {
    const QRect area = plotArea();
    paintValueAxis(painter, colours, area, valueAxis, QStringLiteral("Right"), percentLabel);

    const int guide = static_cast<int>(std::lround(valueAxis.yOf(desiredRetention, area)));
    QPen dashed(colours.text, 1, Qt::DashLine);
    painter.setPen(dashed);
    painter.drawLine(area.left(), guide, area.right(), guide);
    painter.drawText(QRect(area.left(), guide - fontMetrics().height() - 1, area.width() - 4,
                           fontMetrics().height()),
                     Qt::AlignRight | Qt::AlignBottom, QStringLiteral("desired 90%"));

    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(colours.accent, 2));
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
    for (int i = (retentionWeeks - 1) % step; i < retentionWeeks; i += step) {
        const double x = area.left() + (i + 0.5) * slotWidth();
        painter.drawText(
            QRectF(x - labelWidth / 2.0, area.bottom() + 4, labelWidth, metrics.height()),
            Qt::AlignHCenter | Qt::AlignTop, shortDate(lastDayOf(i)));
    }
}
