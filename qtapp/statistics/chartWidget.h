#pragma once

// What every chart of the statistics window shares: its title, the empty
// state, the tooltip, the colours taken from the palette and the value axis.

#include <QColor>
#include <QPalette>
#include <QRect>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <vector>

class QPainter;

inline constexpr char noReviewsText[] = "No reviews yet";
inline constexpr char readingReviewsText[] = "Reading the reviews…";

// The colours of the charts, from the widget's palette: a dark theme gets
// light marks on its dark base.
struct ChartColours {
    explicit ChartColours(const QPalette& palette);
    QColor background; // the chart's area
    QColor text;
    QColor faint;  // grid lines, empty days, the empty state
    QColor accent; // the theme's highlight
    QColor right;
    QColor wrong;
};

// The colour `t` of the way from `from` to `to`.
QColor mixColours(const QColor& from, const QColor& to, double t);

// A day as the charts write it: "dd.MM.yyyy", "dd.MM", and its weekday's name.
QString dayDate(int32_t day);
QString shortDate(int32_t day);
QString weekdayName(int32_t day);

// A value axis from bottom to top in steps of 1, 2 or 5 times a power of ten.
struct ValueAxis {
    // From 0 to at least `largest`, in at most about `ticks` steps of at least `least`.
    static ValueAxis upTo(double largest, int ticks, double least);
    double bottom = 0;
    double top = 1;
    double step = 1;
    // The y of `value` in `area`.
    double yOf(double value, const QRect& area) const;
};

// A text as the last paint drew it, in the widget's coordinates: the room it
// was given and the box its letters took.
struct ChartText {
    QString text;
    QRect room;
    QRect box;
};

// An entry of a chart's legend: a square (or a dot) of `colour` and what it stands for.
struct LegendEntry {
    QColor ChartColours::*colour;
    QString text;
    bool dot = false;
};

class ChartWidget : public QWidget {
    Q_OBJECT
  public:
    explicit ChartWidget(QString title, QWidget* parent = nullptr);
    // The tooltip shown at `position`, empty where there is none.
    QString toolTipAt(QPoint position) const { return empty ? QString() : tipAt(position); }
    // Without a single review the chart shows "No reviews yet".
    bool isEmpty() const { return empty; }
    // Until its first figures arrive the chart says that they are being read.
    void setReading();
    // What the chart says without figures, "No reviews yet" unless set.
    void setEmptyText(QString text) { emptyText = std::move(text); }
    // Where the marks go; the title, the labels and the axes lie around it.
    virtual QRect plotArea() const = 0;
    // Every text of the last paint, so that a layout can be checked for texts
    // that overlap or do not fit.
    const std::vector<ChartText>& texts() const { return drawnTexts; }
    // The legend's texts and their marks, right of the title.
    void setLegend(std::vector<LegendEntry> entries);

  protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    virtual void paintChart(QPainter& painter, const ChartColours& colours) = 0;
    // The tooltip at `position` of a chart that has reviews.
    virtual QString tipAt(QPoint position) const = 0;

    void setEmpty(bool isEmpty);
    // The title's row, and the legend's below it when both do not fit side by side.
    int titleHeight() const;
    // Draws `text` in `room` as QPainter::drawText does, and keeps it in texts().
    void drawLabel(QPainter& painter, const QRectF& room, int flags, const QString& text);
    // The room at the left for the value axis's title and labels as wide as `widest`.
    int valueAxisWidth(const QString& widest) const;
    // The labels at the left of `area`, the axis title turned along the left
    // edge, and grid lines across; `format` writes one tick's value.
    void paintValueAxis(QPainter& painter, const ChartColours& colours, const QRect& area,
                        const ValueAxis& axis, const QString& axisTitle,
                        QString (*format)(double value));
    // The least height that keeps the title, `steps` labelled steps and the
    // axis title `axisTitle` along them, and a row of labels below.
    int leastHeight(const QString& axisTitle, int steps) const;
    // How many steps of a value axis `areaHeight` tall keep their labels apart, at most `most`.
    int stepsThatFit(int areaHeight, int most) const;

  private:
    int legendWidth() const;
    bool legendBelowTitle() const;
    void paintLegend(QPainter& painter, const ChartColours& colours);

    QString title;
    QString emptyText = QString::fromUtf8(noReviewsText);
    std::vector<LegendEntry> legend;
    std::vector<ChartText> drawnTexts;
    bool empty = true;
    bool reading = false;
};
