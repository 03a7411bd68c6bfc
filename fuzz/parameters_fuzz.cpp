// libFuzzer target over the reader of parameters files: any bytes are read
// without fault, every record read lies within the bounds, and the line the
// writer makes of it reads back as the same record.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "fsrs.h"
#include "parameters.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ParameterFile file;
    parseParameterFile(std::string_view(reinterpret_cast<const char*>(data), size), file);
    for (const ParameterRecord& record : file.records) {
        if (!fsrs::withinBounds(record.parameters) || record.retention < fsrs::minRetention ||
            record.retention > fsrs::maxRetention) {
            std::abort();
        }
        ParameterFile again;
        parseParameterFile(parameterLine(record), again);
        if (again.records.size() != 1 || again.skippedLines != 0 ||
            !(again.records[0].parameters == record.parameters) ||
            again.records[0].timeMs != record.timeMs ||
            again.records[0].retention != record.retention ||
            again.records[0].reviews != record.reviews) {
            std::abort();
        }
    }
    return 0;
}
