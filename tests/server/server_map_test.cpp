// server_map_test.cpp — the server's block-line walk against worked lines, and its bots'
// walking against walls, steps and the map's edge.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "server_bots.h"
#include "server_map.h"
#include "world/vxl.h"

namespace {

struct LineCase {
    const char* what;
    int32_t start[3], end[3];
    std::vector<std::array<int32_t, 3>> cells;  // empty: only the count is checked
    int count;
};

const LineCase kLines[] = {
    {"x-major with one y step", {0, 0, 0}, {3, 1, 0}, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {2, 1, 0}, {3, 1, 0}}, 5},
    {"a diagonal tie steps y first", {0, 0, 0}, {2, 2, 0}, {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 2, 0}, {2, 2, 0}}, 5},
    {"along z", {5, 5, 10}, {5, 5, 12}, {{5, 5, 10}, {5, 5, 11}, {5, 5, 12}}, 3},
    {"backwards along x", {7, 3, 3}, {5, 3, 3}, {{7, 3, 3}, {6, 3, 3}, {5, 3, 3}}, 3},
    {"one cell", {9, 9, 9}, {9, 9, 9}, {{9, 9, 9}}, 1},
    {"longer than 64 stops at 64", {0, 0, 0}, {200, 0, 0}, {}, 64},
    {"a step off the map ends it", {510, 0, 0}, {511, 0, 63}, {}, -1},
};

TEST(ServerMap, BlockLinesWalkTheCellsOfTheLine) {
    for (const LineCase& c : kLines) {
        int32_t out[SERVER_LINE_MAX][3];
        int n = server_map_block_line(c.start, c.end, out);
        if (c.count >= 0) {
            EXPECT_EQ(n, c.count) << c.what;
        }
        for (size_t i = 0; i < c.cells.size() && int(i) < n; i++)
            for (int k = 0; k < 3; k++)
                EXPECT_EQ(out[i][k], c.cells[i][k]) << c.what << " cell " << i;
        // Every cell is on the map and next to the one before it.
        for (int i = 0; i < n; i++) {
            EXPECT_TRUE(out[i][0] >= 0 && out[i][0] < 512 && out[i][2] >= 0 && out[i][2] < 64) << c.what;
            if (i > 0) {
                EXPECT_EQ(std::abs(out[i][0] - out[i - 1][0]) + std::abs(out[i][1] - out[i - 1][1]) +
                              std::abs(out[i][2] - out[i - 1][2]),
                          1)
                    << c.what << " cell " << i;
            }
        }
    }
}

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
