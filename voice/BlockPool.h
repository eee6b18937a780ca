#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

namespace zo {

// A fixed number of equal slots, taken and given back without allocation. The
// slot size is rounded up to a multiple of 4. Take searches circularly from
// where the last search stopped, so slots are handed out in turn.
//
// Threads: Take and Release may be called on different threads (a recorder
// thread fills a player's ring while the player thread gives played blocks
// back); a short lock keeps the free flags consistent.
class BlockPool {
public:
    BlockPool(std::size_t count, std::size_t size);
    BlockPool(const BlockPool&) = delete;
    BlockPool& operator=(const BlockPool&) = delete;

    // A zeroed free slot, now used; null when every slot is in use.
    void* Take();
    // Marks the slot that starts at `slot` free; any other pointer is ignored.
    void Release(const void* slot);

    std::size_t slotSize() const { return slotSize_; }
    std::size_t count() const { return free_.size(); }
    std::size_t freeCount() const;

private:
    const std::size_t slotSize_;
    // Held in 8-byte units so that slots of a size divisible by 8 can hold
    // records with pointers.
    std::unique_ptr<std::uint64_t[]> storage_;
    std::vector<bool> free_;
    std::size_t next_ = 0;
    mutable std::mutex mutex_;
};

}  // namespace zo
