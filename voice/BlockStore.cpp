/*
 * Lends AudioBlocks from owned slots, each with its own byte vector, and takes them back. A fixed
 * store starts with count zeroed blocks and never grows; a growing store starts empty, adds a slot
 * when no free one is large enough, and Trim drops its free slots. Slots are held by unique_ptr,
 * so lent block pointers stay valid while the vector grows.
 */
#include "voice/BlockStore.h"

#include <algorithm>
#include <cstring>

namespace zo {

BlockStore::BlockStore(std::size_t count, std::size_t bytes)
    : growing_(false), blockBytes_((bytes + 3) / 4 * 4) {
    slots_.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        auto slot = std::make_unique<Slot>();
        slot->bytes.assign(blockBytes_, 0);
        slots_.push_back(std::move(slot));
    }
}

BlockStore::BlockStore() : growing_(true), blockBytes_(0) {}

AudioBlock* BlockStore::Take(std::size_t bytes) {
    // A growing store has blockBytes_ 0, so Take(0) there can only reuse a free slot and never
    // adds one.
    const std::size_t wanted = bytes != 0 ? bytes : blockBytes_;
    std::lock_guard lock(mutex_);
    Slot* found = nullptr;
    const std::size_t count = slots_.size();
    for (std::size_t tried = 0; tried < count && found == nullptr; ++tried) {
        const std::size_t at = (next_ + tried) % count;
        Slot& slot = *slots_[at];
        // A slot larger than needed is accepted: with a 12-byte slot, Take(8) zeroes all 12 bytes,
        // but block.bytes reports 8.
        if (!slot.lent && slot.bytes.size() >= wanted) {
            found = &slot;
            next_ = (at + 1) % count;
        }
    }
    if (found == nullptr) {
        if (!growing_ || wanted == 0) {
            return nullptr;
        }
        // The new slot is appended and next_ is left as it was.
        slots_.push_back(std::make_unique<Slot>());
        found = slots_.back().get();
        found->bytes.resize(wanted);
    }
    std::fill(found->bytes.begin(), found->bytes.end(), 0);
    found->lent = true;
    // The block is reset so that prepared, discard and header from an earlier loan do not carry
    // over.
    found->block = AudioBlock{};
    found->block.data = found->bytes.data();
    found->block.bytes = static_cast<std::uint32_t>(wanted);
    return &found->block;
}

// A linear search; callers hold the mutex.
BlockStore::Slot* BlockStore::SlotOf(const AudioBlock* block) const {
    for (const auto& slot : slots_) {
        if (&slot->block == block) {
            return slot.get();
        }
    }
    return nullptr;
}

void BlockStore::Give(const AudioBlock* block) {
    if (block == nullptr) {
        return;
    }
    std::lock_guard lock(mutex_);
    // A block from another store is ignored, and a block that was already given back stays free.
    if (Slot* slot = SlotOf(block)) {
        slot->lent = false;
    }
}

void BlockStore::GiveAll() {
    std::lock_guard lock(mutex_);
    for (const auto& slot : slots_) {
        slot->lent = false;
    }
}

void BlockStore::Trim() {
    if (!growing_) {
        return;
    }
    std::lock_guard lock(mutex_);
    // Lent slots are kept so that blocks still out stay valid; next_ is reset because the indexes
    // have shifted.
    std::erase_if(slots_, [](const auto& slot) { return !slot->lent; });
    next_ = 0;
}

bool BlockStore::Owns(const AudioBlock* block) const {
    std::lock_guard lock(mutex_);
    return SlotOf(block) != nullptr;
}

std::size_t BlockStore::count() const {
    std::lock_guard lock(mutex_);
    return slots_.size();
}

std::size_t BlockStore::freeCount() const {
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(
        std::count_if(slots_.begin(), slots_.end(), [](const auto& slot) { return !slot->lent; }));
}

}  // namespace zo
