/*
 * Hands out zero-filled blocks of shared memory, backed by temporary files in a private folder and
 * named by 32-bit handles, for up to kPoolCount pools under one mutex. Requests up to
 * kSegmentBytes share segment files, placed first-fit on 64-byte granules; larger ones get a file
 * of their own. A handle packs the pool into its top two bits, the block number plus one into bits
 * 16 to 29 and the sub-block number plus one into the low 16 bits, so a returned handle is never 0
 * and 0 can mean failure. Each file holds a shared flock for as long as it is mapped, which is how
 * CleanFolder tells live files from leftovers. Allocate gives a handle, Address, Lock, Unlock and
 * Size use it, and Release frees it, dropping emptied files.
 */
#include "picture/PicturePool.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/shell/Folders.h"
#include "platform/trace/Trace.h"

namespace zo {
namespace {

constexpr size_t kGranule = 64;  // sub-blocks start on cache-line boundaries

// Example: pool 1, block 0 and sub-block 2 give (1 << 30) | (1 << 16) | 3 = 0x40010003; FindFile
// undoes the same shifts and masks.
constexpr uint32_t MakeHandle(int pool, size_t block, size_t subBlock) {
    return (static_cast<uint32_t>(pool) << 30) | (static_cast<uint32_t>(block + 1) << 16) |
           static_cast<uint32_t>(subBlock + 1);
}

bool EndsWith(const std::string& text, const char* suffix) {
    size_t length = std::strlen(suffix);
    return text.size() >= length && text.compare(text.size() - length, length, suffix) == 0;
}

}  // namespace

// One mapped temporary file whose descriptor, path and mapping are owned here; the destructor
// unmaps, unlinks and closes, so dropping a File also removes it from disk.
struct PicturePool::File {
    struct SubBlock {
        size_t offset = 0;
        size_t reserved = 0;  // rounded up to the granule
        size_t bytes = 0;     // as asked for
        int locks = 0;
        bool used = false;
    };

    int fd = -1;
    std::string path;
    uint8_t* base = nullptr;
    size_t capacity = 0;
    // Numbers of released sub-blocks are reused by Place, so the vector never shrinks.
    std::vector<SubBlock> subBlocks;  // index = sub-block number

    File() = default;
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    ~File() {
        if (base != nullptr) {
            munmap(base, capacity);
        }
        // fd is -1 for a file that OpenFile found already swept, so its path, which may name
        // another file by then, is left alone.
        if (fd >= 0) {
            unlink(path.c_str());
            close(fd);
        }
    }

    bool Empty() const {
        return std::none_of(subBlocks.begin(), subBlocks.end(),
                            [](const SubBlock& sub) { return sub.used; });
    }

    // First fit among the gaps between the sub-blocks in use; returns the new
    // sub-block number, or -1 when nothing fits.
    long Place(size_t bytes) {
        // Space is reserved in whole granules: a 100-byte request reserves 128.
        size_t reserved = (bytes + kGranule - 1) / kGranule * kGranule;
        std::vector<std::pair<size_t, size_t>> taken;
        for (const SubBlock& sub : subBlocks) {
            if (sub.used) {
                taken.emplace_back(sub.offset, sub.reserved);
            }
        }
        std::sort(taken.begin(), taken.end());
        size_t offset = 0;
        // Walks the used ranges in offset order, stepping past each one whose gap before it is too
        // small. Example: used (0,128) and (256,64), reserving 128: the gap before 0 is 0, so
        // offset becomes 128; the gap before 256 is 128, which fits, so the block goes at 128.
        // With no fitting gap, offset ends after the last range.
        for (const auto& [start, length] : taken) {
            if (start - offset >= reserved) {
                break;
            }
            offset = start + length;
        }
        if (offset + reserved > capacity) {
            return -1;
        }
        // The sub-block number is the first unused slot, independent of where its bytes lie.
        size_t number = 0;
        while (number < subBlocks.size() && subBlocks[number].used) {
            ++number;
        }
        if (number == kMaxSubBlocks) {
            return -1;
        }
        if (number == subBlocks.size()) {
            subBlocks.emplace_back();
        }
        subBlocks[number] = SubBlock{offset, reserved, bytes, 0, true};
        std::memset(base + offset, 0, bytes);
        return static_cast<long>(number);
    }
};

PicturePool& PicturePool::Process() {
    // One pool per process, built on first use; its destructor runs Shutdown when the process
    // exits.
    static PicturePool pool(DefaultFolder());
    return pool;
}

std::string PicturePool::DefaultFolder() {
    const std::string temp = UserTempFolder();
    // Without a private temporary folder no pool file is ever made.
    return temp.empty() ? std::string() : temp + "ZoTmp/";
}

PicturePool::PicturePool(std::string folder) : folder_(std::move(folder)) {
    // Paths are made by appending names, so a non-empty folder must end in a slash.
    if (!folder_.empty() && folder_.back() != '/') {
        folder_ += '/';
    }
}

PicturePool::~PicturePool() {
    Shutdown();
}

std::unique_ptr<PicturePool::File> PicturePool::OpenFile(size_t bytes) {
    // Another process may remove the folder (when its own pools empty) or
    // sweep a file between its creation and its lock, so both are retried.
    for (int attempt = 0; attempt < 8; ++attempt) {
        if (folder_.empty() || !MakePrivateFolder(folder_)) {
            Trace("PicturePool: no private folder at " + folder_);
            return nullptr;
        }
        std::string path = folder_ + "Zo_XXXXXX.tmp";
        // The six X's become a unique name while the 4-character ".tmp" suffix is kept; ENOENT
        // here means the folder vanished after MakePrivateFolder, so the loop tries again.
        int fd = mkostemps(path.data(), 4, O_CLOEXEC);
        if (fd < 0) {
            if (errno == ENOENT) {
                continue;
            }
            Trace("PicturePool: cannot create a file in " + folder_ + ": " + std::strerror(errno));
            return nullptr;
        }
        auto file = std::make_unique<File>();
        file->fd = fd;
        file->path = path;
        struct stat info {};
        // The shared lock marks the file as in use for any sweeping process; a link count of 0
        // means a sweeper unlinked it before the lock was taken.
        if (flock(fd, LOCK_SH) != 0 || fstat(fd, &info) != 0 || info.st_nlink == 0) {
            file->fd = -1;  // swept away already: not ours to unlink any more
            close(fd);
            continue;
        }
        // Returning here drops file, whose destructor unlinks and closes the half-made file.
        if (ftruncate(fd, static_cast<off_t>(bytes)) != 0) {
            Trace("PicturePool: cannot size " + path + ": " + std::strerror(errno));
            return nullptr;
        }
        void* base = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (base == MAP_FAILED) {
            Trace("PicturePool: cannot map " + path + ": " + std::strerror(errno));
            return nullptr;
        }
        file->base = static_cast<uint8_t*>(base);
        file->capacity = bytes;
        return file;
    }
    Trace("PicturePool: the folder " + folder_ + " keeps disappearing");
    return nullptr;
}

uint32_t PicturePool::Allocate(int pool, size_t bytes) {
    if (pool < 0 || pool >= kPoolCount || bytes == 0) {
        return 0;
    }
    std::lock_guard lock(mutex_);
    Pool& target = pools_[pool];
    // A limit of 0 means none. The subtraction form cannot overflow: limit 1000, inUse 900 and
    // bytes 200 give 900 > 800, so the request is refused.
    if (target.limit != 0 && (bytes > target.limit || target.inUse > target.limit - bytes)) {
        Trace("PicturePool: pool " + std::to_string(pool) + " is at its byte limit");
        return 0;
    }
    if (bytes <= kSegmentBytes) {
        for (size_t block = 0; block < target.blocks.size(); ++block) {
            File* file = target.blocks[block].get();
            if (file == nullptr || file->capacity != kSegmentBytes) {
                continue;  // a free slot, or a large block's own file
            }
            if (long sub = file->Place(bytes); sub >= 0) {
                target.inUse += bytes;
                return MakeHandle(pool, block, static_cast<size_t>(sub));
            }
        }
    }
    // Nothing fitted, or the request is large: take the first free block slot. A small request
    // gets a new file of exactly kSegmentBytes here, which later small requests can then share.
    size_t block = 0;
    while (block < target.blocks.size() && target.blocks[block] != nullptr) {
        ++block;
    }
    if (block == kMaxBlocks) {
        Trace("PicturePool: pool " + std::to_string(pool) + " has no block number left");
        return 0;
    }
    // A large block's file holds just that block, as its one sub-block.
    size_t reserved = (bytes + kGranule - 1) / kGranule * kGranule;
    std::unique_ptr<File> file = OpenFile(std::max(reserved, kSegmentBytes));
    if (file == nullptr) {
        return 0;
    }
    long sub = file->Place(bytes);
    // On failure the new file goes out of scope and is deleted from disk.
    if (sub < 0) {
        return 0;
    }
    if (block == target.blocks.size()) {
        target.blocks.emplace_back();
    }
    target.blocks[block] = std::move(file);
    target.inUse += bytes;
    return MakeHandle(pool, block, static_cast<size_t>(sub));
}

PicturePool::File* PicturePool::FindFile(uint32_t handle, size_t* subBlock) const {
    int pool = static_cast<int>(handle >> 30);
    // Fourteen bits of block number; a zero in either field marks a handle that names nothing.
    uint32_t blockPlusOne = (handle >> 16) & 0x3FFF;
    uint32_t subPlusOne = handle & 0xFFFF;
    if (blockPlusOne == 0 || subPlusOne == 0) {
        return nullptr;
    }
    const Pool& owner = pools_[pool];
    if (blockPlusOne > owner.blocks.size()) {
        return nullptr;
    }
    File* file = owner.blocks[blockPlusOne - 1].get();
    if (file == nullptr || subPlusOne > file->subBlocks.size() ||
        !file->subBlocks[subPlusOne - 1].used) {
        return nullptr;
    }
    *subBlock = subPlusOne - 1;
    return file;
}

uint8_t* PicturePool::Address(uint32_t handle) const {
    std::lock_guard lock(mutex_);
    size_t sub = 0;
    File* file = FindFile(handle, &sub);
    return file != nullptr ? file->base + file->subBlocks[sub].offset : nullptr;
}

size_t PicturePool::Size(uint32_t handle) const {
    std::lock_guard lock(mutex_);
    size_t sub = 0;
    File* file = FindFile(handle, &sub);
    return file != nullptr ? file->subBlocks[sub].bytes : 0;
}

uint8_t* PicturePool::Lock(uint32_t handle) {
    std::lock_guard lock(mutex_);
    size_t sub = 0;
    File* file = FindFile(handle, &sub);
    if (file == nullptr) {
        return nullptr;
    }
    // Locks only count up and down; Unlock returns false instead of going below zero.
    ++file->subBlocks[sub].locks;
    return file->base + file->subBlocks[sub].offset;
}

bool PicturePool::Unlock(uint32_t handle) {
    std::lock_guard lock(mutex_);
    size_t sub = 0;
    File* file = FindFile(handle, &sub);
    if (file == nullptr || file->subBlocks[sub].locks == 0) {
        return false;
    }
    --file->subBlocks[sub].locks;
    return true;
}

void PicturePool::Release(uint32_t handle) {
    std::lock_guard lock(mutex_);
    size_t sub = 0;
    File* file = FindFile(handle, &sub);
    if (file == nullptr) {
        return;
    }
    Pool& owner = pools_[handle >> 30];
    owner.inUse -= file->subBlocks[sub].bytes;
    file->subBlocks[sub].used = false;
    // An emptied file is unmapped and deleted at once, and its slot is free for the next new
    // block.
    if (file->Empty()) {
        owner.blocks[((handle >> 16) & 0x3FFF) - 1].reset();
    }
    // Checked per pool, so the rmdir fails while another pool still has files in the folder.
    if (owner.inUse == 0) {
        RemoveFolderIfUnused();
    }
}

void PicturePool::SetLimit(int pool, size_t bytes) {
    if (pool >= 0 && pool < kPoolCount) {
        std::lock_guard lock(mutex_);
        pools_[pool].limit = bytes;
    }
}

size_t PicturePool::BytesInUse(int pool) const {
    if (pool < 0 || pool >= kPoolCount) {
        return 0;
    }
    std::lock_guard lock(mutex_);
    return pools_[pool].inUse;
}

void PicturePool::RemoveFolderIfUnused() {
    // Fails harmlessly while any file (ours in another pool, or another
    // process's) is still in the folder.
    rmdir(folder_.c_str());
}

void PicturePool::Shutdown() {
    std::lock_guard lock(mutex_);
    // Clearing the blocks deletes this process's files before the sweep, leaving only other
    // processes' files for CleanFolder to judge.
    for (Pool& pool : pools_) {
        pool.blocks.clear();
        pool.inUse = 0;
    }
    CleanFolder(folder_);
}

void PicturePool::CleanFolder(const std::string& folder) {
    // Only a folder of this user's own is swept: files in anything else, or
    // behind a link, are none of the pools' business.
    if (folder.empty() || !IsPrivateFolder(folder)) {
        return;
    }
    if (DIR* dir = opendir(folder.c_str()); dir != nullptr) {
        while (const dirent* entry = readdir(dir)) {
            std::string name = entry->d_name;
            if (!EndsWith(name, ".tmp")) {
                continue;
            }
            std::string path = folder + (folder.back() == '/' ? "" : "/") + name;
            // O_NOFOLLOW refuses a link in the folder; O_NONBLOCK keeps open from waiting on a
            // special file.
            int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
            if (fd < 0) {
                continue;
            }
            // A process that uses a file holds a shared lock on it for as long
            // as it does; a file nobody locks is left over.
            if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
                unlink(path.c_str());
            }
            close(fd);
        }
        closedir(dir);
    }
    // Succeeds only when the sweep left the folder empty.
    rmdir(folder.c_str());
}

}  // namespace zo
