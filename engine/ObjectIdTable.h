#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

namespace zo {

// Hands out object IDs. IDs run 0, 1, 2, ... and an ID that is freed is only
// handed out again after the search has wrapped around the whole table, so a
// stale ID seldom names a new object. The search for a free ID always ends:
// when every ID is in use, Acquire gives nothing.
//
// Locked: objects are made and destroyed on many threads at once (each scene
// on its own), and all of them draw from the one process-wide table. Every
// call takes the table's lock, so each answer is true at the moment it is
// given.
class ObjectIdTable {
public:
    // The capacity must be a power of two; IDs wrap with capacity - 1.
    explicit ObjectIdTable(uint32_t capacity);
    ObjectIdTable(const ObjectIdTable&) = delete;
    ObjectIdTable& operator=(const ObjectIdTable&) = delete;

    std::optional<uint32_t> Acquire();
    // Freeing an ID that is not in use changes nothing.
    void Release(uint32_t id);

    bool InUse(uint32_t id) const;
    uint32_t LiveCount() const;
    uint32_t NextId() const;
    uint32_t Capacity() const { return m_capacity; }

private:
    mutable std::mutex m_lock;
    std::vector<uint8_t> m_inUse;
    const uint32_t m_capacity;
    const uint32_t m_mask;
    uint32_t m_nextId = 0;
    uint32_t m_liveCount = 0;
};

// The process-wide table of 8,388,608 IDs that every CObject draws from,
// made on first use and freed at the engine's end (EngineEnd.h).
ObjectIdTable& ObjectIds();
// Whether any object holds an ID of that table (false before it is made).
bool ObjectIdsInUse();

inline constexpr uint32_t kObjectIdCapacity = 0x800000;

}  // namespace zo
