#pragma once

// The row of figures at the top of the statistics window (object name
// "statisticsNumbers"): today's reviews and time, what is due, the streak,
// the questions by interval, the true retention of the last 30 days, and the
// totals of the whole history. They wrap into rows in a narrow window.

#include <QLabel>
#include <QWidget>
#include <cstdint>

struct Statistics;

// "8 min", "1 h 5 min", "45 s".
QString durationText(int64_t ms);

class NumbersRow : public QWidget {
    Q_OBJECT
  public:
    explicit NumbersRow(QWidget* parent = nullptr);
    void setStatistics(const Statistics& statistics);

    QLabel* today;       // "statisticsToday"
    QLabel* due;         // "statisticsDue"
    QLabel* streak;      // "statisticsStreak"
    QLabel* questions;   // "statisticsQuestions"
    QLabel* retention;   // "statisticsTrueRetention"
    QLabel* allReviews;  // "statisticsAllReviews"
    QLabel* allTime;     // "statisticsAllTime"
    QLabel* daysStudied; // "statisticsDaysStudied"
};
