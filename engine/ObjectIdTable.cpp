#include "engine/ObjectIdTable.h"

namespace zo {

ObjectIdTable::ObjectIdTable(uint32_t capacity)
    : m_inUse(capacity, 0), m_capacity(capacity), m_mask(capacity - 1) {}

std::optional<uint32_t> ObjectIdTable::Acquire() {
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_liveCount >= m_capacity) {
        return std::nullopt;
    }
    uint32_t id = m_nextId;
    while (m_inUse[id] != 0) {
        id = (id + 1) & m_mask;
    }
    // The search resumes here next time, so freed IDs wait for the wrap.
    m_nextId = id;
    m_inUse[id] = 1;
    ++m_liveCount;
    return id;
}

void ObjectIdTable::Release(uint32_t id) {
    std::lock_guard<std::mutex> hold(m_lock);
    if (id >= m_capacity || m_inUse[id] == 0) {
        return;
    }
    m_inUse[id] = 0;
    --m_liveCount;
}

bool ObjectIdTable::InUse(uint32_t id) const {
    std::lock_guard<std::mutex> hold(m_lock);
    return id < m_capacity && m_inUse[id] != 0;
}

uint32_t ObjectIdTable::LiveCount() const {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_liveCount;
}

uint32_t ObjectIdTable::NextId() const {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_nextId;
}

ObjectIdTable& ObjectIds() {
    // Never destroyed: objects held by other static objects may die after
    // this function's statics would.
    static ObjectIdTable* table = new ObjectIdTable(kObjectIdCapacity);
    return *table;
}

}  // namespace zo
