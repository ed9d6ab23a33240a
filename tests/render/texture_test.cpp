// texture_test.cpp — generated textures, size fitting and resampling, and PNG decoding without GL.
#include "render/texture.h"

#include <gtest/gtest.h>
#include <lodepng.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/log.h"
#include "common/log_capture.h"

namespace {

// A texture record owning a malloc'd copy of the given pixels.
Texture make_texture(uint32_t width, uint32_t height, const std::vector<uint8_t>& rgba) {
    // The buffer comes from malloc because the tests hand t.pixels to std::free once the code
    // under test is done with the record. Value-initialising leaves the GL name at 0.
    Texture t{};
    t.width = width;
    t.height = height;
    t.pixels = static_cast<uint8_t*>(std::malloc(rgba.size()));
    std::memcpy(t.pixels, rgba.data(), rgba.size());
    return t;
}

// Grey grows with the distance from pixel (256, 256) and stops at white. With d as distance / 512,
// the expected values follow v = 510 * d, cut to a whole number.
TEST(Texture, FogRampIsBlackInTheMiddleAndWhiteFromHalfItsWidth) {
    std::vector<uint8_t> pixels(512 * 512 * 4);
    texture_fog_pixels(pixels.data());
    struct Case {
        int column, row;
        uint8_t grey;
    };
    // The corner (0, 0) has d = 0.707 and v about 361, so it also proves the clamp: a plain cast
    // to a byte would wrap instead of staying at 255.
    const Case cases[] = {
        {256, 256, 0},    // the centre
        {256, 384, 127},  // d = 128 / 512, v = 127.5
        {320, 256, 63},   // d = 64 / 512, v = 63.75
        {256, 0, 255},    // d = 0.5: v reaches 255, white
        {0, 0, 255},      // corners beyond the radius
        {511, 511, 255},
    };
    for (const Case& c : cases) {
        // Four bytes per pixel, row by row: column 256, row 384 starts at byte (384 * 512 + 256) *
        // 4 = 787456.
        const uint8_t* p = &pixels[(size_t(c.row) * 512 + size_t(c.column)) * 4];
        EXPECT_EQ(p[0], c.grey) << c.column << "," << c.row;
        EXPECT_EQ(p[1], c.grey);
        EXPECT_EQ(p[2], c.grey);
        EXPECT_EQ(p[3], 255);
    }
}

TEST(Texture, PaletteColoursAndTheirSwatches) {
    struct Case {
        int j, i;
        uint8_t r, g, b;
    };
    // Row 0 is the grey ramp, 15 + 32 * j: 15, 111 and 239 for columns 0, 3 and 7. In the coloured
    // rows the full channel climbs by 64 a column to 223 at j 3. From j 4 it is 255 and the zero
    // channel climbs instead, 31 at j 4 and 223 at j 7.
    const Case cases[] = {
        {0, 1, 31, 0, 0},       {3, 0, 111, 111, 111}, {4, 1, 255, 31, 31},   {7, 6, 223, 223, 255},
        {5, 2, 255, 175, 95},   {0, 0, 15, 15, 15},    {7, 0, 239, 239, 239}, {3, 4, 0, 223, 0},  // zero stays 0 to j 3
        {7, 1, 255, 223, 223},
    };
    std::vector<uint8_t> pixels(64 * 64 * 4);
    texture_palette_pixels(pixels.data());
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "column " << c.j << " row " << c.i);
        // Red is the lowest byte, so column 5 row 2 (255, 175, 95) packs to 0x5FAFFF.
        uint32_t want = uint32_t(c.r) | uint32_t(c.g) << 8 | uint32_t(c.b) << 16;  // alpha 0
        EXPECT_EQ(texture_palette_color(c.j, c.i), want);
        // The swatch fills the cell's top-left 6 x 6; its last row and column stay clear.
        for (int y = 0; y < 8; y++)
            for (int x = 0; x < 8; x++) {
                // Cells are 8 x 8 pixels in a 64-pixel row. Column 7, row 6 therefore begins at
                // pixel 48 * 64 + 56 = 3128.
                const uint8_t* p = &pixels[(size_t(c.i * 8 + y) * 64 + size_t(c.j * 8 + x)) * 4];
                bool inside = x < 6 && y < 6;
                ASSERT_EQ(p[0], inside ? c.r : 0) << x << "," << y;
                ASSERT_EQ(p[1], inside ? c.g : 0);
                ASSERT_EQ(p[2], inside ? c.b : 0);
                // The packed colour has alpha 0, but the swatch in the image must be opaque; only
                // the gaps between swatches are transparent.
                ASSERT_EQ(p[3], inside ? 255 : 0);
            }
    }
}

TEST(Texture, SizesFitTheImplementationLimits) {
    struct Case {
        uint32_t width, height;
        int limit;
        bool npot;
        uint32_t want_width, want_height;
        const char* log;  // the info line, or none when the size stays
    };
    // Without npot each side is held to the limit and is a power of two, rounded up: 3000 x 10
    // gives 2048 x 16. With npot only the limit applies, so the 10 stays.
    const Case cases[] = {
        {100, 60, 2048, false, 128, 64, "texture original: 100:60 now: 128:64 limit: 2048"},
        {100, 60, 2048, true, 100, 60, nullptr},
        {4096, 4096, 2048, false, 2048, 2048, "texture original: 4096:4096 now: 2048:2048 limit: 2048"},
        {4096, 4096, 2048, true, 2048, 2048, "texture original: 4096:4096 now: 2048:2048 limit: 2048"},
        {3000, 10, 2048, true, 2048, 10, "now: 2048:10"},
        {3000, 10, 2048, false, 2048, 16, "now: 2048:16"},
        {64, 64, 2048, false, 64, 64, nullptr},
        {1, 1, 2048, false, 1, 1, nullptr},
        {513, 1, 4096, false, 1024, 1, "now: 1024:1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " npot " << c.npot);
        Texture t = make_texture(c.width, c.height, std::vector<uint8_t>(size_t(c.width) * c.height * 4, 7));
        LogCapture log;
        texture_resize_to_limits(&t, c.limit, c.npot);
        EXPECT_EQ(t.width, c.want_width);
        EXPECT_EQ(t.height, c.want_height);
        std::string text = log.text();
        if (c.log)
            EXPECT_NE(text.find(c.log), std::string::npos) << text;
        else
            EXPECT_EQ(text, "");
        // A flat image stays exactly flat through resampling.
        for (size_t k = 0; k < size_t(t.width) * t.height * 4; k++)
            ASSERT_EQ(t.pixels[k], 7) << k;
        // Frees whichever buffer the record holds now, which after a resize need not be the one
        // make_texture allocated.
        std::free(t.pixels);
    }
    // Without pixels there is nothing to fit.
    Texture empty{100, 60, 0, nullptr};
    // 100 x 60 would become 128 x 64 here if there were pixels, so an unchanged width shows that
    // the null buffer stopped the work.
    texture_resize_to_limits(&empty, 2048, false);
    EXPECT_EQ(empty.width, 100u);
}

TEST(Texture, ResamplingBlendsNeighboursAndRepeatsTheEdges) {
    struct Case {
        const char* what;
        uint32_t width, height;
        std::vector<uint8_t> grey;  // one value per pixel, written to every channel
        uint32_t new_width, new_height;
        std::vector<uint8_t> want;
    };
    // A new pixel x samples the source at x * old width / new width, and rows work alike. In "row
    // up" x = 1 falls at 0.5, halfway between 0 and 200, which gives 100. The blends are whole
    // numbers, so no rounding rule is tested.
    const Case cases[] = {
        // sx = 0, 0.5, 1, 1.5: the last column blends only with itself, not with the next row.
        {"row up", 2, 2, {0, 200, 90, 90}, 4, 1, {0, 100, 200, 200}},
        {"column up", 1, 2, {0, 200}, 1, 4, {0, 100, 200, 200}},
        // The right half of a row: no bleeding from the left edge of the row below.
        {"edge", 2, 2, {10, 250, 90, 10}, 4, 2, {10, 130, 250, 250, 90, 50, 10, 10}},
        // Halving takes every second pixel.
        {"down", 4, 2, {1, 2, 3, 4, 5, 6, 7, 8}, 2, 1, {1, 3}},
        // Both directions: sx = sy = 0.5 between four values.
        {"centre", 2, 2, {0, 100, 100, 200}, 4, 4, {0, 50, 100, 100, 50, 100, 150, 150, 100, 150, 200, 200, 100, 150, 200, 200}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> src;
        // Alpha runs opposite to grey, so a resampler that copies one channel into the others is
        // caught. Grey 0 and 200 carry alpha 255 and 55, and their blend is 155 = 255 - 100.
        for (uint8_t g : c.grey)
            src.insert(src.end(), {g, g, g, uint8_t(255 - g)});
        // No case expects 0xEE in grey or alpha, so a pixel the resampler fails to write shows up
        // as a mismatch.
        std::vector<uint8_t> dst(size_t(c.new_width) * c.new_height * 4, 0xEE);
        texture_resample(src.data(), c.width, c.height, dst.data(), c.new_width, c.new_height);
        for (size_t k = 0; k < c.want.size(); k++) {
            EXPECT_EQ(dst[k * 4], c.want[k]) << "pixel " << k;
            EXPECT_EQ(dst[k * 4 + 3], 255 - c.want[k]) << "alpha of pixel " << k;
        }
    }
}

std::vector<uint8_t> encode_png(uint32_t width, uint32_t height, const std::vector<uint8_t>& rgba) {
    unsigned char* out = nullptr;
    size_t size = 0;
    // EXPECT rather than ASSERT, because a fatal assertion returns without a value and this
    // function has to return one.
    EXPECT_EQ(lodepng_encode32(&out, &size, rgba.data(), width, height), 0u);
    std::vector<uint8_t> bytes(out, out + size);
    std::free(out);
    return bytes;
}

TEST(Texture, PngDecodesToRgbaRowsFromTheTop) {
    // The third pixel keeps its blue although its alpha is 0, so the decoder must not multiply
    // colour by alpha. The unequal rows would reveal a vertical flip.
    const std::vector<uint8_t> rgba = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0,
                                       1, 2, 3, 4,     5, 6, 7, 8,     9, 10, 11, 12};
    std::vector<uint8_t> png = encode_png(3, 2, rgba);
    Texture t;
    // Fatal on failure, since the checks below read through t.pixels.
    ASSERT_TRUE(texture_decode_png(&t, png.data(), png.size()));
    EXPECT_EQ(t.width, 3u);
    EXPECT_EQ(t.height, 2u);
    // Decoding makes no GL texture, so the name must be set to 0; t itself is declared without an
    // initialiser.
    EXPECT_EQ(t.name, 0u);
    EXPECT_EQ(std::vector<uint8_t>(t.pixels, t.pixels + rgba.size()), rgba);
    std::free(t.pixels);
}

TEST(Texture, BrokenOrOversizedPngIsRefusedWithAWarning) {
    std::vector<uint8_t> good = encode_png(2, 2, std::vector<uint8_t>(16, 9));
    std::vector<uint8_t> truncated(good.begin(), good.begin() + long(good.size() / 2));
    std::vector<uint8_t> garbage = {'n', 'o', 't', ' ', 'a', ' ', 'p', 'n', 'g'};
    // The header of a 20000 x 1 image (IHDR width patched, its CRC recomputed).
    std::vector<uint8_t> wide = good;
    // 0x4E20 is 20000, stored high byte first. The width sits at offset 16, after the 8-byte
    // signature, the chunk length and the chunk type. The height stays 2, hence 20000:2 in the
    // expected message.
    const uint8_t width[4] = {0, 0, 0x4E, 0x20};
    std::memcpy(&wide[16], width, 4);
    // The checksum covers 4 bytes of type and 13 of header data, so it starts at 12 and is stored
    // at 12 + 17 = 29. With the old value left in place, the image could be refused for its
    // checksum before its size mattered.
    uLong crc = crc32(0, &wide[12], 17);  // chunk type and data
    const uint8_t crc_bytes[4] = {uint8_t(crc >> 24), uint8_t(crc >> 16), uint8_t(crc >> 8), uint8_t(crc)};
    std::memcpy(&wide[29], crc_bytes, 4);

    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* log;
    };
    // The opening bracket after "texture" marks a decoding error; the size refusal has a colon
    // there. The last case thus cannot pass on a decoding failure.
    const Case cases[] = {
        {"empty", {}, "Could not load texture ("},
        {"garbage", garbage, "Could not load texture ("},
        {"truncated", truncated, "Could not load texture ("},
        {"too wide", wide, "Could not load texture: 20000:2 is larger than 16384 a side"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LogCapture log;
        // Starts with a stale name and a non-null pointer to prove that a refusal clears both. The
        // address 1 was never allocated, so the decoder must overwrite it without freeing or
        // reading it.
        Texture t{1, 1, 5, reinterpret_cast<uint8_t*>(1)};
        EXPECT_FALSE(texture_decode_png(&t, c.bytes.data(), c.bytes.size()));
        EXPECT_EQ(t.pixels, nullptr);
        EXPECT_EQ(t.name, 0u);
        std::string text = log.text();
        EXPECT_NE(text.find(c.log), std::string::npos) << text;
        EXPECT_NE(text.find("WARN"), std::string::npos) << text;
    }
}

}  // namespace
