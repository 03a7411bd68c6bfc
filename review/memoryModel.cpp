/*
 * Makes the records that keep a memorybase's parameters, appends them to a device's parameters
 * file, and estimates the daily review load. A record from fitRecord() or retentionRecord() is
 * plain data until appendParameterRecord() checks it and writes it. The estimate writes nothing:
 * it steps each known key through simulated reviews, then adds the new questions let in.
 */
#include "memoryModel.h"

#include "dates.h"
#include "due.h"
#include "recorder.h"
#include "statistics.h"

ParameterRecord fitRecord(const FitResult& fit, double retention, int64_t timeMs) {
    ParameterRecord record;
    record.timeMs = timeMs;
    record.retention = retention;
    record.parameters = fit.fitted;
    record.reviews = fit.after.scored;
    record.hasFigures = true;
    record.logLoss = fit.after.logLoss;
    record.rmseBins = fit.after.rmseBins;
    return record;
}

ParameterRecord retentionRecord(const ParameterSchedule::Entry& inForce, double retention,
                                int64_t timeMs) {
    ParameterRecord record;
    record.timeMs = timeMs;
    record.retention = retention;
    record.parameters = inForce.scheduler.parameters();
    return record;
}

std::string appendParameterRecord(const std::string& memorybase, const ParameterRecord& record,
                                  const std::string& device) {
    // Both checks come before the recorder is made, so a refused record opens no file.
    if (!fsrs::withinBounds(record.parameters)) {
        return "the parameters are not within their bounds";
    }
    if (record.timeMs < firstLogTimeMs || record.timeMs > lastLogTimeMs) {
        return "the clock is not between 1970 and 9999";
    }
    Recorder recorder(parameterLogFolder);
    std::string failed =
        device.empty() ? recorder.open(memorybase) : recorder.open(memorybase, device);
    // Each step runs only while `failed` is empty, so the first reason is the one returned, and a
    // line is synced only after it was appended.
    if (failed.empty()) {
        failed = recorder.appendLine(parameterLine(record));
    }
    if (failed.empty()) {
        failed = recorder.sync();
    }
    return failed;
}

double estimatedReviewsPerDay(const Catalogue& catalogue, const History& history, double retention,
                              int64_t nowMs) {
    const int32_t today = dayOf(nowMs);
    const int32_t end = today + forecastDays; // the first day not counted
    const fsrs::Scheduler scheduler(history.parameters().at(nowMs).scheduler.parameters(),
                                    retention);
    const std::vector<Placed> placed = placeKeys(catalogue, history, today);
    // The cooldown of each key's first place, in the order of `placed`.
    std::vector<double> cooldowns;
    cooldowns.reserve(placed.size());
    for (const Placed& entry : placed) {
        cooldowns.push_back(catalogue.files[entry.file].questions[entry.position].cooldown);
    }
    int64_t reviews = 0;
    int64_t fresh = 0;
    for (size_t k = 0; k < placed.size(); ++k) {
        const Placed& entry = placed[k];
        if (entry.isNew()) {
            ++fresh;
            continue;
        }
        fsrs::MemoryState memory{entry.state->stability, entry.state->difficulty};
        int32_t last = entry.state->lastDay;
        // An overdue key starts today. With today 100, due day 95 and last day 90, the first step
        // covers 10 days; an interval of 12 then leads to day 112 and one of 20 to day 132, past
        // the end at 130, so 2 reviews count. The loop ends only if each interval moves `day`
        // forward.
        for (int32_t day = std::max(entry.dueDay, today); day < end;) {
            ++reviews;
            memory = scheduler.next(memory, 3, day - last);
            last = day;
            day += fsrs::interval(memory.stability, scheduler.intervalFactor(), 3, cooldowns[k]);
        }
    }
    // New questions: what today's limit leaves, then a full day's each day.
    const int64_t letIn = std::min<int64_t>(fresh, int64_t(newLeftToday(history, today)) +
                                                       int64_t(newPerDay) * (forecastDays - 1));
    return double(reviews + letIn) / forecastDays;
}
