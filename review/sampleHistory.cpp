// Gives a copy of a memorybase a year of made-up practice, so that the
// statistics window has something to show: a student who studies most days,
// runs the due questions or practises a whole file, and remembers as FSRS-6
// expects. scripts/sample-history.sh runs it on a temporary copy of the
// shipped memorybase.
//   vantle-sample-history MEMORYBASE [--now YYYY-MM-DDTHH:MM:SSZ]
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fmt/core.h>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "api.h"
#include "dates.h"
#include "findFiles.h"
#include "fsrs.h"
#include "key.h"
#include "logs.h"
#include "pathText.h"
#include "readFile.h"
#include "statistics.h"

namespace {

namespace fs = std::filesystem;

// The device the sample history claims to come from.
constexpr char sampleDevice[] = "5a3c0f9e1b2d4c68";
constexpr int32_t historyDays = 330;

struct SampleQuestion {
    uint64_t key;
    std::string path; // relative to the memorybase
    double cooldown;
    int32_t writtenOn = 0; // the day its file was written: it is new until then
    bool seen = false;
    fsrs::MemoryState memory{};
    int32_t lastDay = 0;
    uint8_t lastGrade = 0;
};

struct Record {
    int64_t timeMs;
    std::string line;
};

class Student {
  public:
    // The files were written one after the other over the year; the last
    // one is not practised yet, so its questions are new.
    Student(std::vector<SampleQuestion> questions, int64_t nowMs)
        : questions(std::move(questions)), nowMs(nowMs), today(dayOf(nowMs)) {
        std::vector<std::string> paths = filePaths();
        for (SampleQuestion& question : this->questions) {
            const auto index = std::find(paths.begin(), paths.end(), question.path) - paths.begin();
            question.writtenOn = index + 1 == std::ssize(paths)
                                     ? today + 1
                                     : today - historyDays +
                                           int32_t(index) * historyDays / 2 / int32_t(paths.size());
        }
    }

    void studyTheYear() {
        for (int32_t day = today - historyDays; day <= today; ++day) {
            if (!studies(day)) {
                continue;
            }
            // The first session of the day in the morning or the evening.
            int64_t at = startOf(day) + hours(std::uniform_real_distribution(4.0, 15.0)(random));
            const int sessions = 1 + (chance(0.35) ? 1 : 0);
            for (int s = 0; s < sessions; ++s) {
                at = chance(0.5) ? practiseDue(day, at) : practiseFile(day, at);
                at += hours(std::uniform_real_distribution(1.0, 4.0)(random));
            }
        }
    }

    void write(const fs::path& log) const {
        std::vector<const Record*> ordered;
        for (const Record& record : records) {
            ordered.push_back(&record);
        }
        std::stable_sort(ordered.begin(), ordered.end(),
                         [](const Record* a, const Record* b) { return a->timeMs < b->timeMs; });
        std::ofstream out(log, std::ios::binary);
        out << logHeaderLine;
        for (const Record* record : ordered) {
            out << record->line;
        }
    }

    size_t reviews() const { return records.size(); }

  private:
    static int64_t hours(double count) { return static_cast<int64_t>(count * 3600 * 1000); }
    bool chance(double p) { return std::bernoulli_distribution(p)(random); }

    // Most days, every day of the last two weeks, and not during a holiday.
    bool studies(int32_t day) {
        if (day > today - 14) {
            return true;
        }
        if (day > today - 120 && day <= today - 104) {
            return false;
        }
        return chance(weekdayOf(day) >= 5 ? 0.55 : 0.8);
    }

    // The UTC time at which `day` begins: 04:00 local.
    int64_t startOf(int32_t day) const {
        int64_t guess = int64_t(day) * 86400 * 1000;
        while (dayOf(guess) < day) {
            guess += 3600 * 1000;
        }
        while (dayOf(guess - 3600 * 1000) >= day) {
            guess -= 3600 * 1000;
        }
        return guess;
    }

    // The due questions, then up to five new ones.
    int64_t practiseDue(int32_t day, int64_t at) {
        std::vector<SampleQuestion*> run;
        int fresh = 0;
        for (SampleQuestion& question : questions) {
            if (question.seen && question.lastDay + interval(question) <= day) {
                run.push_back(&question);
            } else if (!question.seen && question.writtenOn <= day && fresh < 5) {
                run.push_back(&question);
                ++fresh;
            }
        }
        // Nothing due: a file is practised instead.
        return run.empty() ? practiseFile(day, at) : practise(run, day, at);
    }

    std::vector<std::string> filePaths() const {
        std::vector<std::string> paths;
        for (const SampleQuestion& question : questions) {
            if (paths.empty() || paths.back() != question.path) {
                paths.push_back(question.path);
            }
        }
        return paths;
    }

    // A file written by then, all its questions.
    int64_t practiseFile(int32_t day, int64_t at) {
        std::vector<std::string> paths;
        for (const SampleQuestion& question : questions) {
            if (question.writtenOn <= day && (paths.empty() || paths.back() != question.path)) {
                paths.push_back(question.path);
            }
        }
        if (paths.empty()) {
            return at;
        }
        const std::string& path =
            paths[std::uniform_int_distribution<size_t>(0, paths.size() - 1)(random)];
        std::vector<SampleQuestion*> run;
        for (SampleQuestion& question : questions) {
            if (question.path == path) {
                run.push_back(&question);
            }
        }
        return practise(run, day, at);
    }

    int32_t interval(const SampleQuestion& question) const {
        return fsrs::interval(question.memory.stability, question.lastGrade, question.cooldown);
    }

    int64_t practise(const std::vector<SampleQuestion*>& run, int32_t day, int64_t at) {
        for (SampleQuestion* question : run) {
            const uint8_t grade = gradeOf(*question, day);
            const uint32_t ms = answerTime(grade);
            at += ms + 1500;
            if (at > nowMs) {
                return at;
            }
            answer(*question, grade, day, at, ms);
        }
        return at;
    }

    // Right as often as FSRS says it is remembered; a first sight half the time.
    uint8_t gradeOf(const SampleQuestion& question, int32_t day) {
        const double recall = question.seen
                                  ? scheduler.retrievability(question.memory.stability,
                                                             std::max(0, day - question.lastDay))
                                  : 0.55;
        if (!chance(recall)) {
            return 1;
        }
        return chance(0.85) ? 3 : (chance(0.5) ? 2 : 4);
    }

    uint32_t answerTime(uint8_t grade) {
        const double seconds = std::lognormal_distribution(grade == 1 ? 2.4 : 1.8, 0.5)(random);
        return static_cast<uint32_t>(std::min(seconds, 120.0) * 1000);
    }

    void answer(SampleQuestion& question, uint8_t grade, int32_t day, int64_t at, uint32_t ms) {
        question.memory = question.seen ? scheduler.next(question.memory, grade,
                                                         std::max(0, day - question.lastDay))
                                        : scheduler.first(grade);
        question.seen = true;
        question.lastDay = day;
        question.lastGrade = grade;
        records.push_back(
            {at, fmt::format("{}\t{}\t{}\t{}\t{}\n", logTimeText(at), keyText(question.key), grade,
                             ms, escapePath(question.path, ControlBytes::AsGiven))});
    }

    std::vector<SampleQuestion> questions;
    const int64_t nowMs;
    const int32_t today;
    fsrs::Scheduler scheduler;
    std::mt19937 random{20261221};
    std::vector<Record> records;
};

// The questions of every good file, each key once, in memorybase order.
std::vector<SampleQuestion> readQuestions(const std::string& memorybase) {
    std::vector<SampleQuestion> questions;
    std::map<uint64_t, bool> seen;
    for (const FoundPath& found : findQuestionFiles(memorybase)) {
        Result<std::string> text = readQuestionFile(found.path);
        if (!found.unreadable.empty() || !text.error.empty()) {
            continue;
        }
        Result<ParseInfo> parsed = transpileSilently(std::move(text.value));
        const std::string relative = fs::relative(found.path, memorybase).native();
        for (const Question* question : parsed.value.questions) {
            const uint64_t key = questionKey(*question);
            if (!seen[key]) {
                seen[key] = true;
                questions.push_back({key, relative, question->Cooldown});
            }
        }
        deleteQuestions(parsed.value);
    }
    return questions;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2 && !(argc == 4 && std::string(argv[2]) == "--now")) {
        fmt::print(stderr, "usage: {} MEMORYBASE [--now YYYY-MM-DDTHH:MM:SSZ]\n", argv[0]);
        return 2;
    }
    const std::string memorybase = argv[1];
    int64_t now = nowMs();
    if (argc == 4) {
        std::optional<int64_t> given = parseSecondsTime(argv[3]);
        if (!given) {
            fmt::print(stderr, "{}: not a time: {}\n", argv[0], argv[3]);
            return 2;
        }
        now = *given;
    }
    std::vector<SampleQuestion> questions = readQuestions(memorybase);
    if (questions.empty()) {
        fmt::print(stderr, "{}: no questions in {}\n", argv[0], memorybase);
        return 1;
    }
    const size_t count = questions.size();
    Student student(std::move(questions), now);
    student.studyTheYear();
    const fs::path logs = fs::path(memorybase) / reviewsFolderPath;
    fs::create_directories(logs);
    const fs::path log = logs / (std::string(sampleDevice) + logSuffix);
    student.write(log);
    fmt::print("{}: {} reviews of {} questions\n", log.native(), student.reviews(), count);
    return 0;
}
