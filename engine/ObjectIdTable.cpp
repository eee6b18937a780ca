#include "engine/ObjectIdTable.h"

#include "engine/EngineEnd.h"

namespace zo {

namespace {

// The table once it is made, until the engine's end frees it.
ObjectIdTable* theTable = nullptr;

}  // namespace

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
    // Not a static object itself: objects held by other static objects may
    // die after this function's statics would.
    static ObjectIdTable* const table = [] {
        theTable = new ObjectIdTable(kObjectIdCapacity);
        FreeAtEngineEnd([] {
            delete theTable;
            theTable = nullptr;
        });
        return theTable;
    }();
    return *table;
}

bool ObjectIdsInUse() {
    return theTable != nullptr && theTable->LiveCount() != 0;
}

}  // namespace zo
