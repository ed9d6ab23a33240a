// block_damage_test.cpp — the damage table: accumulation, the one destroy request, expiry.
#include <gtest/gtest.h>

#include "game/block_damage.h"
#include "test_world.h"

namespace {

// Runs the damage table against a world holding one solid block at (256, 10, 256). The table is
// the global hashtable block_damage, set up before each test and freed after it, so no entry
// carries over. Times are plain arguments, which lets a test step over seconds without waiting.
class BlockDamageTest : public ::testing::Test {
protected:
    void SetUp() override {
        test_world::reset();
        block_damage_init();
        test_world::fill(256, 257, 10, 11, 256, 257);
    }
    void TearDown() override { hashtable_free(&block_damage); }
};

TEST_F(BlockDamageTest, DamageAddsUpToAHundredAndOneRequestIsDue) {
    BlockDamageEntry* e = block_damage_add(256, 10, 256, 50, 1.0f);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->damage, 50);
    EXPECT_FALSE(block_damage_request_due(e, 1.0f));
    e = block_damage_add(256, 10, 256, 50, 1.2f);
    EXPECT_EQ(e->damage, 100);
    EXPECT_FLOAT_EQ(e->hit_time, 1.2f);
    // A true answer also starts the five-second wait, so the same question at 2.0 gets false.
    EXPECT_TRUE(block_damage_request_due(e, 1.2f));
    // Further hits within 5 s do not ask again; the damage stays capped.
    e = block_damage_add(256, 10, 256, 50, 2.0f);
    EXPECT_EQ(e->damage, 100);
    EXPECT_FALSE(block_damage_request_due(e, 2.0f));
    EXPECT_FALSE(block_damage_request_due(e, 6.2f));
    // The wait runs from the request at 1.2, not from the hit at 2.0: 6.2 is 5 s on and still too
    // early, 6.3 is past it.
    EXPECT_TRUE(block_damage_request_due(e, 6.3f));
    EXPECT_EQ(block_damage.count, 1);
    // Another cell is its own entry.
    EXPECT_EQ(block_damage_add(257, 10, 256, 20, 2.0f)->damage, 20);
    EXPECT_EQ(block_damage.count, 2);
    // Cells outside the map, here x = -1 and y = 64, give null instead of an entry.
    EXPECT_FALSE(block_damage_add(-1, 10, 256, 20, 2.0f));
    EXPECT_FALSE(block_damage_add(0, 64, 0, 20, 2.0f));
}

TEST_F(BlockDamageTest, EntriesExpireAfterTenSecondsOrWhenTheBlockIsGone) {
    block_damage_add(256, 10, 256, 20, 1.0f);
    block_damage_add(256, 0, 100, 20, 5.0f);   // the water layer, solid
    block_damage_add(256, 11, 256, 20, 5.0f);  // air above the block
    block_damage_expire(5.0f);
    EXPECT_TRUE(block_damage_get(256, 10, 256));
    EXPECT_TRUE(block_damage_get(256, 0, 100));
    EXPECT_FALSE(block_damage_get(256, 11, 256));
    // The first entry is now exactly 10 s old and goes; the water one is 6 s old and stays.
    block_damage_expire(11.0f);
    EXPECT_FALSE(block_damage_get(256, 10, 256));
    EXPECT_TRUE(block_damage_get(256, 0, 100));
    block_damage_clear();
    EXPECT_EQ(block_damage.count, 0);
}

}  // namespace
