// fonts_test.cpp — the two copied fonts are TrueType files that bake every glyph the HUD draws.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

// Private copy of the rasterizer, so it cannot clash with the client's.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#define STBTT_STATIC
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb_truetype.h>
#pragma GCC diagnostic pop

#include "common/read_file.h"

namespace {

TEST(GeneratedFonts, BothFontsBakeTheDrawnCodesAtTheSmallestAndLargestSizes) {
    for (const char* path : {"fonts/Fixedsys.ttf", "fonts/Terminal.ttf"}) {
        SCOPED_TRACE(path);
        std::vector<uint8_t> font = test_read_file(path);
        ASSERT_FALSE(font.empty()) << "missing";
        stbtt_fontinfo info;
        ASSERT_TRUE(stbtt_InitFont(&info, font.data(), stbtt_GetFontOffsetForIndex(font.data(), 0)));
        // The HUD draws the codes 32 to 126; each must have an outline (space aside).
        for (int code = 33; code < 127; code++)
            EXPECT_NE(stbtt_FindGlyphIndex(&info, code), 0) << "code " << code;
        // Monospaced: every printable code advances the same.
        int advance_a = 0, advance_w = 0, bearing = 0;
        stbtt_GetCodepointHMetrics(&info, 'i', &advance_a, &bearing);
        stbtt_GetCodepointHMetrics(&info, 'W', &advance_w, &bearing);
        EXPECT_EQ(advance_a, advance_w);
        // 8 px (small text) and 80 px (53 px text in the Terminal font, baked 1.5 times
        // larger) both fit atlas sizes every GL implementation takes.
        struct Bake {
            float pixels;
            int side;
        };
        for (Bake bake : {Bake{8.0f, 128}, Bake{80.0f, 2048}}) {
            std::vector<unsigned char> bitmap(size_t(bake.side) * size_t(bake.side));
            stbtt_bakedchar glyphs[224];
            int result = stbtt_BakeFontBitmap(font.data(), 0, bake.pixels, bitmap.data(), bake.side,
                                              bake.side, 31, 224, glyphs);
            EXPECT_GT(result, 0) << bake.pixels << " px in " << bake.side;
            const stbtt_bakedchar& a = glyphs['A' - 31];
            EXPECT_GT(a.x1 - a.x0, 0);
            EXPECT_GT(a.xadvance, bake.pixels * 0.4f);
        }
    }
}

}  // namespace
