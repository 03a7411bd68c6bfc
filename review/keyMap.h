/*
 * Keeps keys, values and used marks in three parallel arrays, probing from a key's hashed cell to
 * the next until the key or an unused cell turns up. The separate marks let 0 be an ordinary key.
 * Nothing is ever removed, so a probe may stop at the first unused cell. An insert can move the
 * arrays, which invalidates pointers from find.
 */
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

// A map from question keys to small values: open addressing, for the many
// lookups of a memorybase's keys that node-based maps make slow.
template <typename Value> class KeyMap {
  public:
    explicit KeyMap(size_t expected = 0) {
        // Room for twice the keys expected, as a power of two for mask: 100 gives 256 cells.
        rebuild(std::bit_ceil(std::max<size_t>(expected * 2, 64)));
    }

    // The value of `key`, or null.
    const Value* find(uint64_t key) const {
        for (size_t i = indexOf(key);; i = (i + 1) & mask) {
            if (!used[i]) {
                return nullptr;
            }
            if (keys[i] == key) {
                return &values[i];
            }
        }
    }
    bool contains(uint64_t key) const { return find(key) != nullptr; }

    // Puts `value` for `key` unless it has one; true when it was put.
    bool insert(uint64_t key, const Value& value) {
        // At most half the cells are filled, so every probe ends: 64 cells hold 32 keys and the
        // next insert doubles them. This runs before the search, so a duplicate can also cause
        // growth.
        if ((count + 1) * 2 > keys.size()) {
            grow();
        }
        for (size_t i = indexOf(key);; i = (i + 1) & mask) {
            if (!used[i]) {
                used[i] = 1;
                keys[i] = key;
                values[i] = value;
                ++count;
                return true;
            }
            if (keys[i] == key) {
                return false;
            }
        }
    }

    size_t size() const { return count; }
    bool empty() const { return count == 0; }

  private:
    size_t indexOf(uint64_t key) const { return size_t((key * 0x9e3779b97f4a7c15u) >> shift); }

    void rebuild(size_t cells) {
        keys.assign(cells, 0);
        values.assign(cells, Value{});
        used.assign(cells, 0);
        mask = cells - 1;
        // Leaves as many top bits of the product as an index needs: 64 cells give a shift of 58
        // and indexes 0 to 63.
        shift = 64 - std::countr_zero(cells);
        count = 0;
    }

    void grow() {
        std::vector<uint64_t> oldKeys = std::move(keys);
        std::vector<Value> oldValues = std::move(values);
        std::vector<uint8_t> oldUsed = std::move(used);
        rebuild(oldKeys.size() * 2);
        for (size_t i = 0; i < oldKeys.size(); ++i) {
            if (oldUsed[i]) {
                // Cells depend on the table size, so each key is placed anew; this also restores
                // count, which rebuild set to 0.
                insert(oldKeys[i], oldValues[i]);
            }
        }
    }

    std::vector<uint64_t> keys;
    std::vector<Value> values;
    std::vector<uint8_t> used;
    size_t mask = 0;
    int shift = 64;
    size_t count = 0;
};

// A set of question keys.
class KeySet {
  public:
    explicit KeySet(size_t expected = 0) : map(expected) {}
    bool insert(uint64_t key) { return map.insert(key, {}); }
    bool contains(uint64_t key) const { return map.contains(key); }
    size_t size() const { return map.size(); }
    bool empty() const { return map.empty(); }

  private:
    struct Nothing {};
    KeyMap<Nothing> map;
};
