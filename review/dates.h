#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Times are Unix milliseconds (UTC) throughout; days are numbered from
// 1970-01-01 and begin at 04:00 local time.

// Days from 1970-01-01 to the calendar date year-month-day (proleptic Gregorian).
int32_t daysFromCivil(int32_t year, int32_t month, int32_t day);
struct CivilDate {
    int32_t year;
    int32_t month; // 1 ... 12
    int32_t day;   // 1 ... 31
};
CivilDate civilFromDays(int32_t days);

// "YYYY-MM-DD" of a day number.
std::string dayText(int32_t day);
// "dd.MM.yyyy" of a day number.
std::string dayTextDotted(int32_t day);

// The log's time text, YYYY-MM-DDTHH:MM:SS.mmmZ (24 bytes).
constexpr size_t logTimeLength = 24;
// Writes the log time of `timeMs` (years 1970 ... 9999) to `out`.
void writeLogTime(int64_t timeMs, char* out);
std::string logTimeText(int64_t timeMs);
// The time of exactly that shape naming an instant that exists, years 1970 ... 9999.
std::optional<int64_t> parseLogTime(std::string_view text);
// parseLogTime for many times in a row: the date of the last one is kept, so
// that the times of one day cost a comparison of its ten bytes.
class LogTimeReader {
  public:
    std::optional<int64_t> parse(std::string_view text);

  private:
    char date[10] = {};
    int64_t dayMs = -1; // the start of `date`, -1 before the first
};
// The same for YYYY-MM-DDTHH:MM:SSZ (no milliseconds).
std::optional<int64_t> parseSecondsTime(std::string_view text);
// The first and last instants the log format can write.
constexpr int64_t firstLogTimeMs = 0;
constexpr int64_t lastLogTimeMs = 253402300799999; // 9999-12-31T23:59:59.999Z

// The day of `timeMs`: the local calendar date, in the process's time zone, of
// the instant 4 hours earlier, as days from 1970-01-01.
int32_t dayOf(int64_t timeMs);

// dayOf, remembering the local day last found, which serves the many times of
// one day without asking the time zone again. Not shared between threads; a
// change of time zone (tzset) needs a fresh one.
class DayCache {
  public:
    int32_t dayOf(int64_t timeMs);

  private:
    int64_t from = 1; // [from, to) in seconds after the 4-hour shift
    int64_t to = 0;
    int32_t day = 0;
};

// The local hour, 0 ... 23, of `timeMs` in the process's time zone,
// remembering the offset from UTC of the local day last found, as DayCache
// does. Not shared between threads.
class HourCache {
  public:
    int32_t hourOf(int64_t timeMs);

  private:
    int64_t from = 1; // [from, to) in seconds, where `offset` holds
    int64_t to = 0;
    int64_t offset = 0; // seconds east of UTC
};

// The current time of the system clock.
int64_t nowMs();
