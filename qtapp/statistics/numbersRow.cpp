#include "numbersRow.h"

#include <QHBoxLayout>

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

static QLabel* addFigure(QHBoxLayout* row, const char* name, const char* toolTip) {
    auto* label = new QLabel();
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setToolTip(QString::fromLatin1(toolTip));
    row->addWidget(label, 1);
    return label;
}

NumbersRow::NumbersRow(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("statisticsNumbers"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 4, 8, 4);
    row->setSpacing(16);
    today = addFigure(row, "statisticsToday", "Reviews since 04:00 and the time they took");
    due = addFigure(row, "statisticsDue",
                    "Questions due today (the overdue ones included) and due tomorrow");
    streak = addFigure(row, "statisticsStreak",
                       "Days in a row with at least one review, up to today or yesterday");
    questions = addFigure(row, "statisticsQuestions",
                          "Questions never reviewed, due again within 21 days (young) "
                          "and in 21 days or more (mature)");
    retention = addFigure(row, "statisticsTrueRetention",
                          "Reviews of the last 30 days, a day or more after the previous one, "
                          "that were right");
}

void NumbersRow::setStatistics(const Statistics& statistics) {
    today->setText(QStringLiteral("Today: %1 in %2")
                       .arg(counted(statistics.reviewsToday, "1 review", "reviews"),
                            durationText(statistics.msToday)));
    due->setText(QStringLiteral("Due: %1 today, %2 tomorrow")
                     .arg(statistics.dueToday)
                     .arg(statistics.dueTomorrow));
    streak->setText(QStringLiteral("Streak: %1").arg(counted(statistics.streak, "1 day", "days")));
    questions->setText(QStringLiteral("%1 new, %2 young, %3 mature")
                           .arg(statistics.newQuestions)
                           .arg(statistics.young)
                           .arg(statistics.mature));
    const Retention& month = statistics.lastMonth;
    retention->setText(month.reviews == 0
                           ? QStringLiteral("True retention: none yet")
                           : QStringLiteral("True retention: %1%")
                                 .arg(100.0 * month.right / month.reviews, 0, 'f', 1));
}
