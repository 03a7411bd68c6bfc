#pragma once

#include <cstdint>
#include <string>

#include "catalogue.h"
#include "figures.h"
#include "fit.h"
#include "parameters.h"
#include "replay.h"

// The memorybase's own memory model, as the statistics window and
// vantle-optimize use it: what is in force, its figures, a fit, a new
// retention, and the records that keep them. Without Qt; nothing here runs on
// the GUI thread but the small look-ups.

// The parameter set in force at `nowMs` (the defaults with r = 0.9 while the
// memorybase has none in force): its scheduler, record and whether it is the
// defaults. `schedule` comes of the replay (History::parameters()) or of the
// parameters files.
inline const ParameterSchedule::Entry& parametersInForce(const ParameterSchedule& schedule,
                                                         int64_t nowMs) {
    return schedule.at(nowMs);
}

// The record that keeps `fit` (which must be Fitted) from `timeMs` on, with
// the desired retention `retention`: its parameters, the scored reviews it
// saw and its figures on them.
ParameterRecord fitRecord(const FitResult& fit, double retention, int64_t timeMs);
// The record that changes the desired retention to `retention` from `timeMs`
// on, keeping the parameters of `inForce`: no reviews, no figures.
ParameterRecord retentionRecord(const ParameterSchedule::Entry& inForce, double retention,
                                int64_t timeMs);

// Appends `record` to this device's parameters file of the memorybase
// (.vantle/parameters/{device}.tsv, made with its first line when missing)
// and makes it durable. The reason it was not kept ("Read-only file system",
// "No space left on device", a link in the way), empty when it was. `device`
// empty: this installation's id.
std::string appendParameterRecord(const std::string& memorybase, const ParameterRecord& record,
                                  const std::string& device = {});

// The reviews a day expected over the next forecastDays (30) days at the
// desired retention `retention`: every question of `catalogue` with a state
// (each key once, at its first place) reviewed on its due day (today when
// overdue) and then again after each interval that retention gives, every
// review graded 3, with the parameters in force now; plus the new questions
// the daily limit lets in while they last (what is left today, then
// newPerDay a day); the whole divided by 30. Deterministic.
double estimatedReviewsPerDay(const Catalogue& catalogue, const History& history, double retention,
                              int64_t nowMs);
