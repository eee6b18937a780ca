#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace zo {

// Hands out object IDs. IDs run 0, 1, 2, ... and an ID that is freed is only
// handed out again after the search has wrapped around the whole table, so a
// stale ID seldom names a new object. The search for a free ID always ends:
// when every ID is in use, Acquire gives nothing.
//
// Not locked: engine objects live on the thread that made them.
class ObjectIdTable {
public:
    // The capacity must be a power of two; IDs wrap with capacity - 1.
    explicit ObjectIdTable(uint32_t capacity);

    std::optional<uint32_t> Acquire();
    // Freeing an ID that is not in use changes nothing.
    void Release(uint32_t id);

    bool InUse(uint32_t id) const { return id < m_inUse.size() && m_inUse[id] != 0; }
    uint32_t LiveCount() const { return m_liveCount; }
    uint32_t NextId() const { return m_nextId; }
    uint32_t Capacity() const { return static_cast<uint32_t>(m_inUse.size()); }

private:
    std::vector<uint8_t> m_inUse;
    uint32_t m_mask;
    uint32_t m_nextId = 0;
    uint32_t m_liveCount = 0;
};

// The process-wide table of 8,388,608 IDs that every CObject draws from.
ObjectIdTable& ObjectIds();

inline constexpr uint32_t kObjectIdCapacity = 0x800000;

}  // namespace zo
