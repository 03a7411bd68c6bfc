// Every input is read as a log: whatever the bytes, each record holds only
// what a line may say, and a record written again as a line is read back the
// same, no line skipped. Crashes and leaks are the sanitizers' to catch.

#include <cstdint>
#include <string>

#include "dates.h"
#include "key.h"
#include "logFuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Logs logs = logsOf(data, size);
    for (const LogFile& file : logs.files) {
        std::string written;
        for (const LogRecord& r : file.records) {
            if (r.timeMs < firstLogTimeMs || r.timeMs > lastLogTimeMs ||
                !(r.isReview() || r.isCarry() || r.isUndo()) || r.ms > maxAnswerMs ||
                (!r.isReview() && r.ms != 0) ||
                (r.isUndo() &&
                 (r.undoneTimeMs() < firstLogTimeMs || r.undoneTimeMs() > r.timeMs))) {
                fail("a record out of range");
            }
            written += logTimeText(r.timeMs) + '\t' + keyText(r.key) + '\t';
            if (r.isCarry()) {
                written += "carry\t" + keyText(r.fromKey);
            } else if (r.isUndo()) {
                written += "undo\t" + logTimeText(r.undoneTimeMs());
            } else {
                written += std::string(1, char('0' + r.grade)) + '\t' + std::to_string(r.ms);
            }
            written += "\tp.krel\n";
        }
        LogFile again{"again.tsv", {}, 0, {}};
        parseLog(written, again);
        if (again.skippedLines != 0 || again.records.size() != file.records.size()) {
            fail("records written again are not all read back");
        }
        for (size_t k = 0; k < again.records.size(); ++k) {
            const LogRecord& a = file.records[k];
            const LogRecord& b = again.records[k];
            if (a.timeMs != b.timeMs || a.key != b.key || a.fromKey != b.fromKey || a.ms != b.ms ||
                a.grade != b.grade) {
                fail("a record written again reads back otherwise");
            }
        }
    }
    return 0;
}
