// gamemode_test.cpp — the grid names territories are announced by, from game-frame positions.
#include "game/gamemode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

TEST(Gamemode, GridNamesTakeTheLetterFromXAndTheDigitFromZ) {
    struct Case {
        float pos[3];  // game frame: x east, y up, z south
        const char* want;
    };
    const Case cases[] = {
        {{100.0f, 23.0f, 300.0f}, "B5"},
        {{300.0f, 60.0f, 100.0f}, "E2"},   // the height plays no part
        {{0.0f, 0.0f, 511.9f}, "A8"},
        {{63.99f, 40.0f, 64.0f}, "A2"},    // 64 blocks to a square
        {{NAN, 10.0f, 1e9f}, "A9"},        // outside any square still names one
        {{-1e9f, 10.0f, -5.0f}, "A1"},
    };
    for (const Case& c : cases) {
        char name[3];
        territory_grid_name(c.pos, name);
        EXPECT_EQ(std::string(name), c.want) << c.pos[0] << "," << c.pos[2];
    }
}

}  // namespace
