#pragma once

// The main window's way into the statistics window, and the recorder's.

#include <QString>

class StatisticsWindow;

// Shows the statistics of the memorybase at `memorybase`, or of the questions
// whose files lie in `folder` below it when that is not empty, in the one
// statistics window, and brings it to the front.
void openStatistics(const QString& memorybase, const QString& folder = QString());
// An answer was kept: an open statistics window reads its figures again.
void statisticsAnswerRecorded();
// The window, made on its first opening; null before.
StatisticsWindow* statisticsWindow();
