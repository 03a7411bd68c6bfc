// The statistics window's figures, from log lines through the replay: the days
// that begin at 04:00 local time (across daylight-saving changes too), the
// streak, the counts by interval, the forecast, true retention, and the
// questions of one folder.

#include <filesystem>
#include <fmt/core.h>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

#include "api.h"
#include "dates.h"
#include "environment.h"
#include "key.h"
#include "logs.h"
#include "replay.h"
#include "scratchFolder.h"
#include "statistics.h"
#include "statisticsTally.h"

namespace {

// Central European time with its daylight-saving rule, without a time-zone database.
const char* const berlin = "CET-1CEST,M3.5.0,M10.5.0/3";

// A question in view: its key's last hex digits and the cooldown of its first place.
struct Shown {
    uint64_t key;
    double cooldown = 0;
};

struct FiguresCase {
    const char* name;
    const char* zone;
    const char* now; // YYYY-MM-DDTHH:MM:SSZ
    // "{time} {key} {grade} {ms}" or "{time} {key} carry {fromKey}", keys in hex
    std::vector<const char*> records;
    std::vector<Shown> questions;
    std::optional<std::vector<uint64_t>> folder; // the keys of a folder's questions
    const char* expected;
};

std::string logOf(const std::vector<const char*>& records) {
    std::string log = "# vantle reviews 1\n";
    for (const char* record : records) {
        char time[32], key[32], grade[16], last[32];
        if (std::sscanf(record, "%31s %31s %15s %31s", time, key, grade, last) != 4) {
            ADD_FAILURE() << "bad record in the table: " << record;
            continue;
        }
        const std::string isoTime = std::string(time).substr(0, 19) + ".000Z";
        const auto hex = [](const char* digits) {
            return fmt::format("{:016x}", std::strtoull(digits, nullptr, 16));
        };
        if (std::string(grade) == "carry") {
            log += fmt::format("{}\t{}\tcarry\t{}\tq.krel\n", isoTime, hex(key), hex(last));
        } else {
            log += fmt::format("{}\t{}\t{}\t{}\tq.krel\n", isoTime, hex(key), grade, last);
        }
    }
    return log;
}

// The figures as a line of what is not zero, days written as dates.
std::string dump(const Statistics& figures) {
    std::string out = fmt::format(
        "{} reviews; today {} in {} ms; due {} today, {} tomorrow; streak {}; new {} young {} "
        "mature {}; month {}/{}",
        figures.reviews, figures.reviewsToday, figures.msToday, figures.dueToday,
        figures.dueTomorrow, figures.streak, figures.newQuestions, figures.young, figures.mature,
        figures.lastMonth.right, figures.lastMonth.reviews);
    const auto days = [&](const char* label, auto&& each) {
        std::string part;
        each(part);
        if (!part.empty()) {
            out += fmt::format("; {}{}", label, part);
        }
    };
    days("calendar", [&](std::string& part) {
        for (size_t i = 0; i < figures.calendar.size(); ++i) {
            if (figures.calendar[i] != 0) {
                part += fmt::format(" {}:{}", dayText(figures.calendarStart + int32_t(i)),
                                    figures.calendar[i]);
            }
        }
    });
    days("recent", [&](std::string& part) {
        for (int32_t i = 0; i < recentDays; ++i) {
            const DayReviews& day = figures.recent[i];
            if (day.right + day.wrong != 0) {
                part += fmt::format(" {}:{}/{}", dayText(figures.today - recentDays + 1 + i),
                                    day.right, day.wrong);
            }
        }
    });
    days("forecast", [&](std::string& part) {
        for (int32_t i = 0; i < forecastDays; ++i) {
            if (figures.forecast[i] != 0) {
                part += fmt::format(" +{}:{}", i, figures.forecast[i]);
            }
        }
    });
    days("weeks", [&](std::string& part) {
        for (int32_t i = 0; i < retentionWeeks; ++i) {
            const Retention& week = figures.weeks[i];
            if (week.reviews != 0) {
                part += fmt::format(" {}:{}/{}", i, week.right, week.reviews);
            }
        }
    });
    return out;
}

std::string figuresOf(const FiguresCase& c) {
    ScopedTimeZone zone(c.zone);
    const int64_t now = parseSecondsTime(c.now).value();
    Logs logs;
    logs.files.emplace_back();
    logs.files.back().name = "0000000000000001.tsv";
    parseLog(logOf(c.records), logs.files.back());
    EXPECT_EQ(logs.files.back().skippedLines, 0u) << "a record of the table is malformed";
    const History history = replay(logs, now, KeepApplied::Yes);

    std::vector<QuestionSchedule> schedules;
    for (const Shown& question : c.questions) {
        schedules.push_back(scheduleOf(history.find(question.key), question.cooldown));
    }
    std::optional<KeyFilter> filter;
    if (c.folder) {
        filter.emplace(*c.folder, history.carries);
    }
    return dump(
        computeStatistics(history.applied, schedules, filter ? &*filter : nullptr, dayOf(now)));
}

void PrintTo(const FiguresCase& c, std::ostream* out) {
    *out << c.name;
}

class FiguresTest : public testing::TestWithParam<FiguresCase> {};

TEST_P(FiguresTest, FromTheLogs) {
    EXPECT_EQ(figuresOf(GetParam()), GetParam().expected);
}

// Monday 21 December 2026, a winter day: Central Europe is UTC+1 (04:00 local
// is 03:00Z), and it changes to UTC+2 on 29 March and back on 25 October.
// The first review of a key with grade 3 gives S = 2.3065, so I = 2.
const FiguresCase figuresCases[] = {
    {"NoHistory",
     "UTC",
     "2026-12-21T12:00:00Z",
     {},
     {{0xa}, {0xb}},
     std::nullopt,
     "0 reviews; today 0 in 0 ms; due 0 today, 0 tomorrow; streak 0; new 2 young 0 mature 0; "
     "month 0/0"},
    {"SingleReview",
     "UTC",
     "2026-12-21T12:00:00Z",
     {"2026-12-21T10:00:00Z a 3 4500"},
     {{0xa}},
     std::nullopt,
     "1 reviews; today 1 in 4500 ms; due 0 today, 0 tomorrow; streak 1; new 0 young 1 mature 0; "
     "month 0/0; calendar 2026-12-21:1; recent 2026-12-21:1/0; forecast +2:1"},
    {"DayBeginsAtFour",
     "UTC",
     "2026-12-21T12:00:00Z",
     {"2026-12-21T03:59:59Z a 1 1000", "2026-12-21T04:00:00Z a 3 2000"},
     {{0xa}},
     std::nullopt,
     // The first belongs to the day before, so the second comes a day after it.
     "2 reviews; today 1 in 2000 ms; due 0 today, 0 tomorrow; streak 2; new 0 young 1 mature 0; "
     "month 1/1; calendar 2026-12-20:1 2026-12-21:1; recent 2026-12-20:0/1 2026-12-21:1/0; "
     "forecast +2:1; weeks 11:1/1"},
    {"DayBeginsAtFourLocal",
     berlin,
     "2026-12-21T12:00:00Z",
     {"2026-12-21T02:59:59Z a 3 1000", "2026-12-21T03:00:00Z b 3 1000"},
     {{0xa}, {0xb}},
     std::nullopt,
     "2 reviews; today 1 in 1000 ms; due 0 today, 1 tomorrow; streak 2; new 0 young 2 mature 0; "
     "month 0/0; calendar 2026-12-20:1 2026-12-21:1; recent 2026-12-20:1/0 2026-12-21:1/0; "
     "forecast +1:1 +2:1"},
    {"SpringForward",
     berlin,
     "2026-03-30T12:00:00Z",
     // A day begins when the instant 4 hours earlier is local midnight:
     // 03:00Z on the 28th and on the 29th (05:00 of the shortened day), 02:00Z
     // on the 30th.
     {"2026-03-28T02:30:00Z a 3 1", "2026-03-29T02:59:00Z b 3 1", "2026-03-29T03:00:00Z c 3 1",
      "2026-03-30T01:59:00Z d 3 1", "2026-03-30T02:00:00Z e 3 1"},
     {},
     std::nullopt,
     "5 reviews; today 1 in 1 ms; due 0 today, 0 tomorrow; streak 4; new 0 young 0 mature 0; "
     "month 0/0; calendar 2026-03-27:1 2026-03-28:1 2026-03-29:2 2026-03-30:1; recent "
     "2026-03-27:1/0 2026-03-28:1/0 2026-03-29:2/0 2026-03-30:1/0"},
    {"FallBack",
     berlin,
     "2026-10-26T12:00:00Z",
     // Days begin at 02:00Z on the 24th and the 25th, at 03:00Z on the 26th.
     {"2026-10-24T01:59:00Z a 3 1", "2026-10-24T02:00:00Z b 3 1", "2026-10-25T01:59:00Z c 3 1",
      "2026-10-25T02:00:00Z d 3 1", "2026-10-26T02:59:00Z e 3 1", "2026-10-26T03:00:00Z f 3 1"},
     {},
     std::nullopt,
     "6 reviews; today 1 in 1 ms; due 0 today, 0 tomorrow; streak 4; new 0 young 0 mature 0; "
     "month 0/0; calendar 2026-10-23:1 2026-10-24:2 2026-10-25:2 2026-10-26:1; recent "
     "2026-10-23:1/0 2026-10-24:2/0 2026-10-25:2/0 2026-10-26:1/0"},
    {"StreakFromYesterday",
     "UTC",
     "2026-12-21T12:00:00Z",
     {"2026-12-17T10:00:00Z a 3 1", "2026-12-18T10:00:00Z a 3 1", "2026-12-19T10:00:00Z a 3 1",
      "2026-12-20T10:00:00Z a 3 1"},
     {},
     std::nullopt,
     "4 reviews; today 0 in 0 ms; due 0 today, 0 tomorrow; streak 4; new 0 young 0 mature 0; "
     "month 3/3; calendar 2026-12-17:1 2026-12-18:1 2026-12-19:1 2026-12-20:1; recent "
     "2026-12-17:1/0 2026-12-18:1/0 2026-12-19:1/0 2026-12-20:1/0; weeks 11:3/3"},
    {"StreakBrokenTheDayBeforeYesterday",
     "UTC",
     "2026-12-21T12:00:00Z",
     {"2026-12-17T10:00:00Z a 3 1", "2026-12-19T10:00:00Z a 1 1", "2026-12-21T05:00:00Z a 3 1"},
     {},
     std::nullopt,
     "3 reviews; today 1 in 1 ms; due 0 today, 0 tomorrow; streak 1; new 0 young 0 mature 0; "
     "month 1/2; calendar 2026-12-17:1 2026-12-19:1 2026-12-21:1; recent 2026-12-17:1/0 "
     "2026-12-19:0/1 2026-12-21:1/0; weeks 11:1/2"},
    {"NoStreakAfterAGap",
     "UTC",
     "2026-12-21T12:00:00Z",
     {"2026-12-19T10:00:00Z a 3 1"},
     {},
     std::nullopt,
     "1 reviews; today 0 in 0 ms; due 0 today, 0 tomorrow; streak 0; new 0 young 0 mature 0; "
     "month 0/0; calendar 2026-12-19:1; recent 2026-12-19:1/0"},
    {"SameDayReviewsAreNotRetention",
     "UTC",
     "2026-12-21T12:00:00Z",
     {"2026-12-21T05:00:00Z a 1 100", "2026-12-21T05:10:00Z a 3 200",
      "2026-12-21T05:20:00Z a 2 300"},
     {},
     std::nullopt,
     "3 reviews; today 3 in 600 ms; due 0 today, 0 tomorrow; streak 1; new 0 young 0 mature 0; "
     "month 0/0; calendar 2026-12-21:3; recent 2026-12-21:2/1"},
    {"RetentionByWeekAndMonth",
     "UTC",
     "2026-12-21T12:00:00Z",
     // Weeks end on the 21st, 14th, 7th, 30th and 23rd; the month holds the
     // 22nd of November on.
     {"2026-11-20T10:00:00Z a 3 1", "2026-11-21T10:00:00Z a 2 1", "2026-11-22T10:00:00Z a 1 1",
      "2026-11-24T10:00:00Z a 3 1", "2026-12-14T10:00:00Z a 3 1", "2026-12-15T10:00:00Z a 4 1"},
     {},
     std::nullopt,
     "6 reviews; today 0 in 0 ms; due 0 today, 0 tomorrow; streak 0; new 0 young 0 mature 0; "
     "month 3/4; calendar 2026-11-20:1 2026-11-21:1 2026-11-22:1 2026-11-24:1 2026-12-14:1 "
     "2026-12-15:1; recent 2026-11-22:0/1 2026-11-24:1/0 2026-12-14:1/0 2026-12-15:1/0; weeks "
     "7:1/2 8:1/1 10:1/1 11:1/1"},
    {"ForecastAndIntervals",
     "UTC",
     "2026-12-21T12:00:00Z",
     // Due: a overdue since the 20th, b today, c tomorrow, d in 29 days, e in
     // 30 days (beyond the forecast), f new.
     {"2026-12-18T10:00:00Z a 3 1", "2026-12-19T10:00:00Z b 3 1", "2026-12-20T10:00:00Z c 3 1",
      "2026-12-21T10:00:00Z d 3 1", "2026-12-21T10:00:00Z e 3 1"},
     {{0xa}, {0xb}, {0xc}, {0xd, 29}, {0xe, 30}, {0xf}},
     std::nullopt,
     "5 reviews; today 2 in 2 ms; due 2 today, 1 tomorrow; streak 4; new 1 young 3 mature 2; "
     "month 0/0; calendar 2026-12-18:1 2026-12-19:1 2026-12-20:1 2026-12-21:2; recent "
     "2026-12-18:1/0 2026-12-19:1/0 2026-12-20:1/0 2026-12-21:2/0; forecast +0:2 +1:1 +29:1"},
    {"MatureFromTwentyOneDays",
     "UTC",
     "2026-12-21T12:00:00Z",
     {"2026-12-21T10:00:00Z a 3 1", "2026-12-21T10:00:00Z b 3 1"},
     {{0xa, 20}, {0xb, 20.5}},
     std::nullopt,
     "2 reviews; today 2 in 2 ms; due 0 today, 0 tomorrow; streak 1; new 0 young 1 mature 1; "
     "month 0/0; calendar 2026-12-21:2; recent 2026-12-21:2/0; forecast +20:1 +21:1"},
    {"CalendarFromTheMondayFiftyTwoWeeksBefore",
     "UTC",
     "2026-12-21T12:00:00Z",
     // This week's Monday is the 21st; 52 weeks before it is 22 December 2025.
     {"2025-12-21T10:00:00Z a 3 1", "2025-12-22T10:00:00Z a 3 1"},
     {},
     std::nullopt,
     "2 reviews; today 0 in 0 ms; due 0 today, 0 tomorrow; streak 0; new 0 young 0 mature 0; "
     "month 0/0; calendar 2025-12-22:1"},
    {"FutureRecordsWait",
     "UTC",
     "2026-12-21T12:00:00Z",
     {"2026-12-21T10:00:00Z a 3 1", "2026-12-21T13:00:00Z a 1 1"},
     {{0xa}},
     std::nullopt,
     "1 reviews; today 1 in 1 ms; due 0 today, 0 tomorrow; streak 1; new 0 young 1 mature 0; "
     "month 0/0; calendar 2026-12-21:1; recent 2026-12-21:1/0; forecast +2:1"},
    {"FolderQuestionsOnly",
     "UTC",
     "2026-12-21T12:00:00Z",
     {"2026-12-20T10:00:00Z a 3 1", "2026-12-21T10:00:00Z b 1 7", "2026-12-21T11:00:00Z a 3 5"},
     {{0xa}},
     std::vector<uint64_t>{0xa},
     "2 reviews; today 1 in 5 ms; due 0 today, 0 tomorrow; streak 2; new 0 young 1 mature 0; "
     "month 1/1; calendar 2026-12-20:1 2026-12-21:1; recent 2026-12-20:1/0 2026-12-21:1/0; "
     "forecast +7:1; weeks 11:1/1"},
    {"FolderWithoutReviews",
     "UTC",
     "2026-12-21T12:00:00Z",
     {"2026-12-21T10:00:00Z b 3 1"},
     {{0xc}},
     std::vector<uint64_t>{0xc},
     "0 reviews; today 0 in 0 ms; due 0 today, 0 tomorrow; streak 0; new 1 young 0 mature 0; "
     "month 0/0"},
    {"FolderKeepsACarriedHistory",
     "UTC",
     "2026-12-21T12:00:00Z",
     // c continues b, which continued a: their reviews before the carries
     // belong to c; a's review after its carry does not.
     {"2026-12-18T10:00:00Z a 3 1", "2026-12-19T09:00:00Z b carry a", "2026-12-19T10:00:00Z b 3 1",
      "2026-12-20T09:00:00Z c carry b", "2026-12-20T10:00:00Z a 1 1", "2026-12-21T10:00:00Z c 3 1"},
     {{0xc}},
     std::vector<uint64_t>{0xc},
     "3 reviews; today 1 in 1 ms; due 0 today, 0 tomorrow; streak 1; new 0 young 1 mature 0; "
     "month 2/2; calendar 2026-12-18:1 2026-12-19:1 2026-12-21:1; recent 2026-12-18:1/0 "
     "2026-12-19:1/0 2026-12-21:1/0; forecast +16:1; weeks 11:2/2"},
};

INSTANTIATE_TEST_SUITE_P(Statistics, FiguresTest, testing::ValuesIn(figuresCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The totals, the reviews by local hour and the current intervals, beside
// the figures above.
std::string totalsOf(const FiguresCase& c) {
    ScopedTimeZone zone(c.zone);
    const int64_t now = parseSecondsTime(c.now).value();
    Logs logs;
    logs.files.emplace_back();
    logs.files.back().name = "0000000000000001.tsv";
    parseLog(logOf(c.records), logs.files.back());
    const History history = replay(logs, now, KeepApplied::Yes);
    std::vector<QuestionSchedule> schedules;
    for (const Shown& question : c.questions) {
        schedules.push_back(scheduleOf(history.find(question.key), question.cooldown));
    }
    const Statistics figures = computeStatistics(history.applied, schedules, nullptr, dayOf(now));
    std::string out = fmt::format("{} reviews in {} ms on {} days; hours", figures.reviews,
                                  figures.msTotal, figures.daysStudied);
    for (int32_t hour = 0; hour < hoursPerDay; ++hour) {
        const DayReviews& counts = figures.hours[hour];
        if (counts.right + counts.wrong != 0) {
            out += fmt::format(" {}:{}/{}", hour, counts.right, counts.wrong);
        }
    }
    out += "; intervals";
    for (int32_t bin = 0; bin < intervalBins; ++bin) {
        if (figures.intervals[bin] != 0) {
            out += fmt::format(" {}:{}", bin, figures.intervals[bin]);
        }
    }
    return out;
}

class TotalsTest : public testing::TestWithParam<FiguresCase> {};

TEST_P(TotalsTest, FromTheLogs) {
    EXPECT_EQ(totalsOf(GetParam()), GetParam().expected);
}

const FiguresCase totalsCases[] = {
    {"NoHistory",
     "UTC",
     "2026-12-21T12:00:00Z",
     {},
     {{0xa}},
     std::nullopt,
     "0 reviews in 0 ms on 0 days; hours; intervals"},
    {"EveryDayOnce",
     "UTC",
     "2026-12-21T12:00:00Z",
     // Two on the 20th (one before 04:00 of the 21st), one today, one later
     // than now that does not count yet.
     {"2026-12-20T10:00:00Z a 3 1500", "2026-12-21T03:59:00Z a 1 2500",
      "2026-12-21T11:00:00Z b 2 86400000", "2026-12-21T13:00:00Z b 1 7"},
     {},
     std::nullopt,
     "3 reviews in 86404000 ms on 2 days; hours 3:0/1 10:1/0 11:1/0; intervals"},
    {"HoursInLocalTime",
     berlin,
     "2026-12-21T12:00:00Z",
     // Winter is UTC+1, summer UTC+2; the clock jumps from 02:00 to 03:00 on
     // 29 March and back from 03:00 to 02:00 on 25 October.
     {"2026-03-29T00:59:00Z a 3 1", "2026-03-29T01:00:00Z a 1 1", "2026-07-01T10:00:00Z a 3 1",
      "2026-10-25T00:30:00Z a 3 1", "2026-10-25T01:30:00Z a 1 1", "2026-12-20T23:30:00Z a 3 1"},
     {},
     std::nullopt,
     "6 reviews in 6 ms on 4 days; hours 0:1/0 1:1/0 2:1/1 3:0/1 12:1/0; intervals"},
    {"IntervalsOnALogScale",
     "UTC",
     "2026-12-21T12:00:00Z",
     // A first Good gives 2 days, a first Again 1; a cooldown lengthens a right
     // answer's. The new question has no interval.
     {"2026-12-21T10:00:00Z a 3 1", "2026-12-21T10:00:00Z b 3 1", "2026-12-21T10:00:00Z c 3 1",
      "2026-12-21T10:00:00Z d 3 1", "2026-12-21T10:00:00Z e 3 1", "2026-12-21T10:00:00Z f 1 1",
      "2026-12-21T10:00:00Z 10 3 1"},
     {{0xa}, {0xb, 3}, {0xc, 4}, {0xd, 7.5}, {0xe, 36500}, {0xf, 36500}, {0x10, 8}, {0x11}},
     std::nullopt,
     "7 reviews in 7 ms on 1 days; hours 10:6/1; intervals 0:1 1:2 2:1 3:2 15:1"},
};

INSTANTIATE_TEST_SUITE_P(Statistics, TotalsTest, testing::ValuesIn(totalsCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(IntervalBinTest, PowersOfTwo) {
    const struct {
        int32_t days;
        int32_t bin;
    } cases[] = {{0, 0}, {1, 0},  {2, 1},      {3, 1},      {4, 2},      {7, 2},
                 {8, 3}, {21, 4}, {32767, 14}, {32768, 15}, {36500, 15}, {1 << 20, 15}};
    for (const auto& c : cases) {
        EXPECT_EQ(intervalBinOf(c.days), c.bin) << c.days;
    }
}

// A memorybase on disk: which questions a folder holds, each key once, with the
// cooldown of its first place in the whole memorybase.
class MemorybaseFiguresTest : public testing::Test {
  protected:
    void SetUp() override {
        root = scratch.path();
        base = root / "base";
        write("a.krel", "- A1 >\n\t- answer\n- A2 >\n\t- answer\n");
        write("sub/b.krel", "- B1 >\n\t- answer\n");
        // Its cooldown does not count: A1 stands first in a.krel.
        write("sub/c.krel", "- [30] A1 >\n\t- answer\n");
        write("subway.krel", "- S1 >\n\t- answer\n");
        write("sub/broken.krel", "- no end\n");
        write(".vantle/reviews/0000000000000001.tsv", "# vantle reviews 1\n" + record("A1", 3) +
                                                          record("B1", 3) + record("S1", 1) +
                                                          record("gone", 3));
    }
    void write(const std::string& name, const std::string& text) const {
        scratch.write(std::filesystem::path("base") / name, text);
    }
    static std::string record(const char* question, int grade) {
        Result<ParseInfo> parsed = transpileSilently(fmt::format("- {} >\n\t- answer\n", question));
        const std::string key = keyText(questionKey(*parsed.value.questions.at(0)));
        deleteQuestions(parsed.value);
        return fmt::format("2026-12-21T10:00:00.000Z\t{}\t{}\t1000\telsewhere.krel\n", key, grade);
    }

    ScratchFolder scratch;
    std::filesystem::path root;
    std::filesystem::path base;
};

TEST_F(MemorybaseFiguresTest, QuestionsOfAFolderByKey) {
    ScopedTimeZone zone("UTC");
    const int64_t now = parseSecondsTime("2026-12-21T12:00:00Z").value();
    const std::string same = "; today 4 in 4000 ms; due 0 today, 1 tomorrow; streak 1; ";
    const struct {
        std::string folder;
        std::string expected;
    } cases[] = {
        // The whole memorybase counts the reviews of a question no file holds now.
        {"", "4 reviews" + same + "new 1 young 3 mature 0"},
        {base.native(), "3 reviews; today 3 in 3000 ms; due 0 today, 1 tomorrow; streak 1; new 1 "
                        "young 3 mature 0"},
        {(base / "sub").native(), "2 reviews; today 2 in 2000 ms; due 0 today, 0 tomorrow; "
                                  "streak 1; new 0 young 2 mature 0"},
        {(base / "sub").native() + "/", "2 reviews; today 2 in 2000 ms; due 0 today, 0 tomorrow; "
                                        "streak 1; new 0 young 2 mature 0"},
        {(base / "sub/..").native(), "3 reviews; today 3 in 3000 ms; due 0 today, 1 tomorrow; "
                                     "streak 1; new 1 young 3 mature 0"},
        {root.native(), "0 reviews; today 0 in 0 ms; due 0 today, 0 tomorrow; streak 0; new 0 "
                        "young 0 mature 0"},
    };
    for (const auto& c : cases) {
        const Statistics figures = readStatistics(base.native(), c.folder, now);
        const std::string shown = dump(figures);
        EXPECT_EQ(shown.substr(0, shown.find("; month")), c.expected) << c.folder;
        if (c.folder.ends_with("sub")) {
            // A1 and B1 both come back in two days: A1 with no cooldown.
            EXPECT_EQ(figures.forecast[2], 2) << c.folder;
        }
    }
}

TEST(WeekdayTest, CountsFromMonday) {
    const struct {
        const char* date;
        int32_t weekday;
    } cases[] = {{"1970-01-01", 3}, {"1969-12-29", 0}, {"2026-12-21", 0}, {"2026-12-27", 6}};
    for (const auto& c : cases) {
        int year = 0, month = 0, day = 0;
        std::sscanf(c.date, "%d-%d-%d", &year, &month, &day);
        EXPECT_EQ(weekdayOf(daysFromCivil(year, month, day)), c.weekday) << c.date;
    }
}

} // namespace
