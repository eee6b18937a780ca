#include "voice/BlockStore.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace zo {
namespace {

TEST(BlockStore, FixedStoreRoundsLendsInTurnAndNeverGrows) {
    BlockStore store(3, 9601);
    EXPECT_EQ(store.blockBytes(), 9604u);
    AudioBlock* a = store.Take();
    AudioBlock* b = store.Take();
    AudioBlock* c = store.Take();
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(a->bytes, 9604u);
    EXPECT_EQ(store.Take(), nullptr) << "all three are lent";
    EXPECT_EQ(store.count(), 3u);

    a->data[100] = 9;
    a->prepared = 1;
    AudioBlock stranger;
    store.Give(&stranger);  // not one of the store's: ignored
    store.Give(nullptr);
    EXPECT_EQ(store.freeCount(), 0u);

    store.Give(b);
    store.Give(a);
    store.Give(a);  // given back twice: still one free block
    // The search goes on from where it stopped (after c), so a comes before b.
    AudioBlock* first = store.Take(100);
    EXPECT_EQ(first, a);
    EXPECT_EQ(first->data[100], 0) << "a lent block's bytes are zeroed";
    EXPECT_EQ(first->prepared, 0) << "and its record reset";
    EXPECT_EQ(first->bytes, 100u) << "to the size asked for";
    EXPECT_EQ(store.Take(), b);
    EXPECT_EQ(store.Take(9605), nullptr) << "larger than its blocks";
    store.GiveAll();
    EXPECT_EQ(store.freeCount(), 3u);
    store.Trim();
    EXPECT_EQ(store.count(), 3u) << "a fixed store keeps its blocks";
}

TEST(BlockStore, GrowingStoreMakesWhatItLacksAndTrimsWhatIsFree) {
    BlockStore store;
    EXPECT_EQ(store.Take(0), nullptr) << "no size, no block";
    AudioBlock* small = store.Take(10);
    AudioBlock* large = store.Take(1000);
    ASSERT_TRUE(small && large);
    EXPECT_NE(small, large);
    std::fill(large->data, large->data + 1000, 'x');  // every byte asked for is there
    store.Give(small);
    // The free block is too small for 500 bytes: a new one is made.
    AudioBlock* medium = store.Take(500);
    ASSERT_NE(medium, nullptr);
    EXPECT_NE(medium, small);
    EXPECT_EQ(store.count(), 3u);
    EXPECT_EQ(store.Take(5), small) << "a free block large enough is lent again";
    store.Give(small);
    store.Give(large);
    store.Trim();
    EXPECT_EQ(store.count(), 1u) << "only the lent block stays";
    EXPECT_TRUE(store.Owns(medium));
    EXPECT_EQ(medium->bytes, 500u);
}

}  // namespace
}  // namespace zo
