/*
 * Converts between Unix milliseconds, calendar dates, fixed-width time texts and local days or
 * hours. The texts are UTC and handled by integer arithmetic alone, while local days and hours
 * come from localtime_r. The public parsers check the length first, because the helpers below them
 * read at fixed offsets without any bounds check. The two caches keep a half-open range of seconds
 * in which their last answer holds, and start with an empty one so that the first call computes
 * it.
 */
#include "dates.h"

#include <cstring>
#include <ctime>
#include <fmt/core.h>

namespace {

// In seconds: 03:59 on an ordinary 2nd of the month still counts as the 1st, 04:00 as the 2nd.
constexpr int64_t dayBeginsAfterMidnight = 4 * 3600;

// Floor division: times before 1970 are not written, but a day's arithmetic
// must not round toward zero for them either.
int64_t floorDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    // Steps down only when a remainder was cut off and the signs differ: -1 / 86400 gives 0 and
    // becomes -1, while -86400 / 86400 is exact and stays -1.
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

bool isLeap(int32_t year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// `month` must already be 1 to 12, as it indexes the table.
int32_t daysInMonth(int32_t year, int32_t month) {
    static constexpr int8_t days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeap(year) ? 29 : days[month - 1];
}

// The value of `count` decimal digits at `text`, or -1 when one is not a digit.
int32_t digits(const char* text, int count) {
    int32_t value = 0;
    for (int i = 0; i < count; ++i) {
        // Unsigned, so a character below '0' wraps to a huge value and the one comparison rejects
        // both sides.
        const unsigned digit = unsigned(text[i]) - '0';
        if (digit > 9) {
            return -1;
        }
        value = value * 10 + int32_t(digit);
    }
    return value;
}

// Fills from the right with leading zeros, 7 in three places giving 007. `value` must not be
// negative, and digits beyond `count` are dropped.
void putDigits(char* out, int64_t value, int count) {
    for (int i = count - 1; i >= 0; --i) {
        out[i] = char('0' + value % 10);
        value /= 10;
    }
}

// The days of YYYY-MM-DD, or -1 for a date that does not exist or comes before 1970.
int64_t parseDate(const char* p) {
    if (p[4] != '-' || p[7] != '-') {
        return -1;
    }
    const int32_t year = digits(p, 4), month = digits(p + 5, 2), day = digits(p + 8, 2);
    // A -1 from digits fails the lower bounds, and the month is checked before daysInMonth indexes
    // with it. Years from 1970 on keep valid results at 0 or more, which leaves -1 free to mean
    // failure.
    if (year < 1970 || month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month)) {
        return -1;
    }
    return daysFromCivil(year, month, day);
}

// The seconds of THH:MM:SS after a date, or -1.
int64_t parseTimeOfDay(const char* p) {
    if (p[0] != 'T' || p[3] != ':' || p[6] != ':') {
        return -1;
    }
    const int32_t hour = digits(p + 1, 2), minute = digits(p + 4, 2), second = digits(p + 7, 2);
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59) {
        return -1;
    }
    return hour * 3600 + minute * 60 + second;
}

// YYYY-MM-DDTHH:MM:SS as seconds, or nothing; the caller checks what follows.
std::optional<int64_t> parseDateTime(std::string_view text) {
    // Reads 19 bytes, so callers check the length beforehand.
    const int64_t days = parseDate(text.data());
    const int64_t seconds = parseTimeOfDay(text.data() + 10);
    if (days < 0 || seconds < 0) {
        return std::nullopt;
    }
    return days * 86400 + seconds;
}

CivilDate localDate(time_t seconds) {
    struct tm local;
    if (localtime_r(&seconds, &local) == nullptr) {
        // Outside what the time zone can tell: the UTC date stands in.
        return civilFromDays(int32_t(floorDiv(seconds, 86400)));
    }
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

int32_t daysOf(const CivilDate& date) {
    return daysFromCivil(date.year, date.month, date.day);
}

} // namespace

// The algorithms of Howard Hinnant's "chrono-compatible low-level date algorithms".
int32_t daysFromCivil(int32_t year, int32_t month, int32_t day) {
    // Years are counted from March, which puts the leap day last: January and February belong to
    // the year before.
    year -= month <= 2;
    const int32_t era = (year >= 0 ? year : year - 399) / 400;
    const int32_t yearOfEra = year - era * 400;
    // The fraction gives the days before a month counted from March: 0 for March, 155 / 5 = 31 for
    // April, 308 / 5 = 61 for May.
    const int32_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int32_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // An era is 400 years or 146097 days. For 1970-01-01 the era is 4 and the day of the era
    // 135080, so 584388 + 135080 - 719468 = 0.
    return era * 146097 + dayOfEra - 719468;
}

CivilDate civilFromDays(int32_t days) {
    days += 719468;
    const int32_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int32_t dayOfEra = days - era * 146097;
    // Takes out the leap days before dividing by 365. On the era's last day, 146096, this is
    // 146096 - 100 + 4 - 1 = 145999, giving year 399 and not 400.
    const int32_t yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int32_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Inverts the month formula: day 30 gives 152 / 153 = 0, still March, and day 31 gives 157 /
    // 153 = 1, April.
    const int32_t shiftedMonth = (5 * dayOfYear + 2) / 153;
    const int32_t day = dayOfYear - (153 * shiftedMonth + 2) / 5 + 1;
    const int32_t month = shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9;
    return {yearOfEra + era * 400 + (month <= 2), month, day};
}

std::string dayText(int32_t day) {
    const CivilDate date = civilFromDays(day);
    return fmt::format("{:04}-{:02}-{:02}", date.year, date.month, date.day);
}

std::string dayTextDotted(int32_t day) {
    const CivilDate date = civilFromDays(day);
    return fmt::format("{:02}.{:02}.{:04}", date.day, date.month, date.year);
}

// Writes exactly 24 bytes and no terminating zero.
void writeLogTime(int64_t timeMs, char* out) {
    // Flooring keeps the remainders from going negative: -1 ms is second -1 plus 999 ms, on day -1
    // at 23:59:59.
    const int64_t seconds = floorDiv(timeMs, 1000);
    const int64_t days = floorDiv(seconds, 86400);
    const int64_t ofDay = seconds - days * 86400;
    const CivilDate date = civilFromDays(int32_t(days));
    putDigits(out, date.year, 4);
    out[4] = '-';
    putDigits(out + 5, date.month, 2);
    out[7] = '-';
    putDigits(out + 8, date.day, 2);
    out[10] = 'T';
    putDigits(out + 11, ofDay / 3600, 2);
    out[13] = ':';
    putDigits(out + 14, ofDay / 60 % 60, 2);
    out[16] = ':';
    putDigits(out + 17, ofDay % 60, 2);
    out[19] = '.';
    putDigits(out + 20, timeMs - seconds * 1000, 3);
    out[23] = 'Z';
}

std::string logTimeText(int64_t timeMs) {
    std::string text(logTimeLength, '0');
    writeLogTime(timeMs, text.data());
    return text;
}

std::optional<int64_t> parseLogTime(std::string_view text) {
    if (text.size() != logTimeLength || text[19] != '.' || text[23] != 'Z') {
        return std::nullopt;
    }
    const int32_t millis = digits(text.data() + 20, 3);
    std::optional<int64_t> seconds = parseDateTime(text);
    if (millis < 0 || !seconds) {
        return std::nullopt;
    }
    return *seconds * 1000 + millis;
}

std::optional<int64_t> LogTimeReader::parse(std::string_view text) {
    if (text.size() != logTimeLength || text[19] != '.' || text[23] != 'Z') {
        return std::nullopt;
    }
    // The ten date bytes are compared as they stand, so a repeated date skips parseDate.
    if (dayMs < 0 || std::memcmp(text.data(), date, sizeof date) != 0) {
        const int64_t days = parseDate(text.data());
        if (days < 0) {
            return std::nullopt;
        }
        // Stored only once the date has proved valid, so a bad text leaves the remembered day
        // intact and `date` always matches `dayMs`.
        std::memcpy(date, text.data(), sizeof date);
        dayMs = days * 86400000;
    }
    const int64_t seconds = parseTimeOfDay(text.data() + 10);
    const int32_t millis = digits(text.data() + 20, 3);
    if (seconds < 0 || millis < 0) {
        return std::nullopt;
    }
    return dayMs + seconds * 1000 + millis;
}

std::optional<int64_t> parseSecondsTime(std::string_view text) {
    if (text.size() != 20 || text[19] != 'Z') {
        return std::nullopt;
    }
    std::optional<int64_t> seconds = parseDateTime(text);
    if (!seconds) {
        return std::nullopt;
    }
    return *seconds * 1000;
}

int32_t dayOf(int64_t timeMs) {
    return daysOf(localDate(time_t(floorDiv(timeMs, 1000) - dayBeginsAfterMidnight)));
}

int32_t DayCache::dayOf(int64_t timeMs) {
    const int64_t shifted = floorDiv(timeMs, 1000) - dayBeginsAfterMidnight;
    if (shifted >= from && shifted < to) {
        return day;
    }
    struct tm local;
    const time_t at = time_t(shifted);
    if (localtime_r(&at, &local) == nullptr) {
        // The `::` picks the free function; a plain dayOf would call this member again without
        // end. The remembered range stays as it was.
        return ::dayOf(timeMs);
    }
    const CivilDate date{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
    day = daysOf(date);
    // The local day that holds `shifted` is taken to run 24 hours from its
    // midnight; that is trusted only when both of its ends show the same date,
    // so a day a clock change makes shorter or longer is asked about each time.
    const int64_t midnight = shifted - (local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec);
    const int64_t end = midnight + 86400;
    // On a 23-hour day one of the two ends falls on a neighbouring date, so the range is refused.
    if (daysOf(localDate(time_t(midnight))) == day && daysOf(localDate(time_t(end - 1))) == day) {
        from = midnight;
        to = end;
    } else {
        // An empty range makes the next call ask again; `day` is still right for this instant.
        from = 1;
        to = 0;
    }
    return day;
}

static int64_t offsetAt(time_t at) {
    struct tm local;
    return localtime_r(&at, &local) == nullptr ? 0 : int64_t(local.tm_gmtoff);
}

int32_t HourCache::hourOf(int64_t timeMs) {
    const int64_t seconds = floorDiv(timeMs, 1000);
    if (seconds < from || seconds >= to) {
        struct tm local;
        const time_t at = time_t(seconds);
        if (localtime_r(&at, &local) == nullptr) {
            // The UTC hour stands in. For second -1 it is -1 - (-1 * 24) = 23.
            return int32_t(floorDiv(seconds, 3600) - floorDiv(seconds, 86400) * 24);
        }
        offset = local.tm_gmtoff;
        // Trusted for the whole local day only when both of its ends keep the
        // offset, so a day with a clock change asks each time.
        const int64_t midnight =
            seconds - (local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec);
        // Offsets are compared, not dates as in DayCache, because the hour below is computed from
        // the offset.
        if (offsetAt(time_t(midnight)) == offset && offsetAt(time_t(midnight + 86399)) == offset) {
            from = midnight;
            to = midnight + 86400;
        } else {
            from = 1;
            to = 0;
        }
        return local.tm_hour;
    }
    // With an offset of 7200, second 82800 becomes 90000, which is 3600 into the next local day:
    // hour 1.
    const int64_t local = seconds + offset;
    return int32_t((local - floorDiv(local, 86400) * 86400) / 3600);
}

int64_t nowMs() {
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}
