#include <gtest/gtest.h>
#include <string>

#include "dates.h"
#include "environment.h"

namespace {

// Central European time with its daylight-saving rules, and New York's.
constexpr const char* berlin = "CET-1CEST,M3.5.0,M10.5.0/3";
constexpr const char* newYork = "EST5EDT,M3.2.0,M11.1.0";

int64_t at(const char* text) {
    std::optional<int64_t> time = parseLogTime(text);
    EXPECT_TRUE(time.has_value()) << text;
    return time.value_or(0);
}

TEST(Dates, LogTimesThatExist) {
    const std::pair<const char*, int64_t> cases[] = {
        {"1970-01-01T00:00:00.000Z", 0},
        {"1970-01-01T00:00:00.001Z", 1},
        {"2000-02-29T12:34:56.789Z", 951827696789},
        {"2024-12-31T23:59:59.999Z", 1735689599999},
        {"9999-12-31T23:59:59.999Z", lastLogTimeMs},
    };
    for (const auto& [text, ms] : cases) {
        EXPECT_EQ(parseLogTime(text), ms) << text;
        EXPECT_EQ(logTimeText(ms), text);
    }
}

TEST(Dates, BadLogTimes) {
    for (const char* bad : {"",
                            "1969-12-31T23:59:59.999Z", // before 1970
                            "2023-02-29T00:00:00.000Z", // not a leap year
                            "1900-02-29T00:00:00.000Z", // nor this one
                            "2024-02-30T00:00:00.000Z",
                            "2024-04-31T00:00:00.000Z",
                            "2024-13-01T00:00:00.000Z",
                            "2024-00-01T00:00:00.000Z",
                            "2024-01-00T00:00:00.000Z",
                            "2024-01-01T24:00:00.000Z",
                            "2024-01-01T23:60:00.000Z",
                            "2024-01-01T23:59:60.000Z",
                            "2024-01-01T00:00:00Z",      // no milliseconds
                            "2024-01-01T00:00:00.00Z",   // two digits of them
                            "2024-01-01T00:00:00.000z",  // lowercase
                            "2024-01-01 00:00:00.000Z",  // a space for the T
                            "2024-01-01T00:00:00.000Z ", // one byte more
                            "2024-1-01T00:00:00.0000Z",
                            "+024-01-01T00:00:00.000Z",
                            "2024-01-01T0-:00:00.000Z",
                            "2024-01-01T00:00:00.-00Z",
                            "2024/01/01T00:00:00.000Z",
                            "10000-01-01T00:00:00.000Z"}) {
        EXPECT_FALSE(parseLogTime(bad).has_value()) << bad;
    }
}

// The reader that keeps the last date gives what parseLogTime gives, whatever
// came before: a known date does not let a bad time or a bad date through.
TEST(Dates, ReaderOfManyTimes) {
    const char* const sequence[] = {
        "2024-02-29T10:00:00.000Z", "2024-02-29T10:00:00.001Z", "2024-02-29T24:00:00.000Z",
        "2024-02-29T10:60:00.000Z", "2024-02-29T10:00:00.000z", "2024-02-29T10:00:00Z",
        "2024-02-30T10:00:00.000Z", "2024-02-29T23:59:59.999Z", "2023-02-29T00:00:00.000Z",
        "2024-02-29T00:00:00.000Z", "2024-03-01T00:00:00.000Z", "1969-12-31T23:59:59.999Z",
        "2024-03-01x00:00:00.000Z", "2024-03-01T00:00:00.000Z", "",
    };
    LogTimeReader reader;
    for (const char* text : sequence) {
        EXPECT_EQ(reader.parse(text), parseLogTime(text)) << text;
    }
}

TEST(Dates, TimeOfTheCommandLine) {
    EXPECT_EQ(parseSecondsTime("2024-03-10T04:00:00Z"), at("2024-03-10T04:00:00.000Z"));
    for (const char* bad : {"2024-03-10T04:00:00.000Z", "2024-03-10T04:00:00", "2024-03-10",
                            "2024-02-30T04:00:00Z", "2024-03-10T04:00:60Z"}) {
        EXPECT_FALSE(parseSecondsTime(bad).has_value()) << bad;
    }
}

TEST(Dates, CivilDays) {
    const std::tuple<int32_t, const char*, const char*> cases[] = {
        {0, "1970-01-01", "01.01.1970"},       {59, "1970-03-01", "01.03.1970"},
        {11016, "2000-02-29", "29.02.2000"},   {19797, "2024-03-15", "15.03.2024"},
        {2932896, "9999-12-31", "31.12.9999"}, {-1, "1969-12-31", "31.12.1969"},
    };
    for (const auto& [day, text, dotted] : cases) {
        EXPECT_EQ(dayText(day), text);
        EXPECT_EQ(dayTextDotted(day), dotted);
        const CivilDate date = civilFromDays(day);
        EXPECT_EQ(daysFromCivil(date.year, date.month, date.day), day);
    }
}

struct DayCase {
    const char* zone;
    const char* time;
    const char* day; // the calendar date the day is numbered by
};

// A day runs from 04:00 to 04:00 of the local clock, as localtime tells it for
// the instant four hours earlier; on the days the clock changes the boundary
// moves with it.
TEST(Dates, DaysBeginAtFourInTheMorningLocalTime) {
    const DayCase cases[] = {
        {"UTC0", "2024-03-10T03:59:59.999Z", "2024-03-09"},
        {"UTC0", "2024-03-10T04:00:00.000Z", "2024-03-10"},
        {"UTC0", "2024-03-10T23:59:59.999Z", "2024-03-10"},
        {"UTC0", "1970-01-01T03:59:59.999Z", "1969-12-31"},
        {berlin, "2024-01-15T02:59:59.999Z", "2024-01-14"}, // 03:59:59 CET
        {berlin, "2024-01-15T03:00:00.000Z", "2024-01-15"}, // 04:00 CET
        {berlin, "2024-07-15T01:59:59.999Z", "2024-07-14"}, // 03:59:59 CEST
        {berlin, "2024-07-15T02:00:00.000Z", "2024-07-15"}, // 04:00 CEST
        // Spring forward on 31 March at 02:00 CET: four hours before 05:00 CEST is midnight.
        {berlin, "2024-03-31T02:59:59.999Z", "2024-03-30"},
        {berlin, "2024-03-31T03:00:00.000Z", "2024-03-31"},
        // Fall back on 27 October at 03:00 CEST: four hours before 03:00 CET is midnight.
        {berlin, "2024-10-27T01:59:59.999Z", "2024-10-26"},
        {berlin, "2024-10-27T02:00:00.000Z", "2024-10-27"},
        {newYork, "2024-01-15T08:59:59.999Z", "2024-01-14"}, // 03:59:59 EST
        {newYork, "2024-01-15T09:00:00.000Z", "2024-01-15"},
        {newYork, "2024-03-10T08:59:59.999Z", "2024-03-09"},
        {newYork, "2024-03-10T09:00:00.000Z", "2024-03-10"},
    };
    for (const DayCase& c : cases) {
        ScopedTimeZone zone(c.zone);
        EXPECT_EQ(dayText(dayOf(at(c.time))), c.day) << c.zone << " " << c.time;
        DayCache cache;
        EXPECT_EQ(dayText(cache.dayOf(at(c.time))), c.day) << c.zone << " " << c.time;
    }
}

// The cache must agree with dayOf at every moment, around clock changes
// above all, whichever way time is walked.
TEST(Dates, CacheAgreesWithTheTimeZone) {
    for (const char* zoneRule :
         {"UTC0", berlin, newYork, "NPT-5:45", "LHST-10:30LHDT-11,M10.1.0,M4.1.0"}) {
        ScopedTimeZone zone(zoneRule);
        for (const char* from :
             {"2024-03-29T00:00:00.000Z", "2024-10-25T00:00:00.000Z", "2024-03-08T00:00:00.000Z",
              "2024-11-01T00:00:00.000Z", "2024-04-05T00:00:00.000Z"}) {
            const int64_t start = at(from);
            const int64_t step = 7 * 60 * 1000 + 13; // not a divisor of an hour
            DayCache forward;
            for (int64_t t = start; t < start + 4 * 86400000LL; t += step) {
                ASSERT_EQ(forward.dayOf(t), dayOf(t)) << zoneRule << " " << logTimeText(t);
            }
            DayCache backward;
            for (int64_t t = start + 4 * 86400000LL; t > start; t -= step) {
                ASSERT_EQ(backward.dayOf(t), dayOf(t)) << zoneRule << " " << logTimeText(t);
            }
        }
    }
}

} // namespace
