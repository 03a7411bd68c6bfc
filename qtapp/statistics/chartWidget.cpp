#include "chartWidget.h"

#include <QDate>
#include <QEvent>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>
#include <cmath>

static bool isDark(const QPalette& palette) {
    return palette.color(QPalette::Base).lightness() < 128;
}

ChartColours::ChartColours(const QPalette& palette)
    : background(palette.color(QPalette::Base)), text(palette.color(QPalette::Text)),
      faint(mixColours(background, text, 0.18)), accent(palette.color(QPalette::Highlight)),
      // Green and red as light as the text stands out from the base.
      right(isDark(palette) ? QColor(96, 196, 112) : QColor(46, 140, 72)),
      wrong(isDark(palette) ? QColor(236, 104, 96) : QColor(204, 58, 48)) {}

QColor mixColours(const QColor& from, const QColor& to, double t) {
    auto channel = [t](int a, int b) { return static_cast<int>(std::lround(a + (b - a) * t)); };
    return QColor(channel(from.red(), to.red()), channel(from.green(), to.green()),
                  channel(from.blue(), to.blue()));
}

static QDate dateOf(int32_t day) {
    return QDate(1970, 1, 1).addDays(day);
}

QString dayDate(int32_t day) {
    return dateOf(day).toString(QStringLiteral("dd.MM.yyyy"));
}

QString shortDate(int32_t day) {
    return dateOf(day).toString(QStringLiteral("dd.MM"));
}

QString weekdayName(int32_t day) {
    static const char* const names[] = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                        "Friday", "Saturday", "Sunday"};
    return QString::fromLatin1(names[dateOf(day).dayOfWeek() - 1]);
}

ValueAxis ValueAxis::upTo(double largest, int ticks, double least) {
    ValueAxis axis;
    const double raw = std::max(largest / ticks, least);
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    axis.step = 10 * magnitude;
    for (double factor : {1.0, 2.0, 5.0}) {
        if (factor * magnitude >= raw * (1 - 1e-9)) {
            axis.step = factor * magnitude;
            break;
        }
    }
    axis.top = std::max(axis.step, std::ceil(largest / axis.step - 1e-9) * axis.step);
    return axis;
}

double ValueAxis::yOf(double value, const QRect& area) const {
    const double share = (value - bottom) / (top - bottom);
    return area.top() + area.height() * (1 - share);
}

ChartWidget::ChartWidget(QString title, QWidget* parent) : QWidget(parent), title(title) {
    setMouseTracking(true);
}

void ChartWidget::setEmpty(bool isEmpty) {
    empty = isEmpty;
    reading = false;
}

void ChartWidget::setReading() {
    empty = true;
    reading = true;
    update();
}

int ChartWidget::titleHeight() const {
    return fontMetrics().height() + 8;
}

bool ChartWidget::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QString text = toolTipAt(help->pos());
        if (text.isEmpty()) {
            QToolTip::hideText();
            event->ignore();
        } else {
            QToolTip::showText(help->globalPos(), text, this);
        }
        return true;
    }
    return QWidget::event(event);
}

void ChartWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const ChartColours colours(palette());
    painter.fillRect(rect(), colours.background);
    QFont bold = font();
    bold.setBold(true);
    painter.setFont(bold);
    painter.setPen(colours.text);
    painter.drawText(QRect(8, 4, width() - 16, titleHeight() - 4), Qt::AlignLeft | Qt::AlignTop,
                     title);
    painter.setFont(font());
    if (empty) {
        painter.setPen(mixColours(colours.background, colours.text, 0.6));
        painter.drawText(rect().adjusted(0, titleHeight(), 0, 0), Qt::AlignCenter,
                         QString::fromUtf8(reading ? readingReviewsText : noReviewsText));
        return;
    }
    paintChart(painter, colours);
}

int ChartWidget::valueAxisWidth(const QString& widest) const {
    return fontMetrics().height() + 6 + fontMetrics().horizontalAdvance(widest) + 6;
}

void ChartWidget::paintValueAxis(QPainter& painter, const ChartColours& colours, const QRect& area,
                                 const ValueAxis& axis, const QString& axisTitle,
                                 QString (*format)(double value)) const {
    const QFontMetrics metrics = fontMetrics();
    const int labelRight = area.left() - 6;
    const int ticks = static_cast<int>(std::lround((axis.top - axis.bottom) / axis.step));
    for (int i = 0; i <= ticks; ++i) {
        const double value = axis.bottom + i * axis.step;
        const int y = static_cast<int>(std::lround(axis.yOf(value, area)));
        painter.setPen(colours.faint);
        painter.drawLine(area.left(), y, area.right(), y);
        painter.setPen(colours.text);
        painter.drawText(QRect(0, y - metrics.height() / 2, labelRight, metrics.height()),
                         Qt::AlignRight | Qt::AlignVCenter, format(value));
    }
    painter.save();
    painter.translate(2, area.center().y());
    painter.rotate(-90);
    painter.drawText(QRect(-area.height() / 2, 0, area.height(), metrics.height()), Qt::AlignCenter,
                     axisTitle);
    painter.restore();
}
