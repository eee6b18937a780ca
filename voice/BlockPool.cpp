/*
 * Splits one allocation into equal slots tracked by free flags. Take scans circularly from just
 * after the last slot handed out, and Release maps a pointer back to its index by offset
 * arithmetic.
 */
#include "voice/BlockPool.h"

#include <cstdint>
#include <cstring>

namespace zo {

BlockPool::BlockPool(std::size_t count, std::size_t size)
    : slotSize_((size + 3) / 4 * 4),
      storage_(new std::uint64_t[(slotSize_ * count + 7) / 8]),
      free_(count, true) {}

void* BlockPool::Take() {
    std::lock_guard lock(mutex_);
    const std::size_t count = free_.size();
    for (std::size_t tried = 0; tried < count; ++tried) {
        // Example: with count 4 and next_ 3, the slots are tried in the order 3, 0, 1, 2.
        const std::size_t slot = (next_ + tried) % count;
        if (free_[slot]) {
            free_[slot] = false;
            // Moving next_ past the taken slot makes the next search start after it, so slots are
            // handed out in turn.
            next_ = (slot + 1) % count;
            char* start = reinterpret_cast<char*>(storage_.get()) + slot * slotSize_;
            std::memset(start, 0, slotSize_);
            return start;
        }
    }
    return nullptr;
}

void BlockPool::Release(const void* slot) {
    const auto* base = reinterpret_cast<const char*>(storage_.get());
    const auto* p = static_cast<const char*>(slot);
    const auto offset =
        reinterpret_cast<std::uintptr_t>(p) - reinterpret_cast<std::uintptr_t>(base);
    // p < base rejects pointers below the block, the remainder rejects pointers inside a slot, and
    // the last test rejects pointers past the end; the zero test avoids dividing by zero when size
    // 0 gave slotSize_ 0.
    if (p < base || slotSize_ == 0 || offset % slotSize_ != 0 ||
        offset / slotSize_ >= free_.size()) {
        return;
    }
    // The checks read only members that never change, so they run before the lock is taken.
    std::lock_guard lock(mutex_);
    // Releasing a slot that is already free leaves it free.
    free_[offset / slotSize_] = true;
}

std::size_t BlockPool::freeCount() const {
    std::lock_guard lock(mutex_);
    std::size_t n = 0;
    for (const bool f : free_) {
        n += f ? 1 : 0;
    }
    return n;
}

}  // namespace zo
