#include "replay.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <map>
#include <memory>
#include <new>
#include <span>
#include <string_view>
#include <thread>
#include <tuple>

#include "dates.h"
#include "fsrs.h"
#include "keyMap.h"
#include "threads.h"

// The table

StateMap::StateMap() {
    split(1);
}

void StateMap::split(size_t partCount) {
    partBits = std::countr_zero(partCount);
    parts.assign(partCount, Table(partBits));
    joined = Table();
}

const KeyState* StateMap::find(uint64_t key) const {
    if (joined.size() != 0) {
        if (const KeyState* state = joined.find(key)) {
            return state;
        }
    }
    return parts[partOf(key)].find(key);
}

size_t StateMap::size() const {
    size_t count = joined.size();
    for (const Table& table : parts) {
        count += table.size();
    }
    return count;
}

std::pair<KeyState*, bool> StateMap::emplace(uint64_t key) {
    if (joined.size() != 0) {
        if (const KeyState* state = joined.find(key)) {
            return {const_cast<KeyState*>(state), false};
        }
    }
    return parts[partOf(key)].emplace(key);
}

void StateMap::prefetch(uint64_t key) const {
    parts[partOf(key)].prefetch(key);
}

const KeyState* StateMap::Table::find(uint64_t key) const {
    if (cells.empty()) {
        return nullptr;
    }
    const size_t mask = cells.size() - 1;
    for (size_t i = indexOf(key);; i = (i + 1) & mask) {
        const value_type& slot = cells[i];
        if (slot.second.reviews == 0) {
            return nullptr;
        }
        if (slot.first == key) {
            return &slot.second;
        }
    }
}

std::pair<KeyState*, bool> StateMap::Table::emplace(uint64_t key) {
    if ((count + 1) * 2 > cells.size()) {
        resize(std::max<size_t>(cells.size() * 2, 1024));
    }
    const size_t mask = cells.size() - 1;
    for (size_t i = indexOf(key);; i = (i + 1) & mask) {
        value_type& slot = cells[i];
        if (slot.second.reviews == 0) {
            slot.first = key;
            ++count;
            return {&slot.second, true};
        }
        if (slot.first == key) {
            return {&slot.second, false};
        }
    }
}

void StateMap::Table::prefetch(uint64_t key) const {
    if (!cells.empty()) {
        // A cell is not a whole cache line: its key and its count of reviews,
        // the two a lookup reads first, may lie on two lines.
        const value_type& cell = cells[indexOf(key)];
        __builtin_prefetch(&cell.first);
        __builtin_prefetch(&cell.second.reviews);
    }
}

void StateMap::Table::resize(size_t size) {
    std::vector<value_type> old = std::move(cells);
    cells.assign(size, {});
    shift = 64 - std::countr_zero(size);
    const size_t mask = size - 1;
    for (const value_type& slot : old) {
        if (slot.second.reviews != 0) {
            size_t i = indexOf(slot.first);
            while (cells[i].second.reviews != 0) {
                i = (i + 1) & mask;
            }
            cells[i] = slot;
        }
    }
}

StateMap::const_iterator::const_iterator(const StateMap* map, size_t table)
    : map(map), table(table) {
    if (table <= map->parts.size()) {
        const auto& entries = map->tableAt(table).entries();
        at = entries.data();
        end = entries.data() + entries.size();
        skipEmpty();
    }
}

void StateMap::const_iterator::skipEmpty() {
    for (;;) {
        while (at != end && at->second.reviews == 0) {
            ++at;
        }
        if (at != end || table >= map->parts.size()) {
            if (at == end) {
                // Past the last table: the end iterator.
                table = map->parts.size() + 1;
                at = end = nullptr;
            }
            return;
        }
        ++table;
        const auto& entries = map->tableAt(table).entries();
        at = entries.data();
        end = entries.data() + entries.size();
    }
}

// The replay

namespace {

// Fewer records than this a thread are merged on the calling thread alone.
constexpr size_t recordsPerMergePiece = 32768;

bool earlier(const LogRecord& a, const LogRecord& b) {
    return a.timeMs < b.timeMs;
}

// The records of one file in time order (equal times in line order), those
// later than `nowMs` left out. A log is appended in time order unless a clock
// was set back, so the copy is rarely needed.
std::span<const LogRecord> inTimeOrder(const LogFile& file, int64_t nowMs,
                                       std::vector<LogRecord>& copy) {
    std::span<const LogRecord> records = file.records;
    if (!std::is_sorted(records.begin(), records.end(), earlier)) {
        copy.assign(records.begin(), records.end());
        std::stable_sort(copy.begin(), copy.end(), earlier);
        records = copy;
    }
    auto end = std::upper_bound(records.begin(), records.end(), nowMs,
                                [](int64_t now, const LogRecord& r) { return now < r.timeMs; });
    return records.first(size_t(end - records.begin()));
}

// Leaves out of `runs` every undo and the review each one takes back: of the
// reviews of its key at its time in the logs of its device, the last in file
// order not taken back already. Only runs that hold an undo are copied.
void takeBackUndone(const Logs& logs, std::vector<std::span<const LogRecord>>& runs,
                    std::vector<std::vector<LogRecord>>& copies) {
    struct Named {
        std::string_view device;
        uint64_t key;
        int64_t timeMs;
        bool operator<(const Named& o) const {
            return std::tie(device, key, timeMs) < std::tie(o.device, o.key, o.timeMs);
        }
    };
    std::map<Named, size_t> pending; // undos not yet matched to a review
    std::vector<bool> touched(runs.size(), false);
    for (size_t k = 0; k < runs.size(); ++k) {
        for (const LogRecord& r : runs[k]) {
            if (r.isUndo()) {
                ++pending[{logDevice(logs.files[k].name), r.key, r.undoneTimeMs()}];
                touched[k] = true;
            }
        }
    }
    if (pending.empty()) {
        return;
    }
    std::vector<std::vector<bool>> dropped(runs.size());
    for (size_t k = runs.size(); k-- > 0;) {
        const std::string_view device = logDevice(logs.files[k].name);
        for (size_t i = runs[k].size(); i-- > 0;) {
            const LogRecord& r = runs[k][i];
            if (!r.isReview()) {
                continue;
            }
            auto found = pending.find({device, r.key, r.timeMs});
            if (found == pending.end() || found->second == 0) {
                continue;
            }
            --found->second;
            dropped[k].resize(runs[k].size(), false);
            dropped[k][i] = true;
            touched[k] = true;
        }
    }
    for (size_t k = 0; k < runs.size(); ++k) {
        if (!touched[k]) {
            continue;
        }
        std::vector<LogRecord> kept;
        kept.reserve(runs[k].size());
        for (size_t i = 0; i < runs[k].size(); ++i) {
            if (!runs[k][i].isUndo() && (dropped[k].empty() || !dropped[k][i])) {
                kept.push_back(runs[k][i]);
            }
        }
        copies[k] = std::move(kept);
        runs[k] = copies[k];
    }
}

// Applies records to a table of states (the whole map, or one part of it).
template <typename Store> class Replayer {
  public:
    Replayer(Store& states, const ParameterSchedule& schedule)
        : states(states), entries(schedule.entries()) {}

    // A review; its applied form goes to `applied` when one is given.
    void review(const LogRecord& r, AppliedReview* applied) {
        // Records come in time order: the set in force moves on, and only
        // a record out of order looks again from the start.
        if (entries[inForce].fromMs > r.timeMs) {
            inForce = 0;
        }
        while (inForce + 1 < entries.size() && entries[inForce + 1].fromMs <= r.timeMs) {
            ++inForce;
        }
        const fsrs::Scheduler& scheduler = entries[inForce].scheduler;
        const int32_t day = days.dayOf(r.timeMs);
        auto [at, isFirst] = states.emplace(r.key);
        KeyState& state = *at;
        int32_t sincePrevious = -1;
        fsrs::MemoryState memory;
        if (isFirst) {
            memory = scheduler.first(r.grade);
            state.firstDay = day;
        } else {
            // A day that comes before the last one (a time zone's odd change)
            // counts as the same day.
            sincePrevious = std::max(day - state.lastDay, 0);
            memory = scheduler.next({state.stability, state.difficulty}, r.grade, sincePrevious);
        }
        state.stability = memory.stability;
        state.difficulty = memory.difficulty;
        state.intervalFactor = scheduler.intervalFactor();
        state.lastTimeMs = r.timeMs;
        state.lastDay = day;
        state.lastGrade = r.grade;
        ++state.reviews;
        if (applied != nullptr) {
            *applied = {r.timeMs, r.key, day, sincePrevious, r.ms, r.grade};
        }
    }

    // The new key takes a copy of the old history only while it has none of
    // its own; true when it did.
    bool carry(const LogRecord& r) {
        if (states.find(r.key) != nullptr) {
            return false;
        }
        const KeyState* from = states.find(r.fromKey);
        if (from == nullptr) {
            return false;
        }
        const KeyState copy = *from;
        *states.emplace(r.key).first = copy;
        return true;
    }

  private:
    Store& states;
    const std::vector<ParameterSchedule::Entry>& entries;
    size_t inForce = 0;
    DayCache days;
};

// Merges `runs` (each in time order) into `out`, in time order, equal times
// in the order of the runs. A loser tree: each record costs one comparison a
// level, on a path from its run's leaf to the root.
void mergeInto(const std::vector<std::span<const LogRecord>>& runs, LogRecord* out) {
    using Order = unsigned __int128;
    // Time, then the run; a spent run sorts after every record.
    const auto orderOf = [](int64_t timeMs, size_t run) {
        return Order(uint64_t(timeMs) ^ (uint64_t(1) << 63)) << 64 | run;
    };
    constexpr Order spent = ~Order(0);
    std::vector<uint32_t> live;
    size_t remaining = 0;
    for (size_t k = 0; k < runs.size(); ++k) {
        if (!runs[k].empty()) {
            live.push_back(uint32_t(k));
            remaining += runs[k].size();
        }
    }
    if (live.size() <= 1) {
        if (!live.empty()) {
            std::copy(runs[live[0]].begin(), runs[live[0]].end(), out);
        }
        return;
    }
    const size_t leaves = std::bit_ceil(live.size());
    std::vector<Order> orders(leaves, spent);
    std::vector<size_t> next(live.size(), 0);
    for (size_t leaf = 0; leaf < live.size(); ++leaf) {
        orders[leaf] = orderOf(runs[live[leaf]].front().timeMs, leaf);
    }
    // losers[n]: the leaf that lost at node n; losers[0]: the winner.
    std::vector<uint32_t> losers(leaves);
    {
        std::vector<uint32_t> winners(2 * leaves);
        for (size_t leaf = 0; leaf < leaves; ++leaf) {
            winners[leaves + leaf] = uint32_t(leaf);
        }
        for (size_t n = leaves; n-- > 1;) {
            const uint32_t a = winners[2 * n];
            const uint32_t b = winners[2 * n + 1];
            const bool aWins = orders[a] < orders[b];
            winners[n] = aWins ? a : b;
            losers[n] = aWins ? b : a;
        }
        losers[0] = winners[1];
    }
    for (; remaining > 0; --remaining) {
        const uint32_t leaf = losers[0];
        const std::span<const LogRecord> run = runs[live[leaf]];
        *out++ = run[next[leaf]];
        const size_t taken = ++next[leaf];
        Order order = spent;
        if (taken < run.size()) {
            order = orderOf(run[taken].timeMs, leaf);
            // The run's turn comes again later: its next records are fetched
            // meanwhile, as the runs take turns too often for the hardware.
            __builtin_prefetch(run.data() + std::min(taken + 2, run.size() - 1));
        }
        orders[leaf] = order;
        uint32_t winner = leaf;
        for (size_t n = (leaves + leaf) / 2; n >= 1; n /= 2) {
            const uint32_t loser = losers[n];
            if (orders[loser] < order) {
                losers[n] = winner;
                winner = loser;
                order = orders[loser];
            }
        }
        losers[0] = winner;
    }
}

// The records of all runs in replay order: stretches to walk one after
// another. Logs that do not overlap in time (each device appends in time
// order) are their own stretches and are not copied.
struct Merged {
    // Left uninitialised: clearing it first would touch every page on one
    // thread before the merge's threads write it.
    std::unique_ptr<LogRecord[], decltype(&std::free)> records{nullptr, &std::free};
    std::vector<std::span<const LogRecord>> stretches;
};

// The runs one after another, when that is their replay order: ordered by
// their first records, each ends before the next begins, or at its time when
// it comes first among the runs. Empty when they overlap.
std::vector<std::span<const LogRecord>>
inSequence(const std::vector<std::span<const LogRecord>>& runs) {
    std::vector<uint32_t> order;
    for (size_t k = 0; k < runs.size(); ++k) {
        if (!runs[k].empty()) {
            order.push_back(uint32_t(k));
        }
    }
    std::sort(order.begin(), order.end(), [&runs](uint32_t a, uint32_t b) {
        return std::pair(runs[a].front().timeMs, a) < std::pair(runs[b].front().timeMs, b);
    });
    std::vector<std::span<const LogRecord>> sequence;
    for (size_t i = 0; i < order.size(); ++i) {
        if (i > 0) {
            const uint32_t before = order[i - 1];
            const int64_t end = runs[before].back().timeMs;
            const int64_t begin = runs[order[i]].front().timeMs;
            if (end > begin || (end == begin && before > order[i])) {
                return {};
            }
        }
        sequence.push_back(runs[order[i]]);
    }
    return sequence;
}

// The runs in replay order, merged once for every thread of the replay to
// walk as it walks a single log. The merge is cut by time into pieces that
// threads merge at once, each into its own stretch of the result: records of
// equal times always fall in one piece.
Merged mergeRuns(const std::vector<std::span<const LogRecord>>& runs, size_t total) {
    Merged merged;
    if (runs.size() == 1) {
        merged.stretches = runs;
        return merged;
    }
    merged.stretches = inSequence(runs);
    if (!merged.stretches.empty() || total == 0) {
        return merged;
    }
    merged.records.reset(static_cast<LogRecord*>(std::malloc(total * sizeof(LogRecord))));
    if (merged.records == nullptr) {
        throw std::bad_alloc();
    }
    merged.stretches = {{merged.records.get(), total}};
    const size_t pieces = std::clamp<size_t>(total / recordsPerMergePiece, 1, coreCount());
    if (pieces == 1) {
        mergeInto(runs, merged.records.get());
        return merged;
    }
    // Where to cut: times taken evenly from every run, so that the pieces
    // hold about as many records each however the runs are spread.
    std::vector<int64_t> sample;
    const size_t stride = std::max<size_t>(1, total / (pieces * 256));
    for (const std::span<const LogRecord>& run : runs) {
        for (size_t k = 0; k < run.size(); k += stride) {
            sample.push_back(run[k].timeMs);
        }
    }
    std::sort(sample.begin(), sample.end());
    // starts[p][k]: the first record of run k in piece p, that is, how many
    // of its records come before the piece.
    std::vector<std::vector<size_t>> starts(pieces + 1, std::vector<size_t>(runs.size(), 0));
    std::vector<size_t> offsets(pieces + 1, 0);
    for (size_t p = 1; p <= pieces; ++p) {
        for (size_t k = 0; k < runs.size(); ++k) {
            if (p == pieces) {
                starts[p][k] = runs[k].size();
                continue;
            }
            const int64_t cut = sample[sample.size() * p / pieces];
            starts[p][k] = size_t(
                std::lower_bound(runs[k].begin(), runs[k].end(), cut,
                                 [](const LogRecord& r, int64_t time) { return r.timeMs < time; }) -
                runs[k].begin());
        }
        for (size_t k = 0; k < runs.size(); ++k) {
            offsets[p] += starts[p][k];
        }
    }
    auto mergePiece = [&](size_t p) {
        std::vector<std::span<const LogRecord>> parts(runs.size());
        for (size_t k = 0; k < runs.size(); ++k) {
            parts[k] = runs[k].subspan(starts[p][k], starts[p + 1][k] - starts[p][k]);
        }
        mergeInto(parts, merged.records.get() + offsets[p]);
    };
    {
        std::vector<std::jthread> pool;
        for (size_t p = 1; p < pieces; ++p) {
            pool.emplace_back(mergePiece, p);
        }
        mergePiece(0);
    }
    return merged;
}

// Hands every record to `apply` in replay order.
template <typename Apply> void inReplayOrder(const Merged& merged, Apply&& apply) {
    for (const std::span<const LogRecord>& stretch : merged.stretches) {
        for (const LogRecord& r : stretch) {
            apply(r);
        }
    }
}

// One thread's share of the replay: every record in replay order is seen,
// those of its own keys applied. A few records are held back, so that their
// places in the table are fetched while the ones before them are applied.
template <typename Store, typename Accept> class Share {
  public:
    Share(Store& states, const ParameterSchedule& schedule, Accept accept, AppliedReview* applied)
        : states(states), accept(accept), applied(applied), replayer(states, schedule) {}

    void see(const LogRecord& r) {
        if (accept(r.key)) {
            states.prefetch(r.key);
            waiting[(first + held) % ahead] = {&r, r.isCarry() ? position : reviews};
            if (++held == ahead) {
                applyOne();
            }
        }
        reviews += !r.isCarry();
        ++position;
    }

    // The applied carries with their places in the replay.
    std::vector<std::pair<size_t, AppliedCarry>> finish() {
        while (held > 0) {
            applyOne();
        }
        return std::move(carries);
    }

  private:
    void applyOne() {
        const auto [r, index] = waiting[first];
        first = (first + 1) % ahead;
        --held;
        if (!r->isCarry()) {
            replayer.review(*r, applied != nullptr ? applied + index : nullptr);
        } else if (replayer.carry(*r)) {
            carries.push_back({index, {r->timeMs, r->key, r->fromKey}});
        }
    }

    static constexpr size_t ahead = 16;
    Store& states;
    Accept accept;
    AppliedReview* const applied;
    Replayer<Store> replayer;
    std::pair<const LogRecord*, size_t> waiting[ahead];
    size_t first = 0;
    size_t held = 0;
    size_t reviews = 0;  // reviews seen: the index of the next among the applied
    size_t position = 0; // records seen
    std::vector<std::pair<size_t, AppliedCarry>> carries;
};

// A part of the table with the prefetch a Share asks for.
struct PartStore {
    StateMap::Table& table;
    const KeyState* find(uint64_t key) const { return table.find(key); }
    std::pair<KeyState*, bool> emplace(uint64_t key) { return table.emplace(key); }
    void prefetch(uint64_t key) const { table.prefetch(key); }
};

// Fewer records than this a thread are replayed on the calling thread alone.
constexpr size_t recordsPerThread = 65536;
constexpr size_t maxParts = 16;

} // namespace

const KeyState* History::find(uint64_t key) const {
    return states.find(key);
}

const ParameterSchedule& History::parameters() const {
    static const ParameterSchedule defaults;
    return schedule != nullptr ? *schedule : defaults;
}

History replay(const Logs& logs, int64_t nowMs, KeepApplied keep) {
    std::vector<std::vector<LogRecord>> copies(logs.files.size());
    std::vector<std::span<const LogRecord>> runs;
    size_t total = 0;
    size_t reviews = 0;
    KeySet joined;
    for (size_t k = 0; k < logs.files.size(); ++k) {
        runs.push_back(inTimeOrder(logs.files[k], nowMs, copies[k]));
    }
    takeBackUndone(logs, runs, copies);
    for (const std::span<const LogRecord>& run : runs) {
        total += run.size();
        for (const LogRecord& r : run) {
            if (r.isCarry()) {
                joined.insert(r.key);
                joined.insert(r.fromKey);
            } else {
                ++reviews;
            }
        }
    }
    const Merged merged = mergeRuns(runs, total);
    History history;
    history.schedule = std::make_shared<const ParameterSchedule>(logs.parameters);
    const ParameterSchedule& schedule = *history.schedule;
    AppliedReview* applied = nullptr;
    if (keep == KeepApplied::Yes) {
        history.applied.resize(reviews);
        applied = history.applied.data();
    }

    // Histories are independent but where a carry joins two: keys no carry
    // names are shared out by their hash, one part of the table a thread;
    // the keys carries name are replayed together by a thread of their own.
    const size_t parts = std::bit_floor(
        std::clamp<size_t>(std::min(total / recordsPerThread, size_t(coreCount())), 1, maxParts));
    history.states.split(parts);
    std::vector<std::vector<std::pair<size_t, AppliedCarry>>> carries(parts + 1);
    auto replayPart = [&](size_t p) {
        PartStore store{history.states.part(p)};
        auto mine = [&](uint64_t key) {
            return history.states.partOf(key) == p && (joined.empty() || !joined.contains(key));
        };
        Share share(store, schedule, mine, applied);
        inReplayOrder(merged, [&share](const LogRecord& r) { share.see(r); });
        carries[p] = share.finish();
    };
    auto replayJoined = [&] {
        PartStore store{history.states.joinedKeys()};
        auto mine = [&](uint64_t key) { return joined.contains(key); };
        Share share(store, schedule, mine, applied);
        inReplayOrder(merged, [&share](const LogRecord& r) { share.see(r); });
        carries[parts] = share.finish();
    };
    {
        std::vector<std::jthread> pool;
        for (size_t p = 1; p < parts; ++p) {
            pool.emplace_back(replayPart, p);
        }
        if (!joined.empty()) {
            pool.emplace_back(replayJoined);
        }
        replayPart(0);
    }

    std::vector<std::pair<size_t, AppliedCarry>> all;
    for (auto& some : carries) {
        all.insert(all.end(), some.begin(), some.end());
    }
    std::sort(all.begin(), all.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [index, carry] : all) {
        history.carries.push_back(carry);
    }
    return history;
}

void applyRecord(History& history, const LogRecord& record, KeepApplied keep) {
    Replayer<StateMap> replayer(history.states, history.parameters());
    if (record.isUndo()) {
        return; // what it takes back is only left out by a replay
    } else if (!record.isCarry()) {
        AppliedReview applied;
        replayer.review(record, &applied);
        if (keep == KeepApplied::Yes) {
            history.applied.push_back(applied);
        }
    } else if (replayer.carry(record)) {
        history.carries.push_back({record.timeMs, record.key, record.fromKey});
    }
}

void forEachRecord(const Logs& logs, int64_t nowMs,
                   const std::function<void(const LogRecord&)>& apply) {
    std::vector<std::vector<LogRecord>> copies(logs.files.size());
    std::vector<std::span<const LogRecord>> runs;
    for (size_t k = 0; k < logs.files.size(); ++k) {
        runs.push_back(inTimeOrder(logs.files[k], nowMs, copies[k]));
    }
    takeBackUndone(logs, runs, copies);
    size_t total = 0;
    for (const std::span<const LogRecord>& run : runs) {
        total += run.size();
    }
    const Merged merged = mergeRuns(runs, total);
    inReplayOrder(merged, apply);
}
