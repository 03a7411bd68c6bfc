/*
 * Turns tab-separated parameter files into a schedule that tells which scheduler is in force at a
 * given time, and writes records back as lines. readParameterFiles hands each file's bytes to
 * parseParameterFile, which keeps the records that parse and counts the other lines as skipped.
 * ParameterSchedule then merges the records of every file by time behind a default entry, so a
 * lookup finds an entry even when no record was read.
 */
#include "parameters.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <fmt/format.h>

#include "dates.h"
#include "logs.h"

namespace {

// Splits off the text up to the next tab (or the end); false when none is left.
bool nextField(std::string_view& rest, std::string_view& field) {
    // A null data pointer means that nothing is left, while an empty field after a trailing tab
    // still has a pointer. So "a\t" gives "a", then "", then false.
    if (rest.data() == nullptr) {
        return false;
    }
    const size_t tab = rest.find('\t');
    if (tab == std::string_view::npos) {
        field = rest;
        rest = {};
    } else {
        field = rest.substr(0, tab);
        rest = rest.substr(tab + 1);
    }
    return true;
}

// A decimal number in plain or exponent notation, nothing around it.
bool parseNumber(std::string_view text, double& value) {
    // from_chars would also take "inf" and "nan"; the first character rules those out, and
    // isfinite catches "-inf".
    if (text.empty() || !(text[0] == '-' || (text[0] >= '0' && text[0] <= '9'))) {
        return false;
    }
    const auto [end, error] =
        std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    return error == std::errc() && end == text.data() + text.size() && std::isfinite(value);
}

bool parseCount(std::string_view text, uint64_t& value) {
    // Eighteen digits always fit in 64 bits, so a longer count is refused before it is converted.
    if (text.empty() || text.size() > 18) {
        return false;
    }
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

bool parseFigure(std::string_view text, double& value) {
    return parseNumber(text, value) && value >= 0;
}

bool parseParameters(std::string_view text, fsrs::Parameters& parameters) {
    for (size_t i = 0; i < fsrs::parameterCount; ++i) {
        const size_t comma = text.find(',');
        const bool last = i + 1 == fsrs::parameterCount;
        // A comma must follow every value but the last, so a list that is too short or too long
        // fails here.
        if (last != (comma == std::string_view::npos)) {
            return false;
        }
        if (!parseNumber(text.substr(0, comma), parameters.w[i])) {
            return false;
        }
        text = last ? std::string_view() : text.substr(comma + 1);
    }
    return fsrs::withinBounds(parameters);
}

// Takes exactly six fields: time, retention, parameters, review count and two figures. On false
// the record may be partly filled, so the caller must drop it.
bool parseRecord(std::string_view line, ParameterRecord& record) {
    std::string_view fields[6];
    std::string_view rest = line;
    for (std::string_view& field : fields) {
        if (!nextField(rest, field)) {
            return false;
        }
    }
    if (rest.data() != nullptr) {
        return false; // more than six fields
    }
    const std::optional<int64_t> time = parseLogTime(fields[0]);
    const int hundredths = retentionHundredths(fields[1]);
    if (!time || hundredths < 0 || !parseParameters(fields[2], record.parameters) ||
        !parseCount(fields[3], record.reviews)) {
        return false;
    }
    record.timeMs = *time;
    record.retention = hundredths / 100.0;
    // Both figures are missing or neither is: a single "-" goes on to parseFigure, which fails on
    // it.
    if (fields[4] == "-" && fields[5] == "-") {
        record.hasFigures = false;
        record.logLoss = record.rmseBins = 0;
        return true;
    }
    record.hasFigures = true;
    return parseFigure(fields[4], record.logLoss) && parseFigure(fields[5], record.rmseBins);
}

} // namespace

// Reads the text digit by digit, so no rounding of doubles is involved: "0.9" gives 90 and "0.85"
// gives 85, while "0.65", "1.00" and "0.905" give -1.
int retentionHundredths(std::string_view text) {
    if (text.size() < 3 || text.size() > 4 || text[0] != '0' || text[1] != '.') {
        return -1;
    }
    int value = 0;
    for (size_t i = 2; i < 4; ++i) {
        const char c = i < text.size() ? text[i] : '0';
        if (c < '0' || c > '9') {
            return -1;
        }
        value = value * 10 + (c - '0');
    }
    return value >= 70 && value <= 99 ? value : -1;
}

// Appends to what the file already holds. Blank lines and those starting with # are passed over
// without counting as skipped.
void parseParameterFile(std::string_view bytes, ParameterFile& file) {
    while (!bytes.empty()) {
        const size_t newline = bytes.find('\n');
        if (newline == std::string_view::npos) {
            // Even a tail that would parse is not taken, since a number cut short can still look
            // whole.
            ++file.skippedLines; // a write cut short
            break;
        }
        std::string_view line = bytes.substr(0, newline);
        bytes.remove_prefix(newline + 1);
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        if (line.empty() || line[0] == '#') {
            continue;
        }
        ParameterRecord record;
        if (parseRecord(line, record)) {
            file.records.push_back(record);
        } else {
            ++file.skippedLines;
        }
    }
}

// The shortest digits that read back as the same double, joined by commas as parseParameters
// expects them.
std::string parametersText(const fsrs::Parameters& parameters) {
    std::string text;
    for (size_t i = 0; i < fsrs::parameterCount; ++i) {
        char digits[64];
        // Shortest digits in plain notation: every reader takes them.
        const auto end =
            std::to_chars(digits, digits + sizeof digits, parameters.w[i], std::chars_format::fixed)
                .ptr;
        if (i > 0) {
            text += ',';
        }
        text.append(digits, end);
    }
    return text;
}

// Writes the six fields in the order parseRecord reads them. The closing newline is needed,
// because parseParameterFile skips a line without one.
std::string parameterLine(const ParameterRecord& record) {
    std::string line = logTimeText(record.timeMs);
    line += fmt::format("\t{:.2f}\t", record.retention);
    line += parametersText(record.parameters);
    line += fmt::format("\t{}\t", record.reviews);
    line += record.hasFigures ? fmt::format("{:.6f}\t{:.6f}", record.logLoss, record.rmseBins)
                              : std::string("-\t-");
    line += '\n';
    return line;
}

ParameterFiles readParameterFiles(const std::string& memorybase) {
    ParameterFiles parameters;
    std::vector<std::string> names;
    parameters.refused =
        readTsvFolder(memorybase, parametersFolderName, parametersFolderPath, names,
                      [&](size_t k, std::string_view bytes, std::string refused) {
                          // The names are filled in by readTsvFolder, so the list is sized at the
                          // first callback; index 0 has to come before the others.
                          if (k == 0) {
                              parameters.files.resize(names.size());
                          }
                          ParameterFile& file = parameters.files[k];
                          file.name = names[k];
                          file.refused = std::move(refused);
                          // A refused file stays in the list with its name and reason, but without
                          // records.
                          if (file.refused.empty()) {
                              parseParameterFile(bytes, file);
                          }
                      });
    return parameters;
}

ParameterSchedule::ParameterSchedule() {
    // Starts before every possible time, so this entry covers whatever precedes the first record.
    list.push_back({INT64_MIN, fsrs::Scheduler(), ParameterRecord(), true});
}

ParameterSchedule::ParameterSchedule(const ParameterFiles& files) : ParameterSchedule() {
    // Files in name order, lines in order; a stable sort by time keeps that
    // order among equal times, and the last of them is the one in force.
    std::vector<const ParameterRecord*> records;
    // The pointers refer into the caller's files and are used only within this constructor; the
    // entries keep copies.
    for (const ParameterFile& file : files.files) {
        for (const ParameterRecord& record : file.records) {
            records.push_back(&record);
        }
    }
    std::stable_sort(
        records.begin(), records.end(),
        [](const ParameterRecord* a, const ParameterRecord* b) { return a->timeMs < b->timeMs; });
    list.reserve(records.size() + 1);
    for (const ParameterRecord* record : records) {
        list.push_back({record->timeMs, fsrs::Scheduler(record->parameters, record->retention),
                        *record, false});
    }
}

// The last entry starting at or before the time. With entries from INT64_MIN, 100, 100 and 200,
// time 99 gives 0 and time 100 gives 2, the later of the equals. The search leaves out the default
// entry, so the result is never below 0.
size_t ParameterSchedule::indexAt(int64_t timeMs) const {
    const auto after = std::upper_bound(list.begin() + 1, list.end(), timeMs,
                                        [](int64_t t, const Entry& e) { return t < e.fromMs; });
    return size_t(after - list.begin()) - 1;
}

const ParameterSchedule::Entry& ParameterSchedule::at(int64_t timeMs) const {
    return list[indexAt(timeMs)];
}

// Walks back from the entry in force to the nearest one with a review count above zero, stopping
// before the default entry. The pointer leads into the schedule's own list, and is null when there
// is no such record.
const ParameterRecord* ParameterSchedule::lastFitAt(int64_t timeMs) const {
    for (size_t k = indexAt(timeMs) + 1; k-- > 1;) {
        if (list[k].record.reviews > 0) {
            return &list[k].record;
        }
    }
    return nullptr;
}
