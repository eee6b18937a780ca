#pragma once

#include <cstddef>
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
    // Up to `count` IDs under one lock, the same ones that as many calls of
    // Acquire would give one after another; fewer when the table runs out.
    // Returns how many were written to `ids`.
    uint32_t AcquireMany(uint32_t* ids, uint32_t count);
    // Freeing an ID that is not in use changes nothing.
    void Release(uint32_t id);
    // Release for each of `count` IDs, under one lock.
    void ReleaseMany(const uint32_t* ids, size_t count);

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

// IDs taken ahead for the objects that one thread is about to make, so that a
// run of many objects (a stream being read) takes the table's lock once
// rather than once per object. While a batch is open on a thread, every
// CObject constructed on that thread takes the next ID of the batch, and the
// table once the batch is used up; IDs the batch still holds when it closes
// are given back. The IDs a batch holds are marked in use in the table, so no
// other thread can be given one of them: what other threads see is only that
// they are taken a little earlier than the objects that bear them.
//
// A batch belongs to the thread that opened it and closes on that thread;
// batches nest (the innermost one is used).
class ObjectIdBatch {
public:
    // For up to `count` objects; the IDs are taken a group at a time, as the
    // objects need them.
    explicit ObjectIdBatch(size_t count);
    ObjectIdBatch(const ObjectIdBatch&) = delete;
    ObjectIdBatch& operator=(const ObjectIdBatch&) = delete;
    ~ObjectIdBatch();

    // The next ID of the innermost batch open on this thread; nothing when no
    // batch is open or it is used up.
    static std::optional<uint32_t> TakeFromOpenBatch();

private:
    static constexpr uint32_t kGroup = 512;
    std::optional<uint32_t> Take();

    size_t m_wanted;
    uint32_t m_ids[kGroup];
    uint32_t m_held = 0;
    uint32_t m_next = 0;
    ObjectIdBatch* m_outer;
};

// Frees IDs of objects destroyed one after another on this thread under one
// lock: while a scope of this kind is open on a thread, ReleaseObjectId keeps
// the IDs it is given and the scope frees them in groups (when its room is
// full and when it closes). An ID kept this way stays in use a little longer
// than its object, which only delays its reuse (freed IDs wait for the
// table's wrap in any case). Scopes nest; the outermost one does the work.
class ObjectIdReleaseScope {
public:
    ObjectIdReleaseScope();
    ObjectIdReleaseScope(const ObjectIdReleaseScope&) = delete;
    ObjectIdReleaseScope& operator=(const ObjectIdReleaseScope&) = delete;
    ~ObjectIdReleaseScope();

private:
    bool m_outermost;
};

// Frees an object's ID: at once, or with the open release scope's next group.
void ReleaseObjectId(uint32_t id);

inline constexpr uint32_t kObjectIdCapacity = 0x800000;

}  // namespace zo
