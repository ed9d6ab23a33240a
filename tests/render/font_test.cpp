// font_test.cpp — font file checks and atlas baking of the shipped fonts, without GL.
#include "render/font.h"
#include "render/fontfile.h"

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

uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
void put_be32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}
// Offset of a table's directory record.
size_t record_of(const std::vector<uint8_t>& font, const char* tag) {
    size_t count = size_t(font[4]) << 8 | font[5];
    for (size_t i = 0; i < count; i++)
        if (std::memcmp(&font[12 + 16 * i], tag, 4) == 0)
            return 12 + 16 * i;
    ADD_FAILURE() << "no table " << tag;
    return 0;
}

uint32_t be16(const uint8_t* p) { return uint32_t(p[0]) << 8 | p[1]; }

// File offset of the first simple glyph with at least two contours.
size_t two_contour_glyph(const std::vector<uint8_t>& font) {
    size_t head = be32(&font[record_of(font, "head") + 8]);
    size_t loca = be32(&font[record_of(font, "loca") + 8]);
    size_t glyf = be32(&font[record_of(font, "glyf") + 8]);
    bool long_offsets = be16(&font[head + 50]) == 1;
    for (size_t g = 0;; g++) {
        size_t at = long_offsets ? be32(&font[loca + 4 * g]) : size_t(be16(&font[loca + 2 * g])) * 2;
        size_t next = long_offsets ? be32(&font[loca + 4 * g + 4]) : size_t(be16(&font[loca + 2 * g + 2])) * 2;
        if (next > at && int16_t(be16(&font[glyf + at])) >= 2)
            return glyf + at;
    }
}

TEST(Font, CheckAcceptsTheShippedFontsAndRefusesDamagedOnes) {
    for (const char* path : kFonts) {
        SCOPED_TRACE(path);
        std::vector<uint8_t> font = read_font(path);
        ASSERT_GT(font.size(), 1000u);
        EXPECT_TRUE(fontfile_check(font.data(), font.size()));

        struct Damage {
            const char* what;
            void (*apply)(std::vector<uint8_t>& f);
        };
        const Damage damages[] = {
            {"empty", [](std::vector<uint8_t>& f) { f.clear(); }},
            {"directory only half there", [](std::vector<uint8_t>& f) { f.resize(20); }},
            {"cut in half", [](std::vector<uint8_t>& f) { f.resize(f.size() / 2); }},
            {"not TrueType", [](std::vector<uint8_t>& f) { std::memcpy(f.data(), "OTTO", 4); }},
            {"table past the end",
             [](std::vector<uint8_t>& f) {
                 size_t r = record_of(f, "glyf");
                 put_be32(&f[r + 12], uint32_t(f.size()));
             }},
            {"table count past the directory",
             [](std::vector<uint8_t>& f) {
                 f[4] = 0xFF;
                 f[5] = 0xFF;
             }},
            {"glyph offsets out of order",
             [](std::vector<uint8_t>& f) {
                 size_t loca = be32(&f[record_of(f, "loca") + 8]);
                 // A glyph offset beyond glyf, in whichever offset format the font uses.
                 std::memset(&f[loca + 4], 0xFF, 4);
             }},
            {"metrics beyond hmtx",
             [](std::vector<uint8_t>& f) {
                 size_t hhea = be32(&f[record_of(f, "hhea") + 8]);
                 f[hhea + 34] = 0xFF;
                 f[hhea + 35] = 0xFF;
             }},
            {"no cmap", [](std::vector<uint8_t>& f) { std::memcpy(&f[record_of(f, "cmap")], "xxxx", 4); }},
            {"glyph box inside out",
             [](std::vector<uint8_t>& f) {
                 size_t g = two_contour_glyph(f);
                 std::swap(f[g + 2], f[g + 6]);  // xMin and xMax (high bytes)
                 std::swap(f[g + 3], f[g + 7]);
             }},
            {"contour ends falling",
             [](std::vector<uint8_t>& f) {
                 size_t g = two_contour_glyph(f);
                 f[g + 12] = 0;  // the second contour ends before the first
                 f[g + 13] = 0;
             }},
            {"outline data longer than the glyph",
             [](std::vector<uint8_t>& f) {
                 size_t g = two_contour_glyph(f);
                 f[g + 12] = 0xFF;  // the last contour end: thousands of points
             }},
            {"no height",
             [](std::vector<uint8_t>& f) {
                 size_t hhea = be32(&f[record_of(f, "hhea") + 8]);
                 std::memcpy(&f[hhea + 6], &f[hhea + 4], 2);  // descent = ascent
             }},
        };
        for (const Damage& d : damages) {
            SCOPED_TRACE(d.what);
            std::vector<uint8_t> copy = font;
            d.apply(copy);
            EXPECT_FALSE(fontfile_check(copy.data(), copy.size()));
        }
    }
}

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
        for (float size : {8.0f, 16.0f, 24.0f, 80.0f}) {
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
