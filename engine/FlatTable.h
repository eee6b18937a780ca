#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <random>
#include <type_traits>
#include <vector>

namespace zo {

// A hash table of integer keys, in one block: for the hundred thousand links
// and objects of a large stream it costs no allocation per entry. The zero
// Value marks an empty slot, so a Value must never be stored as zero.
template <class Key, class Value>
class FlatTable {
    static_assert(std::is_integral_v<Key> && std::is_unsigned_v<Key>);

public:
    // Room for `count` entries without growing.
    void Reserve(size_t count) {
        if (count * 2 > m_slots.size()) {
            Rehash(std::bit_ceil(count * 2));
        }
    }
    // Adds the entry; false, changing nothing, when the key is already there.
    bool Insert(Key key, Value value) {
        if ((m_used + 1) * 2 > m_slots.size()) {
            Rehash(m_slots.empty() ? 16 : m_slots.size() * 2);
        }
        Slot& slot = m_slots[IndexOf(key)];
        if (slot.value != Value{}) {
            return false;
        }
        slot = Slot{key, value};
        ++m_used;
        return true;
    }
    // The value stored under the key, or the zero Value.
    Value Get(Key key) const { return m_slots.empty() ? Value{} : m_slots[IndexOf(key)].value; }
    // Changes the value of a key that is there.
    void Set(Key key, Value value) { m_slots[IndexOf(key)].value = value; }

private:
    struct Slot {
        Key key{};
        Value value{};
    };
    // Keys that differ only in their lowest bits keep their order in a run of
    // kRun neighbouring slots: the keys of a stream mostly come one after
    // another, and so a run of them is looked up in one cache line instead of
    // one line each. Which run a key falls in comes from its other bits,
    // multiplied by an odd number of the process's own, which a stream cannot
    // know, keeping the top bits. That spreads any set of keys evenly over
    // the runs; a crafted set can fill no more than whole runs, wherever they
    // happen to fall, and so can never make every lookup a long search.
    static constexpr int kRunBits = 3;
    static size_t Hash(Key key, int bits) {
        static const uint64_t multiplier =
            ((uint64_t{std::random_device{}()} << 32) | std::random_device{}()) | 1;
        auto value = static_cast<uint64_t>(key);
        if (bits <= kRunBits) {
            return static_cast<size_t>((value * multiplier) >> (64 - bits));
        }
        uint64_t run = ((value >> kRunBits) * multiplier) >> (64 - (bits - kRunBits));
        return static_cast<size_t>((run << kRunBits) | (value & ((1u << kRunBits) - 1)));
    }
    // The slot that holds the key, or the empty slot where it would go.
    size_t IndexOf(Key key) const {
        size_t mask = m_slots.size() - 1;
        size_t index = Hash(key, std::countr_zero(m_slots.size()));
        while (m_slots[index].value != Value{} && m_slots[index].key != key) {
            index = (index + 1) & mask;
        }
        return index;
    }
    void Rehash(size_t size) {
        std::vector<Slot> old(size);
        old.swap(m_slots);
        for (const Slot& slot : old) {
            if (slot.value != Value{}) {
                m_slots[IndexOf(slot.key)] = slot;
            }
        }
    }

    std::vector<Slot> m_slots;
    size_t m_used = 0;
};

}  // namespace zo
