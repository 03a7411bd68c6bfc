#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fsrs.h"

// The memorybase's own parameters: every *.tsv of .vantle/parameters/, one
// per device, appended a record per fit or change of retention, read and
// refused like the review logs.

constexpr char parametersFolderName[] = "parameters";
constexpr char parametersFolderPath[] = ".vantle/parameters";
constexpr char parametersHeaderLine[] = "# vantle parameters 1\n";

// One line: from `timeMs` on, `parameters` and `retention` are in force.
// `reviews` is how many scored reviews the fit saw (0 when only the retention
// changed); then it has no figures.
struct ParameterRecord {
    int64_t timeMs = 0;
    double retention = fsrs::desiredRetention;
    fsrs::Parameters parameters;
    uint64_t reviews = 0;
    bool hasFigures = false;
    double logLoss = 0;
    double rmseBins = 0;
    bool operator==(const ParameterRecord&) const = default;
};

struct ParameterFile {
    std::string name;                     // the file name in .vantle/parameters/
    std::string refused;                  // why it was not read; then it has no records
    size_t skippedLines = 0;              // lines not of a record's shape or out of bounds
    std::vector<ParameterRecord> records; // in line order
    bool operator==(const ParameterFile&) const = default;
};

struct ParameterFiles {
    std::string refused;              // why .vantle/parameters could not be read; empty when absent
    std::vector<ParameterFile> files; // in byte order of their names
    bool operator==(const ParameterFiles&) const = default;
};

// Every parameters file of the memorybase, as readLogs reads the logs.
ParameterFiles readParameterFiles(const std::string& memorybase);
// The records of the bytes of one file, appended to `file`, the lines skipped counted.
void parseParameterFile(std::string_view bytes, ParameterFile& file);
// The record as a line of the file, its line feed included. The retention is
// written with two decimals, each parameter as the shortest decimal that
// reads back as the same double, the figures with six decimals.
std::string parameterLine(const ParameterRecord& record);
// The 21 parameters as a record writes them: each the shortest decimal that
// reads back as the same double, separated by `,`.
std::string parametersText(const fsrs::Parameters& parameters);

// A retention a user may choose: 0.70 ... 0.99 in hundredths. Returns the
// hundredths, or -1 for anything else ("0.9", "0.90" and "0.905" give 90, 90, -1).
int retentionHundredths(std::string_view text);

// Which parameter set is in force at any time: the record with the latest
// time not after it, over every file (equal times: the later file name, then
// the later line); before the first, the defaults with r = 0.9.
class ParameterSchedule {
  public:
    // The defaults alone.
    ParameterSchedule();
    explicit ParameterSchedule(const ParameterFiles& files);

    struct Entry {
        int64_t fromMs;            // in force from this time on
        fsrs::Scheduler scheduler; // its parameters and retention
        ParameterRecord record;    // the record (the defaults: r 0.9, no figures)
        bool isDefault;            // no record: the published defaults
    };

    // The entry in force at `timeMs`.
    const Entry& at(int64_t timeMs) const;
    // The index of the entry in force at `timeMs`, for a cursor that moves on.
    size_t indexAt(int64_t timeMs) const;
    const std::vector<Entry>& entries() const { return list; }

    // The latest record not later than `timeMs` that comes of a fit
    // (reviews > 0), or null while only the defaults were ever fitted.
    const ParameterRecord* lastFitAt(int64_t timeMs) const;

  private:
    std::vector<Entry> list; // by time, the defaults first
};
