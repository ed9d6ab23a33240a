// texture_test.cpp — the generated fog ramp.
#include "render/texture.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(Texture, FogRampIsBlackInTheMiddleAndWhiteFromHalfItsWidth) {
    std::vector<uint8_t> pixels(512 * 512 * 4);
    texture_fog_pixels(pixels.data());
    struct Case {
        int column, row;
        uint8_t grey;
    };
    const Case cases[] = {
        {256, 256, 0},    // the centre
        {256, 384, 127},  // d = 128 / 512, v = 127.5
        {320, 256, 63},   // d = 64 / 512, v = 63.75
        {256, 0, 255},    // d = 0.5: v reaches 255, white
        {0, 0, 255},      // corners beyond the radius
        {511, 511, 255},
    };
    for (const Case& c : cases) {
        const uint8_t* p = &pixels[(size_t(c.row) * 512 + size_t(c.column)) * 4];
        EXPECT_EQ(p[0], c.grey) << c.column << "," << c.row;
        EXPECT_EQ(p[1], c.grey);
        EXPECT_EQ(p[2], c.grey);
        EXPECT_EQ(p[3], 255);
    }
}

}  // namespace
