/*
 * Exercises PicturePool on a folder inside the test's own temporary folder, one pool object per
 * test. Each test checks results through the public calls, the number of ".tmp" files, and whether
 * the folder still exists. Helpers split a handle by the bit layout the pool declares. The
 * shutdown test plants files by hand and holds one under a shared flock, as a live process would.
 */
#include "picture/PicturePool.h"
#include "testsupport/TempFolder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace zo {
namespace {

namespace fs = std::filesystem;

class PicturePoolTest : public ::testing::Test {
protected:
    // The pool makes its folder itself: a name inside the test's own folder.
    const zo::testing::TempFolder temp_{"zo-pool"};
    // Only a name: the pool creates the folder itself, so tests can check that it appears and
    // disappears.
    const fs::path folder_ = temp_.Path() / "pool";

    std::string Folder() const { return folder_.string() + "/"; }
    // Counts only ".tmp" entries, and gives 0 once the folder is gone.
    size_t TmpFiles() const {
        size_t count = 0;
        if (fs::exists(folder_)) {
            for (const auto& entry : fs::directory_iterator(folder_)) {
                count += entry.path().extension() == ".tmp";
            }
        }
        return count;
    }
};

// For example, pool 3, block 1, sub-block 1 is 0xC0010001: the top two bits give 3, bits 16 to 29
// give 1 and the low 16 bits give 1.
uint32_t PoolOf(uint32_t handle) {
    return handle >> 30;
}
uint32_t BlockOf(uint32_t handle) {
    return (handle >> 16) & 0x3FFF;
}
uint32_t SubBlockOf(uint32_t handle) {
    return handle & 0xFFFF;
}

TEST_F(PicturePoolTest, HandlesCarryPoolBlockAndSubBlock) {
    PicturePool pools(Folder());
    uint32_t first = pools.Allocate(3, 1000);
    uint32_t second = pools.Allocate(3, 5000);
    // One byte over the segment size, so this block gets a file of its own: pool 3's segment, this
    // file and pool 1's segment make three files.
    uint32_t large = pools.Allocate(3, PicturePool::kSegmentBytes + 1);
    uint32_t other = pools.Allocate(1, 10);
    ASSERT_NE(first, 0u);
    ASSERT_NE(second, 0u);
    ASSERT_NE(large, 0u);
    ASSERT_NE(other, 0u);

    EXPECT_EQ(PoolOf(first), 3u);
    EXPECT_EQ(BlockOf(first), 1u);
    EXPECT_EQ(SubBlockOf(first), 1u);
    EXPECT_EQ(BlockOf(second), 1u);  // shares the first segment
    EXPECT_EQ(SubBlockOf(second), 2u);
    EXPECT_EQ(BlockOf(large), 2u);  // a file of its own
    EXPECT_EQ(SubBlockOf(large), 1u);
    EXPECT_EQ(PoolOf(other), 1u);
    EXPECT_EQ(BlockOf(other), 1u);
    EXPECT_EQ(TmpFiles(), 3u);
    // Counts the sizes asked for, not the sizes of the files.
    EXPECT_EQ(pools.BytesInUse(3), 1000 + 5000 + PicturePool::kSegmentBytes + 1);

    // Blocks do not overlap, and each is writable to its last byte.
    uint8_t* a = pools.Address(first);
    uint8_t* b = pools.Address(second);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(a + 1000 <= b || b + 5000 <= a);
    a[999] = 1;
    b[4999] = 2;
    // Index kSegmentBytes is the last byte of a block of kSegmentBytes + 1.
    pools.Address(large)[PicturePool::kSegmentBytes] = 3;
    EXPECT_EQ(pools.Size(second), 5000u);

    EXPECT_EQ(pools.Address(0), nullptr);
    // Names sub-block 8 of block 1, which was never allocated.
    EXPECT_EQ(pools.Address(first + 7), nullptr);
    EXPECT_EQ(pools.Allocate(4, 10), 0u);
    EXPECT_EQ(pools.Allocate(0, 0), 0u);
}

TEST_F(PicturePoolTest, ReleasedBlocksComeBackZeroedAndTheFolderGoes) {
    PicturePool pools(Folder());
    uint32_t first = pools.Allocate(0, 256);
    uint32_t second = pools.Allocate(0, 256);
    std::memset(pools.Address(first), 0xCC, 256);
    pools.Release(first);
    EXPECT_EQ(pools.Address(first), nullptr);
    uint32_t again = pools.Allocate(0, 200);
    // The freed sub-block 1 is handed out again, and the 0xCC bytes must not show through.
    EXPECT_EQ(SubBlockOf(again), 1u);  // the freed place is reused
    EXPECT_EQ(std::count(pools.Address(again), pools.Address(again) + 200, 0), 200);

    pools.Release(again);
    pools.Release(second);
    pools.Release(second);  // a second release is ignored
    EXPECT_EQ(pools.BytesInUse(0), 0u);
    // With the byte count at zero and no other file left, the folder itself goes.
    EXPECT_FALSE(fs::exists(folder_));
}

TEST_F(PicturePoolTest, LocksAreCounted) {
    PicturePool pools(Folder());
    uint32_t handle = pools.Allocate(2, 64);
    EXPECT_EQ(pools.Lock(handle), pools.Address(handle));
    EXPECT_TRUE(pools.Unlock(handle));
    EXPECT_FALSE(pools.Unlock(handle));
    EXPECT_EQ(pools.Lock(0), nullptr);
}

TEST_F(PicturePoolTest, ByteLimitRefusesWhatWouldPassIt) {
    PicturePool pools(Folder());
    pools.SetLimit(0, 1000);
    uint32_t fits = pools.Allocate(0, 600);
    EXPECT_NE(fits, 0u);
    // 600 + 401 would reach 1001 and pass the limit; 600 + 400 lands exactly on 1000 and is
    // allowed.
    EXPECT_EQ(pools.Allocate(0, 401), 0u);
    EXPECT_NE(pools.Allocate(0, 400), 0u);
    EXPECT_NE(pools.Allocate(1, 5000), 0u);  // the limit is per pool
    pools.Release(fits);
    EXPECT_NE(pools.Allocate(0, 600), 0u);
}

TEST_F(PicturePoolTest, ShutdownDeletesOnlyFilesNobodyHolds) {
    fs::create_directories(folder_);
    // Owner-only permissions make the folder private, so the pool accepts it.
    fs::permissions(folder_, fs::perms::owner_all, fs::perm_options::replace);
    std::ofstream(folder_ / "Zo_left.tmp") << "left behind by a process that died";
    std::ofstream(folder_ / "notes.txt") << "not ours";
    std::ofstream(folder_ / "Zo_held.tmp") << "in use elsewhere";
    int held = open((folder_ / "Zo_held.tmp").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    // A shared lock from this descriptor marks the file as in use, just as the pool's own files
    // are marked.
    ASSERT_EQ(flock(held, LOCK_SH), 0);

    {
        PicturePool pools(Folder());
        ASSERT_NE(pools.Allocate(0, 100), 0u);
        // Two planted ".tmp" files plus the pool's new segment.
        EXPECT_EQ(TmpFiles(), 3u);
        pools.Shutdown();
        EXPECT_FALSE(fs::exists(folder_ / "Zo_left.tmp"));
        EXPECT_TRUE(fs::exists(folder_ / "Zo_held.tmp"));
        EXPECT_TRUE(fs::exists(folder_ / "notes.txt"));
        EXPECT_EQ(TmpFiles(), 1u);
        EXPECT_EQ(pools.BytesInUse(0), 0u);
        EXPECT_NE(pools.Allocate(0, 100), 0u);  // still usable
    }
    close(held);
    fs::remove(folder_ / "notes.txt");
    // With the lock closed and the foreign file gone, the held file can be deleted, and the now
    // empty folder is removed.
    PicturePool::CleanFolder(Folder());
    EXPECT_FALSE(fs::exists(folder_));
}

TEST_F(PicturePoolTest, ProcessPoolsLiveInTheTemporaryFolder) {
    EXPECT_EQ(PicturePool::Process().Folder(), PicturePool::DefaultFolder());
    EXPECT_TRUE(PicturePool::DefaultFolder().ends_with("/ZoTmp/"));
}

}  // namespace
}  // namespace zo
