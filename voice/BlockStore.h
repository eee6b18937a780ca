#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

#include "voice/AudioBlock.h"

namespace zo {

// The owner of the blocks a player or recorder hands to its device: each
// block is a record with bytes of its own, made by the store and freed with
// it, lent out by Take and given back by Give. A fixed store makes all its
// blocks up front, rounded up to a multiple of 4 bytes, and never allocates
// again (the ring paths, which run in real time); a growing store makes a
// block whenever none of its free ones is large enough (a linear recording).
// A fixed store lends its free blocks in turn, searching on from the one it
// lent last.
//
// Threads: Take and Give may be called on different threads (a recorder's
// thread fills a player's ring while the player's thread gives played blocks
// back); a short lock keeps the store consistent. A lent block belongs to the
// borrower until given back; every block dies with the store.
class BlockStore {
public:
    // A fixed store of `count` blocks of `bytes` each.
    BlockStore(std::size_t count, std::size_t bytes);
    // A growing store, empty at first.
    BlockStore();
    BlockStore(const BlockStore&) = delete;
    BlockStore& operator=(const BlockStore&) = delete;

    // A free block of at least `bytes` (0: the fixed size), its bytes zeroed
    // and its record reset, with `data` pointing at its bytes and `bytes` set
    // to the size asked for. Null when a fixed store has no free block that
    // large.
    AudioBlock* Take(std::size_t bytes = 0);
    // Gives a lent block back; a block of another store (or none) is ignored,
    // and so is one already given back.
    void Give(const AudioBlock* block);
    // Gives every block back.
    void GiveAll();
    // A growing store frees the blocks that are not lent; a fixed one keeps them.
    void Trim();
    // Whether the block is one of this store's.
    bool Owns(const AudioBlock* block) const;

    std::size_t blockBytes() const { return blockBytes_; }
    std::size_t count() const;
    std::size_t freeCount() const;

private:
    struct Slot {
        AudioBlock block;
        std::vector<char> bytes;
        bool lent = false;
    };
    Slot* SlotOf(const AudioBlock* block) const;  // expects mutex_ held

    const bool growing_;
    const std::size_t blockBytes_;
    std::vector<std::unique_ptr<Slot>> slots_;  // the records never move
    std::size_t next_ = 0;
    mutable std::mutex mutex_;
};

}  // namespace zo
