#include "engine/ObjectIdTable.h"

namespace zo {

ObjectIdTable::ObjectIdTable(uint32_t capacity) : m_inUse(capacity, 0), m_mask(capacity - 1) {}

std::optional<uint32_t> ObjectIdTable::Acquire() {
    if (m_liveCount >= m_inUse.size()) {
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
    if (!InUse(id)) {
        return;
    }
    m_inUse[id] = 0;
    --m_liveCount;
}

ObjectIdTable& ObjectIds() {
    // Never destroyed: objects held by other static objects may die after
    // this function's statics would.
    static ObjectIdTable* table = new ObjectIdTable(kObjectIdCapacity);
    return *table;
}

}  // namespace zo
