// Every input is replayed as up to four logs: every state is one FSRS may
// reach, and without undo records (which take back a review found by its
// device and time) every review up to now is applied once, and applying the
// records one by one in replay order gives the same states as the replay.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "logFuzzInput.h"
#include "replay.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Logs logs = logsOf(data, size);
    const History history = replay(logs, fuzzNowMs, KeepApplied::Yes);

    // The same records in replay order: time, then file, then line.
    std::vector<std::pair<size_t, const LogRecord*>> order;
    for (size_t f = 0; f < logs.files.size(); ++f) {
        for (const LogRecord& r : logs.files[f].records) {
            if (r.timeMs <= fuzzNowMs) {
                order.push_back({f, &r});
            }
        }
    }
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) {
        return a.second->timeMs != b.second->timeMs ? a.second->timeMs < b.second->timeMs
                                                    : a.first < b.first;
    });
    History stepped;
    size_t reviews = 0;
    bool undone = false;
    for (const auto& [file, r] : order) {
        applyRecord(stepped, *r, KeepApplied::Yes);
        reviews += r->isReview();
        undone = undone || r->isUndo();
    }
    for (const auto& [key, state] : history.states) {
        if (state.reviews == 0 || !std::isfinite(state.stability) || state.stability <= 0 ||
            state.difficulty < 1 || state.difficulty > 10 || state.lastGrade < 1 ||
            state.lastGrade > 4) {
            fail("a state FSRS cannot reach");
        }
    }
    if (undone) {
        return 0;
    }
    if (history.applied.size() != reviews || stepped.applied.size() != reviews ||
        history.states.size() != stepped.states.size() ||
        history.carries.size() != stepped.carries.size()) {
        fail("the replay applied other records than their order gives");
    }
    for (const auto& [key, state] : history.states) {
        const KeyState* other = stepped.find(key);
        if (other == nullptr || other->reviews != state.reviews ||
            other->lastTimeMs != state.lastTimeMs || other->stability != state.stability ||
            other->difficulty != state.difficulty) {
            fail("a state differs from the records applied one by one");
        }
    }
    return 0;
}
