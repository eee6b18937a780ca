/*
 * Gives out and frees the process-wide object IDs. The table keeps one in-use byte per ID, a live
 * count and a resume point, all under one lock. Acquire and AcquireMany scan forward from the
 * resume point and wrap with the mask. ObjectIdBatch takes groups of IDs ahead for the innermost
 * batch open on a thread. ObjectIdReleaseScope keeps freed IDs in a thread-local buffer until the
 * outermost scope, or a full buffer, frees them.
 */
#include "engine/ObjectIdTable.h"

#include <algorithm>

#include "engine/EngineEnd.h"

namespace zo {

namespace {

// The table once it is made, until the engine's end frees it.
ObjectIdTable* theTable = nullptr;

}  // namespace

// The mask wraps correctly only for a power-of-two capacity: with capacity 8, the mask is 7 and ID
// 7 + 1 wraps to 0.
ObjectIdTable::ObjectIdTable(uint32_t capacity)
    : m_inUse(capacity, 0), m_capacity(capacity), m_mask(capacity - 1) {}

std::optional<uint32_t> ObjectIdTable::Acquire() {
    std::lock_guard<std::mutex> hold(m_lock);
    // Checking the live count first guarantees a free slot exists, so the scan below always ends.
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

uint32_t ObjectIdTable::AcquireMany(uint32_t* ids, uint32_t count) {
    std::lock_guard<std::mutex> hold(m_lock);
    uint32_t taken = 0;
    uint32_t id = m_nextId;
    // The live count is checked before each ID, so the scan ends and fewer than `count` IDs come
    // back when the table fills.
    while (taken < count && m_liveCount < m_capacity) {
        while (m_inUse[id] != 0) {
            id = (id + 1) & m_mask;
        }
        m_nextId = id;
        m_inUse[id] = 1;
        ++m_liveCount;
        ids[taken++] = id;
    }
    return taken;
}

void ObjectIdTable::ReleaseMany(const uint32_t* ids, size_t count) {
    if (count == 0) {
        return;
    }
    std::lock_guard<std::mutex> hold(m_lock);
    for (size_t i = 0; i < count; ++i) {
        uint32_t id = ids[i];
        // Out-of-range and already-free IDs are skipped, so the live count cannot drop below the
        // number of IDs actually in use.
        if (id < m_capacity && m_inUse[id] != 0) {
            m_inUse[id] = 0;
            --m_liveCount;
        }
    }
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
        // The deleter also clears theTable, so ObjectIdsInUse reports false afterwards.
        FreeAtEngineEnd([] {
            delete theTable;
            theTable = nullptr;
        });
        return theTable;
    }();
    return *table;
}

bool ObjectIdsInUse() {
    // Reads theTable rather than calling ObjectIds, so asking never creates the table.
    return theTable != nullptr && theTable->LiveCount() != 0;
}

namespace {

thread_local ObjectIdBatch* t_openBatch = nullptr;

// IDs of destroyed objects waiting for the outermost release scope.
struct PendingReleases {
    static constexpr size_t kRoom = 256;
    uint32_t ids[kRoom];
    size_t count = 0;
    int depth = 0;

    void Flush() {
        ObjectIds().ReleaseMany(ids, count);
        count = 0;
    }
};

thread_local PendingReleases t_pendingReleases;

}  // namespace

// Pushes this batch onto the thread's chain of open batches; the destructor pops it.
ObjectIdBatch::ObjectIdBatch(size_t count) : m_wanted(count), m_outer(t_openBatch) {
    t_openBatch = this;
}

ObjectIdBatch::~ObjectIdBatch() {
    t_openBatch = m_outer;
    // Returns the unused tail: with 512 held and 300 taken, IDs 300 to 511 go back.
    ObjectIds().ReleaseMany(m_ids + m_next, m_held - m_next);
}

std::optional<uint32_t> ObjectIdBatch::Take() {
    if (m_next == m_held) {
        if (m_wanted == 0) {
            return std::nullopt;
        }
        // A batch wanting 1000 IDs takes 512, then 488.
        auto group = static_cast<uint32_t>(std::min<size_t>(m_wanted, kGroup));
        m_held = ObjectIds().AcquireMany(m_ids, group);
        m_next = 0;
        // A table that ran short gives no more to this batch.
        m_wanted = m_held < group ? 0 : m_wanted - group;
        if (m_held == 0) {
            return std::nullopt;
        }
    }
    return m_ids[m_next++];
}

std::optional<uint32_t> ObjectIdBatch::TakeFromOpenBatch() {
    return t_openBatch == nullptr ? std::nullopt : t_openBatch->Take();
}

// Only the scope that raises the depth from zero is outermost.
ObjectIdReleaseScope::ObjectIdReleaseScope() : m_outermost(t_pendingReleases.depth++ == 0) {}

ObjectIdReleaseScope::~ObjectIdReleaseScope() {
    PendingReleases& pending = t_pendingReleases;
    --pending.depth;
    if (m_outermost && pending.count != 0) {
        pending.Flush();
    }
}

void ReleaseObjectId(uint32_t id) {
    PendingReleases& pending = t_pendingReleases;
    if (pending.depth == 0) {
        ObjectIds().Release(id);
        return;
    }
    // The buffer holds 256 IDs; flushing at 256 keeps the next write in range.
    pending.ids[pending.count++] = id;
    if (pending.count == PendingReleases::kRoom) {
        pending.Flush();
    }
}

}  // namespace zo
