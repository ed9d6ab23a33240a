// grenade_test.cpp — grenade frames, the cell test, bounces off walls and floors, the fuse.
#include "game/grenade.h"

#include <gtest/gtest.h>

#include <cmath>

#include "game/particle.h"
#include "test_world.h"

namespace {

constexpr float kTick = 1.0f / 60.0f;

class GrenadeTest : public ::testing::Test {
protected:
    void SetUp() override {
        grenade_init();
        static bool particles_ready = false;
        if (!particles_ready)
            particles_init();
        particles_ready = true;
        test_world::reset();  // no particles left by an earlier test
    }
    void TearDown() override { entitylist_free(&grenades); }

    // Map-frame cells (x, y horizontal, z down), the frame of the cell test.
    static void solid(int x0, int x1, int y0, int y1, int z0, int z1) {
        for (int x = x0; x < x1; x++)
            for (int y = y0; y < y1; y++)
                for (int z = z0; z < z1; z++)
                    vxl_set(&map, x, y, z, 0x808080);
    }
    static Grenade& only() {
        EXPECT_EQ(grenades.count, 1);
        return *static_cast<Grenade*>(entitylist_get(&grenades, 0));
    }
};

TEST_F(GrenadeTest, AddKeepsTheGameFrameAndRefusesBadValues) {
    const float pos[3] = {100.0f, 3.0f, 200.0f};
    const float vel[3] = {1.0f, -3.0f, 2.0f};
    ASSERT_TRUE(grenade_add_at(1, 2.5f, pos, vel, 7.0f));
    Grenade& g = only();
    EXPECT_EQ(g.team, 1);
    EXPECT_FLOAT_EQ(g.fuse, 2.5f);
    EXPECT_FLOAT_EQ(g.created_time, 7.0f);
    for (int i = 0; i < 3; i++) {
        EXPECT_FLOAT_EQ(g.pos[i], pos[i]) << i;
        EXPECT_FLOAT_EQ(g.velocity[i], vel[i]) << i;
    }

    const float nan_pos[3] = {NAN, 0.0f, 0.0f};
    const float huge_vel[3] = {0.0f, INFINITY, 0.0f};
    EXPECT_FALSE(grenade_add_at(0, NAN, pos, vel, 0.0f));
    EXPECT_FALSE(grenade_add_at(0, 1.0f, nan_pos, vel, 0.0f));
    EXPECT_FALSE(grenade_add_at(0, 1.0f, pos, huge_vel, 0.0f));
    EXPECT_EQ(grenades.count, 1);
}

TEST_F(GrenadeTest, AHostileFloodStopsAtTheLimit) {
    const float pos[3] = {100.0f, 3.0f, 200.0f};
    const float vel[3] = {0.0f, 0.0f, 0.0f};
    for (int i = 0; i < GRENADES_MAX + 10; i++)
        grenade_add_at(0, 3000.0f, pos, vel, 0.0f);
    EXPECT_EQ(grenades.count, GRENADES_MAX);
}

TEST_F(GrenadeTest, ClipWrapsOnceTreatsWaterAsTheLayerAboveAndBelowAsSolid) {
    solid(10, 11, 10, 11, 62, 63);
    solid(511, 512, 10, 11, 62, 63);
    struct Case {
        int x, y, z;
        bool want;
    };
    const Case cases[] = {
        {10, 10, 62, true},  {10, 10, 63, true},   // the water layer is tested one above
        {11, 11, 63, false},                       // although the bottom layer itself is solid
        {11, 11, 64, true},  {11, 11, -1, false},  // below the map solid, above it free
        {-1, 10, 62, true},                        // x wraps to 511
        {522, 10, 62, true},                       // 522 wraps to 10
        {10, 522, 62, true},                       // y wraps to 10 as well
    };
    for (const Case& c : cases)
        EXPECT_EQ(grenade_clip(c.x, c.y, c.z), c.want) << c.x << "," << c.y << "," << c.z;
}

struct BounceCase {
    const char* name;
    int wall[6];        // game cells x0, x1, y0, y1, z0, z1 made solid
    float pos[3];       // game frame
    float vel[3];       // game frame
    float want_vel[3];  // game frame after one tick
};

// One tick takes dt from vy (gravity) before moving; a bounce puts the grenade back and keeps
// 36 %.
const BounceCase kBounces[] = {
    {"straight into a wall flips x", {260, 261, 2, 14, 250, 262}, {259.9f, 7.5f, 256.5f}, {0.5f, 0.0f, 0.0f},
     {-0.18f, -kTick * 0.36f, 0.0f}},
    {"diagonal onto a floor flips y", {250, 270, 1, 2, 250, 262}, {259.9f, 1.1f, 256.5f}, {0.5f, -0.5f, 0.0f},
     {0.18f, (0.5f + kTick) * 0.36f, 0.0f}},
    {"diagonal into a wall flips x", {260, 261, 2, 24, 250, 262}, {259.9f, 12.1f, 256.5f}, {0.5f, -0.5f, 0.0f},
     {-0.18f, -(0.5f + kTick) * 0.36f, 0.0f}},
    {"across the east edge into the column at x 0", {0, 1, 2, 14, 250, 262}, {511.9f, 7.5f, 256.5f},
     {0.5f, 0.0f, 0.0f}, {-0.18f, -kTick * 0.36f, 0.0f}},
};

TEST_F(GrenadeTest, BouncesFlipOnlyTheCrossedFaceAndLoseSixtyFourPercent) {
    for (const BounceCase& c : kBounces) {
        SCOPED_TRACE(c.name);
        test_world::reset();
        entitylist_free(&grenades);
        grenade_init();
        test_world::fill(c.wall[0], c.wall[1], c.wall[2], c.wall[3], c.wall[4], c.wall[5]);
        ASSERT_TRUE(grenade_add_at(0, 3.0f, c.pos, c.vel, 0.0f));
        Grenade& g = only();
        EXPECT_FALSE(grenade_step(&g, kTick, kTick));
        // the velocity after the bounce, the position back where it was
        for (int i = 0; i < 3; i++) {
            EXPECT_NEAR(g.velocity[i], c.want_vel[i], 1e-5f) << i;
            EXPECT_NEAR(g.pos[i], c.pos[i], 1e-4f) << i;
        }
    }
}

TEST_F(GrenadeTest, FreeFlightLeavesTheMapWithoutWrappingItsPosition) {
    const float pos[3] = {511.9f, 7.5f, 256.5f};
    const float vel[3] = {0.5f, 0.0f, 0.0f};
    ASSERT_TRUE(grenade_add_at(0, 3.0f, pos, vel, 0.0f));
    Grenade& g = only();
    EXPECT_FALSE(grenade_step(&g, kTick, kTick));
    EXPECT_NEAR(g.pos[0], 511.9f + 0.5f * kTick * 32.0f, 1e-4f);
    EXPECT_NEAR(g.velocity[0], 0.5f, 1e-6f);
    EXPECT_NEAR(g.velocity[1], -kTick, 1e-6f);  // gravity pulls down
}

TEST_F(GrenadeTest, TheFuseEndsItAndTheTickRemovesIt) {
    const float pos[3] = {256.0f, 33.0f, 256.0f};
    const float vel[3] = {0.0f, 0.0f, 0.0f};
    ASSERT_TRUE(grenade_add_at(0, 1.0f, pos, vel, 10.0f));
    grenades_tick_at(10.5f);
    EXPECT_EQ(grenades.count, 1);
    grenades_tick_at(11.0f);  // exactly the fuse: not yet
    EXPECT_EQ(grenades.count, 1);
    float y = only().pos[1];
    grenades_tick_at(11.02f);
    EXPECT_EQ(grenades.count, 0);
    ASSERT_EQ(particles.count, 64);  // grey smoke above the grenade, flying up to 30 fast
    for (int i = 0; i < particles.count; i++) {
        const Particle& p = *static_cast<Particle*>(entitylist_get(&particles, i));
        EXPECT_EQ(p.color, 0x505050u);
        EXPECT_FLOAT_EQ(p.pos[1], y + 1.5f);
        EXPECT_GE(p.size, 0.1f);
        EXPECT_LE(p.size, 0.5f);
        EXPECT_LE(std::fabs(p.velocity[0]), 20.0f + 1e-4f);
        EXPECT_LE(std::fabs(p.velocity[1]), 30.0f + 1e-4f);
    }
}

TEST_F(GrenadeTest, AnExplosionInTheWaterSpraysTheSeaFloorsColour) {
    vxl_set(&map, 300, 310, 63, 0x563412);  // the store's bottom layer under it, red 0x12
    const float pos[3] = {300.5f, 0.5f, 310.5f};
    const float vel[3] = {0.0f, 0.0f, 0.0f};
    ASSERT_TRUE(grenade_add_at(0, 0.0f, pos, vel, 0.0f));
    grenades_tick_at(0.1f);
    ASSERT_EQ(particles.count, 64);
    const Particle& p = *static_cast<Particle*>(entitylist_get(&particles, 0));
    EXPECT_EQ(p.color, 0x563412u);  // red in the low byte
}

}  // namespace
