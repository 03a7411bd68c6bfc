/*
 * Supplies the frame that the statistics charts are drawn in, along with shared date, colour and
 * axis helpers. paintEvent clears the recorded texts, fills the background and writes the title;
 * an empty chart then gets a message, any other its legend and the subclass's paintChart. Layout
 * starts from titleHeight(), which depends on the widget's width because the legend may move to a
 * second row. Text goes through drawLabel, so that texts() describes the last paint.
 */
#include "chartWidget.h"

#include <QDate>
#include <QEvent>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>
#include <algorithm>
#include <cmath>

static bool isDark(const QPalette& palette) {
    // Lightness runs from 0 to 255, so this splits it in the middle.
    return palette.color(QPalette::Base).lightness() < 128;
}

// Members are initialised in the order they are declared, and faint is mixed from background and
// text; both must stay declared before it.
ChartColours::ChartColours(const QPalette& palette)
    : background(palette.color(QPalette::Base)), text(palette.color(QPalette::Text)),
      faint(mixColours(background, text, 0.18)), accent(palette.color(QPalette::Highlight)),
      // Green and red as light as the text stands out from the base.
      right(isDark(palette) ? QColor(96, 196, 112) : QColor(46, 140, 72)),
      wrong(isDark(palette) ? QColor(236, 104, 96) : QColor(204, 58, 48)) {}

QColor mixColours(const QColor& from, const QColor& to, double t) {
    // Rounded per channel: from 255 to 55 at 0.18 gives 219. Alpha is not carried over, so the
    // result is opaque.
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
    // dayOfWeek() runs from 1 for Monday to 7. Day 0, 1970-01-01, gives 4 and so "Thursday".
    return QString::fromLatin1(names[dateOf(day).dayOfWeek() - 1]);
}

ValueAxis ValueAxis::upTo(double largest, int ticks, double least) {
    ValueAxis axis;
    // `least` must be above 0: it keeps the logarithm below defined when `largest` is 0. `ticks`
    // must not be 0.
    const double raw = std::max(largest / ticks, least);
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    // Stands when not even 5 times the magnitude reaches raw. For 37 in 5 ticks, raw is 7.4 and
    // the magnitude 1, so the step is 10 and the top 40.
    axis.step = 10 * magnitude;
    for (double factor : {1.0, 2.0, 5.0}) {
        // The small tolerance keeps a rounding error in raw from pushing the step up to the next
        // size.
        if (factor * magnitude >= raw * (1 - 1e-9)) {
            axis.step = factor * magnitude;
            break;
        }
    }
    // At least one step, so that the axis has a height even when `largest` is 0; yOf divides by
    // it. The 1e-9 avoids an extra step when `largest` is a multiple of the step but for rounding.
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
    // Also ends the reading state. No repaint is asked for here; that is left to the caller.
    empty = isEmpty;
    reading = false;
}

void ChartWidget::setReading() {
    // Being empty keeps tooltips and paintChart off until figures arrive; `reading` just selects
    // the message.
    empty = true;
    reading = true;
    update();
}

void ChartWidget::setLegend(std::vector<LegendEntry> entries) {
    legend = std::move(entries);
    // The legend can add a second row to titleHeight(), on which size hints depend.
    updateGeometry();
    update();
}

static QFont boldOf(QFont font) {
    font.setBold(true);
    return font;
}

// A mark as tall as a letter, a gap, the text, and a wider gap to the next.
int ChartWidget::legendWidth() const {
    const QFontMetrics metrics = fontMetrics();
    int width = 0;
    for (const LegendEntry& entry : legend) {
        // The gap of 12 is counted after the last entry too; paintLegend takes it off again.
        width += metrics.ascent() + 4 + metrics.horizontalAdvance(entry.text) + 12;
    }
    return width;
}

bool ChartWidget::legendBelowTitle() const {
    if (legend.empty()) {
        return false;
    }
    // Measured in bold, as paintEvent draws it. With a title of 200 and a legend of 150 the sum is
    // 8 + 200 + 16 + 150 = 374, so the legend moves below in windows narrower than 382.
    const int titleWidth = QFontMetrics(boldOf(font())).horizontalAdvance(title);
    return 8 + titleWidth + 16 + legendWidth() > width() - 8;
}

int ChartWidget::titleHeight() const {
    const int row = fontMetrics().height() + 8;
    // The two rows share 4 pixels, matching the legend's top in paintLegend: at a line height of
    // 16, one row takes 24 and two take 44.
    return legendBelowTitle() ? 2 * row - 4 : row;
}

void ChartWidget::drawLabel(QPainter& painter, const QRectF& room, int flags, const QString& text) {
    QRectF box;
    painter.drawText(room, flags, text, &box);
    // Room and box are in the painter's coordinates, which are turned for the value axis's title.
    // Mapping them makes all the recorded texts comparable in the widget's own.
    const QTransform& toWidget = painter.transform();
    drawnTexts.push_back(
        {text, toWidget.mapRect(room).toAlignedRect(), toWidget.mapRect(box).toAlignedRect()});
}

void ChartWidget::paintLegend(QPainter& painter, const ChartColours& colours) {
    const QFontMetrics metrics = fontMetrics();
    const int rowHeight = metrics.height() + 8;
    const int top = legendBelowTitle() ? rowHeight - 4 : 4;
    // Adding 12 cancels the gap after the last entry, so its text ends 8 pixels from the right
    // edge: at width 400 with a legend of 150, x starts at 254 and the text ends at 392.
    int x = legendBelowTitle() ? 8 : width() - 8 - legendWidth() + 12;
    const int side = metrics.ascent() - 2;
    for (const LegendEntry& entry : legend) {
        const QRect mark(x, top + (metrics.height() - side) / 2, side, side);
        // Looked up through the member pointer at each paint, so the legend follows a changed
        // palette.
        const QColor colour = colours.*entry.colour;
        if (entry.dot) {
            painter.setRenderHint(QPainter::Antialiasing, true);
            painter.setPen(Qt::NoPen);
            painter.setBrush(colour);
            painter.drawEllipse(mark);
            painter.setBrush(Qt::NoBrush);
            painter.setRenderHint(QPainter::Antialiasing, false);
        } else {
            painter.fillRect(mark, colour);
        }
        x += metrics.ascent() + 4;
        const int textWidth = metrics.horizontalAdvance(entry.text);
        painter.setPen(colours.text);
        drawLabel(painter, QRect(x, top, textWidth, metrics.height()), Qt::AlignLeft | Qt::AlignTop,
                  entry.text);
        x += textWidth + 12;
    }
}

bool ChartWidget::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QString text = toolTipAt(help->pos());
        if (text.isEmpty()) {
            QToolTip::hideText();
            // Left unaccepted, the event can go on to the parent widget, which may have a tooltip
            // of its own.
            event->ignore();
        } else {
            QToolTip::showText(help->globalPos(), text, this);
        }
        return true;
    }
    return QWidget::event(event);
}

void ChartWidget::paintEvent(QPaintEvent*) {
    // Cleared before anything is drawn, or texts() would mix this paint with earlier ones.
    drawnTexts.clear();
    QPainter painter(this);
    const ChartColours colours(palette());
    painter.fillRect(rect(), colours.background);
    painter.setFont(boldOf(font()));
    painter.setPen(colours.text);
    drawLabel(painter, QRect(8, 4, width() - 16, fontMetrics().height() + 4),
              Qt::AlignLeft | Qt::AlignTop, title);
    painter.setFont(font());
    if (empty) {
        painter.setPen(mixColours(colours.background, colours.text, 0.6));
        drawLabel(painter, rect().adjusted(0, titleHeight(), 0, 0), Qt::AlignCenter,
                  reading ? QString::fromUtf8(readingReviewsText) : emptyText);
        return;
    }
    paintLegend(painter, colours);
    paintChart(painter, colours);
}

int ChartWidget::valueAxisWidth(const QString& widest) const {
    // From the left: the turned title, one line high, then the labels and 6 pixels before the
    // plot. paintValueAxis places both by the same figures, which leaves the widest label 2 pixels
    // to spare.
    return fontMetrics().height() + 6 + fontMetrics().horizontalAdvance(widest) + 6;
}

void ChartWidget::paintValueAxis(QPainter& painter, const ChartColours& colours, const QRect& area,
                                 const ValueAxis& axis, const QString& axisTitle,
                                 QString (*format)(double value)) {
    const QFontMetrics metrics = fontMetrics();
    const int labelRight = area.left() - 6;
    // Rounded, since a quotient such as 1 / 0.2 may fall just short of a whole number and lose the
    // top tick. The step must not be 0.
    const int ticks = static_cast<int>(std::lround((axis.top - axis.bottom) / axis.step));
    for (int i = 0; i <= ticks; ++i) {
        // Multiplied from the bottom instead of summed up, so that rounding errors do not pile up.
        const double value = axis.bottom + i * axis.step;
        const int y = static_cast<int>(std::lround(axis.yOf(value, area)));
        painter.setPen(colours.faint);
        painter.drawLine(area.left(), y, area.right(), y);
        painter.setPen(colours.text);
        // The title's column stays clear of the labels.
        const int labelLeft = metrics.height() + 4;
        drawLabel(
            painter,
            QRect(labelLeft, y - metrics.height() / 2, labelRight - labelLeft, metrics.height()),
            Qt::AlignRight | Qt::AlignVCenter, format(value));
    }
    painter.save();
    painter.translate(2, area.center().y());
    // After the turn x runs up the widget and y to the right, so the rectangle's width spans the
    // plot's height, centred on its middle. restore() then undoes this for what paintChart draws
    // next.
    painter.rotate(-90);
    drawLabel(painter, QRect(-area.height() / 2, 0, area.height(), metrics.height()),
              Qt::AlignCenter, axisTitle);
    painter.restore();
}

int ChartWidget::leastHeight(const QString& axisTitle, int steps) const {
    const QFontMetrics metrics = fontMetrics();
    // Whichever needs more: the turned title's length or the rows of labels. At a line height of
    // 16, five steps take 100 pixels and a title 60 long takes 68, so the plot gets 100.
    const int area =
        std::max(metrics.horizontalAdvance(axisTitle) + 8, steps * (metrics.height() + 4));
    return titleHeight() + metrics.height() / 2 + area + metrics.height() + 8;
}

int ChartWidget::stepsThatFit(int areaHeight, int most) const {
    // At a line height of 16 a label needs 20 pixels, so 70 pixels take 3 steps. One step is kept
    // however low the area is; `most` must be at least 1.
    return std::clamp(areaHeight / (fontMetrics().height() + 4), 1, most);
}
