#include "numbersRow.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "statistics.h"

static QString counted(int64_t count, const char* one, const char* many) {
    return count == 1 ? QString::fromLatin1(one)
                      : QStringLiteral("%1 %2").arg(count).arg(QString::fromLatin1(many));
}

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

// A figure: its caption above, its value in bold below.
static QLabel* addFigure(QHBoxLayout* row, const char* caption, const char* name,
                         const char* toolTip) {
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
    box->setToolTip(QString::fromLatin1(toolTip));
    row->addWidget(box, 1);
    return value;
}

NumbersRow::NumbersRow(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("statisticsNumbers"));
    auto* row = new QHBoxLayout(this);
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
    retention->setText(month.reviews == 0 ? QStringLiteral("none yet")
                                          : QStringLiteral("%1%").arg(
                                                100.0 * month.right / month.reviews, 0, 'f', 1));
}
