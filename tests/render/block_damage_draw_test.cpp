// block_damage_draw_test.cpp — the overlay over damaged blocks: faces, darkness, what no longer counts.
#include "render/block_damage_draw.h"

#include <gtest/gtest.h>

#include "game/block_damage.h"
#include "game/test_world.h"

namespace {

class BlockDamageOverlay : public ::testing::Test {
protected:
    void SetUp() override {
        test_world::reset();
        block_damage_init();
        test_world::fill(256, 257, 10, 11, 256, 257);
    }
    void TearDown() override { hashtable_free(&block_damage); }
};

TEST_F(BlockDamageOverlay, SixBlackFacesPerLiveEntry) {
    test_world::fill(300, 301, 20, 21, 300, 301);
    block_damage_add(256, 10, 256, 50, 1.0f);
    block_damage_add(300, 20, 300, 100, 9.0f);
    block_damage_add(256, 30, 256, 20, 9.0f);  // air: not drawn
    Tesselator t;
    tesselator_create(&t, VERTEX_INT, 0);
    block_damage_build_overlay(&t, 10.0f);
    EXPECT_EQ(block_damage.count, 3) << "the drawing leaves the table to the expiry";
    ASSERT_EQ(t.quad_count, 12u);
    // Alpha trunc(50 * 1.9125) = 95 and trunc(100 * 1.9125) = 191, colour black.
    int seen95 = 0, seen191 = 0;
    for (uint32_t q = 0; q < t.quad_count; q++) {
        uint32_t c = t.colors[q * 4];
        EXPECT_EQ(c & 0xFFFFFFu, 0u);
        seen95 += (c >> 24) == 95;
        seen191 += (c >> 24) == 191;
    }
    EXPECT_EQ(seen95, 6);
    EXPECT_EQ(seen191, 6);
    // The quads of the cell at (300, 20, 300) lie on its unit cube.
    const int16_t* v = static_cast<const int16_t*>(t.vertices);
    for (uint32_t q = 0; q < t.quad_count; q++) {
        if ((t.colors[q * 4] >> 24) != 191)
            continue;
        for (int k = 0; k < 4; k++) {
            EXPECT_GE(v[q * 12 + k * 3 + 0], 300);
            EXPECT_LE(v[q * 12 + k * 3 + 0], 301);
            EXPECT_GE(v[q * 12 + k * 3 + 1], 20);
            EXPECT_LE(v[q * 12 + k * 3 + 1], 21);
        }
    }
    // Eleven seconds after the last hits nothing is left to draw.
    block_damage_build_overlay(&t, 20.0f);
    EXPECT_EQ(t.quad_count, 0u);
    tesselator_free(&t);
}

}  // namespace
