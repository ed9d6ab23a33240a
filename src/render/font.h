// font.h — text drawing from TrueType fonts baked into alpha atlases, cached per font and size.
#pragma once

#include <cstddef>
#include <cstdint>

enum FontType : int {
    FONT_FIXEDSYS = 0,  // fonts/Fixedsys.ttf
    FONT_TERMINAL = 1,  // fonts/Terminal.ttf, always baked at 1.5 times the asked size
};

// Codes 31 to 254 are baked; glyph i is code 31 + i.
constexpr int FONT_FIRST_CODE = 31;
constexpr int FONT_GLYPH_COUNT = 224;

// One baked glyph: its atlas rectangle, the offset of its top-left from the pen (y down), and
// how far it moves the pen. The rasterizer's own baked layout.
struct FontGlyph {
    uint16_t x0, y0, x1, y1;
    float xoff, yoff, xadvance;
};

// One cached atlas.
struct Font {
    FontGlyph* glyphs;  // FONT_GLYPH_COUNT, owned by the cache entry
    uint32_t texture;   // GL_ALPHA atlas
    int width, height;
};

// Start-up: the two vertex buffers, both font files (missing: fatal), the atlas cache.
void font_init();
// Sets the font type later finds, renders and measures use (FONT_FIXEDSYS at start).
void font_select(int type);
// The atlas of the current type at size (baked on first use); none for an unknown type or a
// size that is not positive.
Font* font_find(float size);
// Draws text with its first line's top at y (y up), left edge at x, in the current colour.
// Newlines start a line one size lower; bytes below 31 and from 128 on are skipped.
void font_render(const char* text, float x, float y, float size);
// Width of the text in pixels: its longest line plus an eighth of the size.
float font_length(const char* text, float size);
// Deletes every cached atlas: sizes follow the window height, so a resize makes them stale.
void font_reset();

// Text metrics for the UI kit: text of length bytes (0 or less: up to its NUL) at the UI text
// size of the current window height, and that size.
int font_ui_text_width(const char* text, int length);
int font_ui_text_height();

// The atlas search of font_find without GL: bakes codes 31..254 at pixel_height into atlases
// 64 × 64, 64 × 128, 128 × 128, … up to max_side square, keeping the first that holds every
// glyph (or the largest, incompletely). pixels is malloc'd; false when no atlas held them all.
struct FontBitmap {
    uint8_t* pixels;
    int width, height;
};
bool font_bake(const uint8_t* font, float pixel_height, int max_side, FontGlyph* glyphs, FontBitmap* out);
