#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace zo {

// File-backed storage for pictures of storage kind 1. A process has four pools
// sharing one folder (the user's temporary folder + "ZoTmp/", private to the
// user: a folder that is anything else is refused and no file is made). A request of at most
// 64 MiB is placed in a shared segment file of 64 MiB, a larger one in a file
// of its own; files are named "Zo_XXXXXX.tmp" and mapped into the process.
//
// A handle carries the pool number (0 to 3) in its top two bits, the block
// number plus one in bits 16 to 29 and the sub-block number plus one in bits 0
// to 15, so 0 is never a valid handle.
//
// Every file the process uses is held with a shared file lock, which is how
// another process's clean-up tells the files that are still in use from those
// a dead process left behind. Thread-safe.
class PicturePool {
public:
    static constexpr int kPoolCount = 4;
    static constexpr size_t kSegmentBytes = 0x4000000;
    static constexpr size_t kMaxBlocks = 0x3FFF;     // block number + 1 fills 14 bits
    static constexpr size_t kMaxSubBlocks = 0xFFFF;  // sub-block number + 1 fills 16 bits

    // The pools of this process, in the system temporary folder.
    static PicturePool& Process();

    // Pools in a folder of the caller's choice (ends with "/"); it is made
    // private to the user, and refused when it exists as anything else.
    explicit PicturePool(std::string folder);
    // Shuts down (see Shutdown).
    ~PicturePool();
    PicturePool(const PicturePool&) = delete;
    PicturePool& operator=(const PicturePool&) = delete;

    static std::string DefaultFolder();
    const std::string& Folder() const { return folder_; }

    // Takes a zero-filled block of `bytes` from a pool. Returns its handle, or
    // 0 when the pool number or size is invalid, the pool's byte limit would be
    // passed, or the file cannot be made.
    uint32_t Allocate(int pool, size_t bytes);
    // The first byte of a block, null for an unknown handle.
    uint8_t* Address(uint32_t handle) const;
    // The size that was asked for, 0 for an unknown handle.
    size_t Size(uint32_t handle) const;
    // Counts a lock on a block; returns its address (null for an unknown handle).
    uint8_t* Lock(uint32_t handle);
    // Releases one lock on a block; false when none was held.
    bool Unlock(uint32_t handle);
    // Gives a block back (whatever its locks). A file that no longer holds any
    // block is closed and deleted, and the folder is removed when the pool's
    // byte count falls to zero and nothing else is left in it.
    void Release(uint32_t handle);

    // A byte limit for one pool; 0 means none.
    void SetLimit(int pool, size_t bytes);
    size_t BytesInUse(int pool) const;

    // Releases every block, deletes every "*.tmp" in the folder that no process
    // holds open, and removes the folder when it is empty. The pools stay
    // usable afterwards.
    void Shutdown();

    // Deletes every "*.tmp" file in `folder` that no process holds open, then
    // removes the folder if it is empty. Failures are ignored.
    static void CleanFolder(const std::string& folder);

    struct File;  // one mapped file: a segment, or a large block's own file

private:
    struct Pool {
        std::vector<std::unique_ptr<File>> blocks;  // index = block number; null when free
        size_t limit = 0;
        size_t inUse = 0;
    };

    File* FindFile(uint32_t handle, size_t* subBlock) const;
    std::unique_ptr<File> OpenFile(size_t bytes);
    void RemoveFolderIfUnused();

    std::string folder_;
    mutable std::mutex mutex_;
    std::array<Pool, kPoolCount> pools_;
};

}  // namespace zo
