// server_map_test.cpp — the server's bots walking against walls, steps and the map's edge.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "server_bots.h"
#include "server_map.h"
#include "world/vxl.h"

namespace {

// Flat ground at z = 40 with a ring wall three cells high around x, y 100..120 and a one-cell
// step inside, at x ≥ 110.
struct Arena {
    VxlMap world{};
    Arena() {
        std::vector<uint8_t> v;
        for (int i = 0; i < 512 * 512; i++)
            v.insert(v.end(), {0, 40, 40, 0, 0x30, 0x80, 0x40, 0x7F});
        EXPECT_TRUE(vxl_create(&world, 512, 512, 64, v.data(), v.size()));
        for (int i = 100; i <= 120; i++)
            for (int z : {37, 38, 39}) {
                vxl_set(&world, i, 100, z, 0x808080);
                vxl_set(&world, i, 120, z, 0x808080);
                vxl_set(&world, 100, i, z, 0x808080);
                vxl_set(&world, 120, i, z, 0x808080);
            }
        for (int x = 110; x < 120; x++)
            for (int y = 101; y < 120; y++)
                vxl_set(&world, x, y, 39, 0x808080);
    }
    ~Arena() { vxl_free(&world); }
};

TEST(ServerBots, BotsWalkInsideWallsAndClimbOneCellSteps) {
    Arena arena;
    for (uint32_t seed = 1; seed <= 8; seed++) {
        ServerBot bot;
        server_bot_init(&bot, seed, 0.0);
        float pos[3] = {105.5f, 110.5f, 37.5f}, orientation[3];
        bool stepped_up = false, walked = false;
        double now = 0;
        for (int i = 0; i < 1800; i++, now += 1.0 / 30) {
            float before[3] = {pos[0], pos[1], pos[2]};
            uint8_t keys = server_bot_walk(&arena.world, &bot, pos, orientation, now, 1.0f / 30);
            ASSERT_TRUE(pos[0] > 101 && pos[0] < 120 && pos[1] > 101 && pos[1] < 120)
                << "seed " << seed << " left the arena at step " << i;
            float moved = std::hypot(pos[0] - before[0], pos[1] - before[1]);
            EXPECT_LE(moved, SERVER_BOT_SPEED / 30 + 1e-4f);
            EXPECT_EQ(keys != 0, moved > 0) << "forward while walking";
            EXPECT_NEAR(std::hypot(orientation[0], orientation[1]), 1.0f, 1e-4f);
            // Feet on the ground or on the step, never inside either.
            float feet = pos[2] + 2.5f;
            EXPECT_TRUE(feet == 40.0f || feet == 39.0f) << feet;
            stepped_up |= feet == 39.0f;
            walked |= moved > 0;
        }
        EXPECT_TRUE(walked) << seed;
        EXPECT_TRUE(stepped_up) << "seed " << seed << " never climbed the step";
    }
}

}  // namespace
