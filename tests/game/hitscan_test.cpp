// hitscan_test.cpp — grid walks on small hand-built maps, block hits and body-part hit boxes.
#include <gtest/gtest.h>

#include "game/hitscan.h"
#include "test_world.h"

namespace {

struct TraceCase {
    const char* name;
    int mode;
    float origin[3];
    float dir[3];
    bool found;
    int cell[3];
    int before[3];
};

// Solid client cells (260, 10, 256), (263, 10, 256) and (228, 10, 256); the bottom layer
// (height 0) is solid everywhere.
void build_trace_map() {
    test_world::reset();
    test_world::fill(260, 261, 10, 11, 256, 257);
    test_world::fill(263, 264, 10, 11, 256, 257);
    test_world::fill(228, 229, 10, 11, 256, 257);
}

TEST(TraceVoxels, WalksToTheRightCells) {
    build_trace_map();
    const TraceCase cases[] = {
        {"hit east", TRACE_HIT, {256.5f, 10.5f, 256.5f}, {1, 0, 0}, true, {260, 10, 256}, {259, 10, 256}},
        {"place east", TRACE_PLACE, {256.5f, 10.5f, 256.5f}, {1, 0, 0}, true, {259, 10, 256}, {259, 10, 256}},
        {"hit west reaches the block at 228", TRACE_HIT, {256.5f, 10.5f, 256.5f}, {-1, 0, 0}, true,
         {228, 10, 256}, {229, 10, 256}},
        {"hit down meets the water layer", TRACE_HIT, {256.5f, 10.5f, 250.5f}, {0, -1, 0}, true,
         {256, 0, 250}, {256, 1, 250}},
        {"nothing up", TRACE_HIT, {256.5f, 10.5f, 256.5f}, {0, 1, 0}, false, {}, {}},
        {"place from inside a block skips to the next", TRACE_PLACE, {260.5f, 10.5f, 256.5f}, {1, 0, 0}, true,
         {262, 10, 256}, {262, 10, 256}},
        {"hit from inside a block is that block", TRACE_HIT, {260.5f, 10.5f, 256.5f}, {1, 0, 0}, true,
         {260, 10, 256}, {260, 10, 256}},
        {"diagonal in x and height", TRACE_HIT, {258.5f, 8.8f, 256.5f}, {0.7071f, 0.7071f, 0}, true,
         {260, 10, 256}, {259, 10, 256}},
        {"leaving the map at x 0", TRACE_HIT, {5.5f, 10.5f, 256.5f}, {-1, 0, 0}, false, {}, {}},
        // 128 cells from 356.5 end at 228.5: the block at 228 is the end cell and still met.
        {"end cell is tested", TRACE_HIT, {356.5f, 10.5f, 256.5f}, {-1, 0, 0}, true, {263, 10, 256},
         {264, 10, 256}},
        {"beyond the end nothing", TRACE_HIT, {357.6f, 10.5f, 250.5f}, {-1, 0, 0}, false, {}, {}},
    };
    for (const TraceCase& c : cases) {
        SCOPED_TRACE(c.name);
        TraceResult r{};
        bool found = trace_voxels(c.mode, c.origin, c.dir, &r);
        ASSERT_EQ(found, c.found);
        if (!found)
            continue;
        for (int i = 0; i < 3; i++) {
            EXPECT_EQ(r.cell[i], c.cell[i]) << i;
            EXPECT_EQ(r.before[i], c.before[i]) << i;
        }
    }
}

TEST(TraceVoxels, EndCellLimitsTheReach) {
    build_trace_map();
    test_world::fill(100, 101, 20, 21, 300, 301);
    TraceResult r;
    // From x 228.5 the walk ends in cell 100: the block there is found, one further is not.
    const float dir[3] = {-1, 0, 0};
    const float reach[3] = {228.5f, 20.5f, 300.5f};
    EXPECT_TRUE(trace_voxels(TRACE_HIT, reach, dir, &r));
    EXPECT_EQ(r.cell[0], 100);
    const float too_far[3] = {229.5f, 20.5f, 300.5f};
    EXPECT_FALSE(trace_voxels(TRACE_HIT, too_far, dir, &r));
}

TEST(Hitscan, BlockDistanceAndRange) {
    build_trace_map();
    HitResult hit;
    const float o[3] = {256.5f, 10.5f, 256.5f}, east[3] = {1, 0, 0};
    hitscan(-1, o, east, 128.0f, 0.0f, &hit);
    ASSERT_EQ(hit.type, HIT_BLOCK);
    EXPECT_NEAR(hit.distance, 3.5f, 1e-4f);
    EXPECT_EQ(hit.block[0], 260);
    EXPECT_EQ(hit.before[0], 259);
    // The block's corner lies 3.5 away horizontally: out of a range of 3.
    hitscan(-1, o, east, 3.0f, 0.0f, &hit);
    EXPECT_EQ(hit.type, HIT_NOTHING);
    // A direction twice as long reports the distance in blocks all the same.
    const float long_east[3] = {2, 0, 0};
    hitscan(-1, o, long_east, 128.0f, 0.0f, &hit);
    ASSERT_EQ(hit.type, HIT_BLOCK);
    EXPECT_NEAR(hit.distance, 3.5f, 1e-4f);
}

// A player standing (or crouching) at x 256, eye height 20, facing +x. Rays are horizontal
// at a height relative to the body anchor (eye + 0.85, crouched 0.8), offset sideways in z.
struct BodyCase {
    const char* name;
    bool crouch;
    bool from_front;  // shot from +x toward -x, else from -x toward +x
    float height;     // relative to the anchor
    float side;       // z offset
    int part;         // -1: a miss
};

TEST(PlayerHitTest, BodyPartsStandingAndCrouched) {
    const BodyCase cases[] = {
        {"head", false, false, 0.3f, 0.0f, BODY_HEAD},
        {"torso", false, false, -0.5f, 0.0f, BODY_TORSO},
        {"leg", false, false, -1.5f, 0.2f, BODY_LEGS},
        {"between the legs", false, false, -1.5f, -0.05f, -1},
        {"arm in front of the torso", false, true, -0.5f, 0.45f, BODY_ARMS},
        {"above the head", false, false, 0.7f, 0.0f, -1},
        {"below the feet", false, false, -2.2f, 0.2f, -1},
        {"beside the body", false, false, -0.5f, 0.7f, -1},
        {"crouched head", true, false, 0.3f, 0.0f, BODY_HEAD},
        {"crouched torso", true, false, -0.4f, 0.0f, BODY_TORSO},
        {"crouched leg", true, false, -0.9f, 0.2f, BODY_LEGS},
        {"crouched: a standing leg height misses", true, false, -1.5f, 0.2f, -1},
    };
    for (const BodyCase& c : cases) {
        SCOPED_TRACE(c.name);
        test_world::reset();
        Player& p = test_world::spawn(3, 256.5f, 20.0f, 256.5f);
        if (c.crouch)
            p.input_keys |= INPUT_CROUCH;
        float anchor = p.eye[1] + (c.crouch ? 0.8f : 0.85f);
        float o[3] = {c.from_front ? 261.5f : 251.5f, anchor + c.height, 256.5f + c.side};
        float d[3] = {c.from_front ? -1.0f : 1.0f, 0, 0};
        BodyHits hits;
        bool any = player_hit_test(3, o, d, 0.0f, &hits);
        EXPECT_EQ(any, c.part >= 0);
        EXPECT_EQ(body_hits_nearest(&hits), c.part);
        if (c.part >= 0) {
            EXPECT_GT(hits.distance[c.part], 4.0f);
            EXPECT_LT(hits.distance[c.part], 6.0f);
        }
        // The same through hitscan, where nothing else is in the way.
        HitResult hit;
        hitscan(-1, o, d, 128.0f, 0.0f, &hit);
        if (c.part >= 0) {
            EXPECT_EQ(hit.type, HIT_PLAYER);
            EXPECT_EQ(hit.player_id, 3);
            EXPECT_EQ(hit.part, c.part);
        } else {
            EXPECT_NE(hit.type, HIT_PLAYER);
        }
    }
}

TEST(PlayerHitTest, TheBodyTurnsWithTheOrientation) {
    test_world::reset();
    // Facing +z the arm box that lay at +z for a player facing +x lies at -x.
    test_world::spawn(3, 256.5f, 20.0f, 256.5f, 0.0f, 1.0f);
    float anchor = 20.85f;
    float o[3] = {256.5f - 0.45f, anchor - 0.5f, 261.5f}, d[3] = {0, 0, -1};
    BodyHits hits;
    ASSERT_TRUE(player_hit_test(3, o, d, 0.0f, &hits));
    EXPECT_EQ(body_hits_nearest(&hits), BODY_ARMS);
}

TEST(Hitscan, NearestWinsAndWhoIsNeverHit) {
    test_world::reset();
    test_world::spawn(1, 256.5f, 20.0f, 256.5f);
    test_world::spawn(2, 260.5f, 20.0f, 256.5f);
    Player& spectator = test_world::spawn(5, 254.5f, 20.0f, 256.5f);
    spectator.team = TEAM_SPECTATOR;
    Player& dead = test_world::spawn(6, 253.5f, 20.0f, 256.5f);
    dead.alive = 0;
    const float o[3] = {250.5f, 20.35f, 256.5f}, d[3] = {1, 0, 0};
    HitResult hit;
    hitscan(-1, o, d, 128.0f, 0.0f, &hit);
    ASSERT_EQ(hit.type, HIT_PLAYER);
    EXPECT_EQ(hit.player_id, 1);
    EXPECT_EQ(hit.part, BODY_TORSO);
    // The shooter himself is passed through.
    hitscan(1, o, d, 128.0f, 0.0f, &hit);
    ASSERT_EQ(hit.type, HIT_PLAYER);
    EXPECT_EQ(hit.player_id, 2);
    // A block between the shooter and the players is hit first.
    test_world::fill(255, 256, 20, 22, 256, 257);
    hitscan(-1, o, d, 128.0f, 0.0f, &hit);
    EXPECT_EQ(hit.type, HIT_BLOCK);
    // Out of range horizontally nobody is hit.
    test_world::reset();
    test_world::spawn(1, 256.5f, 20.0f, 256.5f);
    hitscan(-1, o, d, 5.0f, 0.0f, &hit);
    EXPECT_EQ(hit.type, HIT_NOTHING);
}

}  // namespace
