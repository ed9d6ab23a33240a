// font_test.cpp — atlas baking of the shipped fonts, without GL.
#include "render/font.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/file.h"

// The client's rasterizer, linked from the library.
#include <stb/stb_truetype.h>

namespace {

std::vector<uint8_t> read_font(const char* path) {
    size_t size = 0;
    char* data = file_try_load(path, &size);
    EXPECT_NE(data, nullptr) << path;
    std::vector<uint8_t> bytes;
    if (data)
        bytes.assign(data, data + size);
    std::free(data);
    return bytes;
}

const char* const kFonts[] = {"fonts/Fixedsys.ttf", "fonts/Terminal.ttf"};

// Sum of atlas coverage outside every glyph rectangle: the baker writes only inside them.
long coverage_outside(const FontBitmap& b, const FontGlyph* glyphs) {
    std::vector<bool> inside(size_t(b.width) * size_t(b.height), false);
    for (int g = 0; g < FONT_GLYPH_COUNT; g++)
        for (int y = glyphs[g].y0; y < glyphs[g].y1; y++)
            for (int x = glyphs[g].x0; x < glyphs[g].x1; x++)
                inside[size_t(y) * size_t(b.width) + size_t(x)] = true;
    long sum = 0;
    for (size_t k = 0; k < inside.size(); k++)
        if (!inside[k])
            sum += b.pixels[k];
    return sum;
}

TEST(Font, BakesEveryGlyphIntoTheSmallestAtlasOfTheSearch) {
    for (const char* path : kFonts) {
        std::vector<uint8_t> font = read_font(path);
        // 150 px: the shipped fonts' widest glyphs outgrow a 64-pixel atlas row while the
        // 64 x 128 atlas still holds them in height (53 px text in the Terminal font on a 4K screen).
        for (float size : {8.0f, 16.0f, 24.0f, 80.0f, 150.0f}) {
            SCOPED_TRACE(testing::Message() << path << " at " << size << " px");
            FontGlyph glyphs[FONT_GLYPH_COUNT];
            FontBitmap bitmap;
            ASSERT_TRUE(font_bake(font.data(), size, 4096, glyphs, &bitmap));
            // 64 x 64, 64 x 128, 128 x 128, 128 x 256, ...: square or twice as tall.
            EXPECT_TRUE(bitmap.width == bitmap.height || bitmap.height == 2 * bitmap.width)
                << bitmap.width << "x" << bitmap.height;
            // The step before in the search would not have held them all.
            if (bitmap.width > 64 || bitmap.height > 64) {
                int w = bitmap.width, h = bitmap.height;
                if (w == h)
                    w /= 2;
                else
                    h /= 2;
                std::vector<uint8_t> smaller(size_t(w) * size_t(h));
                stbtt_bakedchar scratch[FONT_GLYPH_COUNT];
                EXPECT_LE(stbtt_BakeFontBitmap(font.data(), 0, size, smaller.data(), w, h, FONT_FIRST_CODE,
                                               FONT_GLYPH_COUNT, scratch),
                          0)
                    << w << "x" << h << " would do";
            }
            for (int g = 0; g < FONT_GLYPH_COUNT; g++) {
                ASSERT_LE(glyphs[g].x0, glyphs[g].x1);
                ASSERT_LE(glyphs[g].x1, bitmap.width);
                ASSERT_LE(glyphs[g].y1, bitmap.height);
            }
            // Glyph i is code 31 + i: 'A' and 'g' have ink; 'g' reaches below the baseline, 'A' not.
            const FontGlyph& a = glyphs['A' - FONT_FIRST_CODE];
            const FontGlyph& g = glyphs['g' - FONT_FIRST_CODE];
            EXPECT_GT(a.x1 - a.x0, 0);
            EXPECT_LT(a.yoff, 0.0f);
            EXPECT_LE(a.yoff + float(a.y1 - a.y0), 1.0f);
            EXPECT_GT(g.yoff + float(g.y1 - g.y0), 1.0f);
            // Monospaced, and advancing about half the pixel height.
            EXPECT_EQ(a.xadvance, glyphs['i' - FONT_FIRST_CODE].xadvance);
            EXPECT_GT(a.xadvance, size * 0.4f);
            EXPECT_LT(a.xadvance, size * 0.8f);
            long ink = 0;
            for (int y = a.y0; y < a.y1; y++)
                for (int x = a.x0; x < a.x1; x++)
                    ink += bitmap.pixels[size_t(y) * size_t(bitmap.width) + size_t(x)];
            EXPECT_GT(ink, 0);
            EXPECT_EQ(coverage_outside(bitmap, glyphs), 0);
            std::free(bitmap.pixels);
        }
    }
}

TEST(Font, AtlasTooSmallForTheSizeKeepsTheLargestAllowedIncomplete) {
    std::vector<uint8_t> font = read_font("fonts/Fixedsys.ttf");
    FontGlyph glyphs[FONT_GLYPH_COUNT];
    FontBitmap bitmap;
    EXPECT_FALSE(font_bake(font.data(), 120.0f, 128, glyphs, &bitmap));
    EXPECT_EQ(bitmap.width, 128);
    EXPECT_EQ(bitmap.height, 128);
    std::free(bitmap.pixels);
}

}  // namespace
