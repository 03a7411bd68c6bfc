#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

#include "logs.h"

// The history of every question, replayed from the logs.

// The state of one key after the replay.
struct KeyState {
    double stability = 0;      // S, in days
    double difficulty = 0;     // D, 1 ... 10
    double intervalFactor = 1; // m of the parameters and retention in force at the last review
    int64_t lastTimeMs = 0;    // the time of the last review
    int32_t lastDay = 0;       // its day (04:00 local boundary)
    int32_t firstDay = 0;      // the day of the first review of the history
    uint32_t reviews = 0;      // reviews in the history, those a carry brought included
    uint8_t lastGrade = 0;     // 1 ... 4
};

// One review as the replay applied it, in replay order.
struct AppliedReview {
    int64_t timeMs;
    uint64_t key; // the record's key: the history it was applied to, carried or not
    int32_t day;
    int32_t daysSincePrevious; // -1 for the first review of its history
    uint32_t ms;
    uint8_t grade;
};

// A carry that took effect: from `timeMs` on, `key` continues `fromKey`'s history.
struct AppliedCarry {
    int64_t timeMs;
    uint64_t key;
    uint64_t fromKey;
};

// Keys are hashes already.
struct KeyHash {
    size_t operator()(uint64_t key) const noexcept { return size_t(key); }
};

// The state of every key that has one: open addressing with keys and states
// side by side, so that each lookup touches one place. The table is split by
// the keys' hash into parts that threads of the replay fill at once.
class StateMap {
  public:
    using value_type = std::pair<uint64_t, KeyState>;

    StateMap();

    const KeyState* find(uint64_t key) const;
    bool contains(uint64_t key) const { return find(key) != nullptr; }
    size_t size() const;
    bool empty() const { return size() == 0; }

    // The state of `key` and true when it had none: then it is empty and the
    // caller fills it (a state always holds at least one review).
    std::pair<KeyState*, bool> emplace(uint64_t key);
    // Asks the processor for the place of `key` ahead of its use.
    void prefetch(uint64_t key) const;

    // One part: a power of two of cells, at most half of them taken ("slots"
    // would be a macro to Qt code that includes this). The
    // bits of the hash that chose the part are not used again within it.
    class Table {
      public:
        explicit Table(int usedBits = 0) : usedBits(usedBits) {}
        const KeyState* find(uint64_t key) const;
        std::pair<KeyState*, bool> emplace(uint64_t key);
        void prefetch(uint64_t key) const;
        size_t size() const { return count; }
        const std::vector<value_type>& entries() const { return cells; }

      private:
        size_t indexOf(uint64_t key) const { return size_t((mix(key) << usedBits) >> shift); }
        void resize(size_t slotCount);

        std::vector<value_type> cells;
        size_t count = 0;
        int usedBits;
        int shift = 64;
    };

    // Every key with its state, in no particular order.
    class const_iterator {
      public:
        using value_type = StateMap::value_type;
        using difference_type = std::ptrdiff_t;
        const_iterator() = default;
        const value_type& operator*() const { return *at; }
        const value_type* operator->() const { return at; }
        const_iterator& operator++() {
            ++at;
            skipEmpty();
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator before = *this;
            ++*this;
            return before;
        }
        bool operator==(const const_iterator& other) const { return at == other.at; }

      private:
        friend class StateMap;
        const_iterator(const StateMap* map, size_t table);
        void skipEmpty();

        const StateMap* map = nullptr;
        size_t table = 0; // parts in order, then the joined keys
        const value_type* at = nullptr;
        const value_type* end = nullptr;
    };
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, parts.size() + 1}; }

    // How the replay lays the table out: `partCount` (a power of two) parts,
    // and a table of its own for `joined` keys (keys some carry joins).
    void split(size_t partCount);
    size_t partCount() const { return parts.size(); }
    Table& part(size_t k) { return parts[k]; }
    Table& joinedKeys() { return joined; }
    size_t partOf(uint64_t key) const {
        return partBits == 0 ? 0 : size_t(mix(key) >> (64 - partBits));
    }

  private:
    // Fibonacci hashing spreads keys a log may have chosen badly.
    static uint64_t mix(uint64_t key) { return key * 0x9e3779b97f4a7c15u; }
    const Table& tableAt(size_t k) const { return k < parts.size() ? parts[k] : joined; }

    std::vector<Table> parts;
    Table joined;
    int partBits = 0;
};

struct History {
    StateMap states;
    std::vector<AppliedReview> applied; // only when asked for
    std::vector<AppliedCarry> carries;
    // Which parameters were in force when; null: the defaults throughout.
    std::shared_ptr<const ParameterSchedule> schedule;

    // The state of `key`, or null when it has none (a new question).
    const KeyState* find(uint64_t key) const;
    // The parameters in force over time.
    const ParameterSchedule& parameters() const;
};

enum class KeepApplied : bool { No, Yes };

// Applies the records of every log file in time order (equal times: the
// earlier file, then the earlier line), leaving out those later than `nowMs`,
// each with the parameters of `logs.parameters` in force at its time.
History replay(const Logs& logs, int64_t nowMs, KeepApplied keep = KeepApplied::No);

// Applies one record after all that `history` holds (the answer just
// recorded, a carry just written), as the replay would have applied it last,
// with the parameters in force at its time. An undo changes nothing here:
// only a replay leaves out what it takes back.
void applyRecord(History& history, const LogRecord& record, KeepApplied keep = KeepApplied::No);

// Hands every record of the logs not later than `nowMs` to `apply` in the
// replay's order, on the calling thread.
void forEachRecord(const Logs& logs, int64_t nowMs,
                   const std::function<void(const LogRecord&)>& apply);
