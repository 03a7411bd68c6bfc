/*
 * Shows eight figures, each a caption above a value, in a grid that flows anew with the width. The
 * constructor builds them through addFigure and keeps the value labels, so setStatistics has only
 * texts to replace. FigureGrid measures and places in the one function arrange, so the height it
 * reports for a width is the height it then fills.
 */
#include "numbersRow.h"

#include <QLayout>
#include <QVBoxLayout>
#include <algorithm>

#include "statistics.h"

// The singular comes as a whole phrase, the plural as the bare noun: "1 day" and "days" give "1
// day" for 1, "3 days" for 3 and "0 days" for 0.
static QString counted(int64_t count, const char* one, const char* many) {
    return count == 1 ? QString::fromLatin1(one)
                      : QStringLiteral("%1 %2").arg(count).arg(QString::fromLatin1(many));
}

// Cuts off instead of rounding: 59999 ms reads "59 s" and 3725000 ms reads "1 h 2 min". Hours are
// not gathered into days, so long totals simply show many hours.
QString durationText(int64_t ms) {
    const int64_t seconds = ms / 1000;
    if (seconds < 60) {
        return QStringLiteral("%1 s").arg(seconds);
    }
    const int64_t minutes = seconds / 60;
    if (minutes < 60) {
        return QStringLiteral("%1 min").arg(minutes);
    }
    return QStringLiteral("%1 h %2 min").arg(minutes / 60).arg(minutes % 60);
}

namespace {

// The figures in equal columns, as many side by side as the width gives room
// for, the rows as even as they can be: one row in a wide window, two at 640
// pixels.
class FigureGrid : public QLayout {
  public:
    FigureGrid(QWidget* parent, int leastColumnWidth)
        : QLayout(parent), leastColumnWidth(leastColumnWidth) {}
    // The layout owns its items but not the widgets in them, which belong to the parent widget.
    // Taking the first item until none is left empties the list as it deletes.
    ~FigureGrid() override {
        while (QLayoutItem* item = takeAt(0)) {
            delete item;
        }
    }
    void addItem(QLayoutItem* item) override { items.push_back(item); }
    int count() const override { return static_cast<int>(items.size()); }
    QLayoutItem* itemAt(int index) const override {
        // Qt walks a layout by raising the index until it gets null, so an index out of range has
        // to give null here and in takeAt.
        return index >= 0 && index < count() ? items[index] : nullptr;
    }
    QLayoutItem* takeAt(int index) override {
        if (index < 0 || index >= count()) {
            return nullptr;
        }
        QLayoutItem* item = items[index];
        items.erase(items.begin() + index);
        return item;
    }
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    // A narrower width means more rows and more wrapped lines, so Qt has to ask for the height by
    // width.
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return arrange(QRect(0, 0, width, 0), false); }
    // Asks for a width that puts all figures in one row: eight columns of 100 with a spacing of 16
    // and margins of 8 make 8 * 116 + 16 = 944 pixels.
    QSize sizeHint() const override {
        const int width = count() * (leastColumnWidth + spacing()) + contentsMargins().left() +
                          contentsMargins().right();
        return QSize(width, heightForWidth(width));
    }
    // One column at its least width, and so the height of all the figures stacked.
    QSize minimumSize() const override {
        const int width = leastColumnWidth + contentsMargins().left() + contentsMargins().right();
        return QSize(width, heightForWidth(width));
    }
    void setGeometry(const QRect& rect) override {
        QLayout::setGeometry(rect);
        arrange(rect, true);
    }

  private:
    int columnsFor(int width) const {
        // The last column needs no spacing after it, so one spacing is added to the width before
        // dividing. An inner width of 624 with columns of 100 and a spacing of 16 gives 640 / 116
        // = 5.
        const int fit = std::clamp((width + spacing()) / (leastColumnWidth + spacing()), 1,
                                   std::max(1, count()));
        // Both divisions round up. Eight figures at up to 5 columns need 2 rows, and spread over 2
        // rows they take 4 columns, so the rows hold 4 and 4 instead of 5 and 3. The max calls
        // cover an empty layout, where rows is 0.
        const int rows = (count() + fit - 1) / fit;
        return std::max(1, (count() + rows - 1) / std::max(1, rows));
    }
    // The height the figures take in `rect`'s width, placing them when `place`.
    int arrange(const QRect& rect, bool place) const {
        const QRect inner = rect.marginsRemoved(contentsMargins());
        const int columns = columnsFor(inner.width());
        // Four columns in 624 pixels are (624 - 3 * 16) / 4 = 144 wide. Pixels left over by the
        // division stay free at the right.
        const int columnWidth = std::max(1, (inner.width() - (columns - 1) * spacing()) / columns);
        int y = inner.top();
        for (int first = 0; first < count(); first += columns) {
            int rowHeight = 0;
            const int last = std::min(count(), first + columns);
            for (int i = first; i < last; ++i) {
                QLayoutItem* item = items[i];
                // Wrapped labels grow taller as the column narrows, so such items are asked for
                // their height at this width. The tallest sets the row.
                rowHeight = std::max(rowHeight, item->hasHeightForWidth()
                                                    ? item->heightForWidth(columnWidth)
                                                    : item->sizeHint().height());
            }
            // A second pass, because the row's height is known only after all its items are
            // measured.
            if (place) {
                for (int i = first; i < last; ++i) {
                    const int x = inner.left() + (i - first) * (columnWidth + spacing());
                    items[i]->setGeometry(QRect(x, y, columnWidth, rowHeight));
                }
            }
            y += rowHeight + spacing();
        }
        // Takes back the spacing added after the last row and adds the margins that inner left
        // out.
        return y - spacing() - inner.top() + contentsMargins().top() + contentsMargins().bottom();
    }

    std::vector<QLayoutItem*> items;
    int leastColumnWidth;
};

} // namespace

// A figure: its caption above, its value in bold below.
static QLabel* addFigure(QLayout* row, const char* caption, const char* name, const char* toolTip) {
    auto* box = new QWidget();
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto* title = new QLabel(QString::fromLatin1(caption));
    auto* value = new QLabel();
    value->setObjectName(QString::fromLatin1(name));
    for (QLabel* label : {title, value}) {
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        column->addWidget(label);
    }
    // Captions in one line however many lines a value takes.
    column->addStretch(1);
    QFont bold = value->font();
    bold.setBold(true);
    value->setFont(bold);
    // Set on the box, so that it shows over the caption and the value alike.
    box->setToolTip(QString::fromLatin1(toolTip));
    // QLayout::addWidget makes the box a child of the layout's parent widget and passes an item
    // for it to FigureGrid::addItem, so the order of the calls is the order on screen.
    row->addWidget(box);
    return value;
}

NumbersRow::NumbersRow(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("statisticsNumbers"));
    // Columns as wide as a caption of three short words at least: the longer
    // captions and values wrap within them.
    const int leastWidth = fontMetrics().horizontalAdvance(QStringLiteral("All time spent"));
    auto* row = new FigureGrid(this, std::max(100, leastWidth + 8));
    row->setContentsMargins(8, 4, 8, 4);
    row->setSpacing(16);
    today =
        addFigure(row, "Today", "statisticsToday", "Reviews since 04:00 and the time they took");
    due = addFigure(row, "Due", "statisticsDue",
                    "Questions due today (the overdue ones included) and due tomorrow");
    streak = addFigure(row, "Streak", "statisticsStreak",
                       "Days in a row with at least one review, up to today or yesterday");
    questions = addFigure(row, "Questions", "statisticsQuestions",
                          "Questions never reviewed (new), due again within 21 days (young) "
                          "and in 21 days or more (mature)");
    retention =
        addFigure(row, "Retention, 30 days", "statisticsTrueRetention",
                  "True retention: the share of right answers among the reviews of the last "
                  "30 days that came a day or more after the previous one");
    allReviews =
        addFigure(row, "All reviews", "statisticsAllReviews", "Every review in the history");
    allTime = addFigure(row, "All time spent", "statisticsAllTime",
                        "The time every review took, from the question shown to its grade");
    daysStudied =
        addFigure(row, "Days studied", "statisticsDaysStudied", "Days with at least one review");
}

void NumbersRow::setStatistics(const Statistics& statistics) {
    today->setText(QStringLiteral("%1 in %2")
                       .arg(counted(statistics.reviewsToday, "1 review", "reviews"),
                            durationText(statistics.msToday)));
    due->setText(QStringLiteral("%1 today, %2 tomorrow")
                     .arg(statistics.dueToday)
                     .arg(statistics.dueTomorrow));
    streak->setText(counted(statistics.streak, "1 day", "days"));
    questions->setText(QStringLiteral("%1 new, %2 young, %3 mature")
                           .arg(statistics.newQuestions)
                           .arg(statistics.young)
                           .arg(statistics.mature));
    const Retention& month = statistics.lastMonth;
    // Without reviews there is no share to divide out; 45 right of 50 reads "90.0%".
    retention->setText(month.reviews == 0 ? QStringLiteral("none yet")
                                          : QStringLiteral("%1%").arg(
                                                100.0 * month.right / month.reviews, 0, 'f', 1));
    allReviews->setText(QString::number(statistics.reviews));
    allTime->setText(durationText(statistics.msTotal));
    daysStudied->setText(counted(statistics.daysStudied, "1 day", "days"));
}
