// font.cpp — bakes the two TrueType fonts into per-size alpha atlases and draws text with them.
#include "render/font.h"

#include <GL/glew.h>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/config.h"
#include "core/file.h"
#include "core/hashtable.h"
#include "core/log.h"
#include "render/fontfile.h"

// The rasterizer is Debian's libstb, the one the UI kit's font atlas uses too: a copy compiled
// in here would take the kit's calls and pack with its own smaller rectangle packer.
#include <stb/stb_truetype.h>

static_assert(sizeof(FontGlyph) == sizeof(stbtt_bakedchar), "font: glyph record differs from the baker's");
static_assert(offsetof(FontGlyph, xadvance) == offsetof(stbtt_bakedchar, xadvance),
              "font: glyph record differs from the baker's");

namespace {

// 8192 bytes of 16-bit pairs: 2048 vertices, 341 glyphs of six vertices.
constexpr size_t kVertexBufferBytes = 8192;
constexpr int kBatchVertices = int(kVertexBufferBytes / (2 * sizeof(int16_t))) / 6 * 6;
// Atlas texture coordinates are stored as 16-bit integers of 1/8192.
constexpr float kCoordScale = 8192.0f;

const char* const kFontPaths[2] = {"fonts/Fixedsys.ttf", "fonts/Terminal.ttf"};

struct FontKey {
    int type;
    float size;  // after the Terminal font's factor
};
static_assert(sizeof(FontKey) == 8, "font: cache key is two 4-byte fields");

struct FontState {
    int16_t* positions;
    int16_t* coords;
    uint8_t* data[2];
    HashTable cache;
    int type;
    bool ready;
};

FontState fonts;

void load_font(int type) {
    size_t size = 0;
    fonts.data[type] = reinterpret_cast<uint8_t*>(file_load(kFontPaths[type], &size));
    if (!fontfile_check(fonts.data[type], size)) {
        log_fatal("ERROR: '%s' is not a usable TrueType font, exiting", kFontPaths[type]);
        fatal_exit();
    }
}

// The rasterizer's quad placement for one glyph at pen (px, py), y down; advances the pen.
struct GlyphQuad {
    float x0, y0, x1, y1;  // screen, y down from the text's top
    float s0, t0, s1, t1;
};

GlyphQuad glyph_quad(const Font* f, const FontGlyph& g, float* px, float py) {
    GlyphQuad q;
    float ix = std::floor(*px + g.xoff + 0.5f);
    float iy = std::floor(py + g.yoff + 0.5f);
    q.x0 = ix;
    q.y0 = iy;
    q.x1 = ix + float(g.x1 - g.x0);
    q.y1 = iy + float(g.y1 - g.y0);
    q.s0 = float(g.x0) / float(f->width);
    q.t0 = float(g.y0) / float(f->height);
    q.s1 = float(g.x1) / float(f->width);
    q.t1 = float(g.y1) / float(f->height);
    *px += g.xadvance;
    return q;
}

int16_t to_short(float v) {
    return int16_t(std::clamp(std::trunc(v), -32768.0f, 32767.0f));
}

// Drawable bytes: signed value above 30, so codes 31 to 127.
bool drawable(char c) { return static_cast<signed char>(c) > 30; }

float measure(const Font* f, const char* text, size_t length, float size) {
    float px = 0, width = 0;
    for (size_t i = 0; i < length; i++) {
        char c = text[i];
        if (c == '\n') {
            width = std::max(width, px);
            px = 0;
        } else if (drawable(c)) {
            glyph_quad(f, f->glyphs[c - FONT_FIRST_CODE], &px, 0.75f * size);
        }
    }
    return std::max(width, px) + 0.125f * size;
}

void draw_vertices(int count) {
    if (count == 0)
        return;
    glVertexPointer(2, GL_SHORT, 0, fonts.positions);
    glTexCoordPointer(2, GL_SHORT, 0, fonts.coords);
    glDrawArrays(GL_TRIANGLES, 0, count);
}

int ui_text_size() { return int(std::lround(float(settings.yres) / 600.0f * 16.0f)); }

}  // namespace

bool font_bake(const uint8_t* font, float pixel_height, int max_side, FontGlyph* glyphs, FontBitmap* out) {
    // The baker cannot place a glyph wider than its atlas row (it stops on an assert), so an
    // atlas narrower than the widest glyph is treated as one the glyphs do not fit.
    stbtt_fontinfo info;
    int widest = 0;
    if (stbtt_InitFont(&info, font, 0)) {
        float scale = stbtt_ScaleForPixelHeight(&info, pixel_height);
        for (int code = FONT_FIRST_CODE; code < FONT_FIRST_CODE + FONT_GLYPH_COUNT; code++) {
            int x0, y0, x1, y1;
            stbtt_GetCodepointBitmapBox(&info, code, scale, scale, &x0, &y0, &x1, &y1);
            widest = std::max(widest, x1 - x0);
        }
    }
    const int max = std::max(max_side, 64);
    int width = 64, height = 64;
    uint8_t* pixels = nullptr;
    bool complete = false;
    for (;;) {
        auto* grown = static_cast<uint8_t*>(std::realloc(pixels, size_t(width) * size_t(height)));
        if (!grown)
            FATAL_ALLOC("font_find");
        pixels = grown;
        // Glyphs past the last that fitted are left alone by the baker: empty, not garbage.
        std::memset(glyphs, 0, sizeof(FontGlyph) * FONT_GLYPH_COUNT);
        std::memset(pixels, 0, size_t(width) * size_t(height));
        if (widest + 1 < width &&
            stbtt_BakeFontBitmap(font, 0, pixel_height, pixels, width, height, FONT_FIRST_CODE, FONT_GLYPH_COUNT,
                                 reinterpret_cast<stbtt_bakedchar*>(glyphs)) > 0) {
            complete = true;
            break;
        }
        if (width >= max && height >= max)
            break;
        if (width >= height)
            height = std::min(height * 2, max);
        else
            width = std::min(width * 2, max);
    }
    out->pixels = pixels;
    out->width = width;
    out->height = height;
    return complete;
}

void font_init() {
    fonts.positions = static_cast<int16_t*>(std::malloc(kVertexBufferBytes));
    fonts.coords = static_cast<int16_t*>(std::malloc(kVertexBufferBytes));
    if (!fonts.positions || !fonts.coords)
        FATAL_ALLOC("font_init");
    load_font(FONT_FIXEDSYS);
    load_font(FONT_TERMINAL);
    hashtable_create(&fonts.cache, sizeof(FontKey), sizeof(Font), 8);
    fonts.type = FONT_FIXEDSYS;
    fonts.ready = true;
}

void font_select(int type) { fonts.type = type; }

Font* font_find(float size) {
    assert(fonts.ready && "font_find: font_init has not run");
    if (fonts.type != FONT_FIXEDSYS && fonts.type != FONT_TERMINAL)
        return nullptr;
    if (fonts.type == FONT_TERMINAL)
        size *= 1.5f;
    // A height that is not positive would ask the rasterizer for a mirrored or empty scale.
    if (!(size > 0.0f) || !std::isfinite(size))
        return nullptr;
    FontKey key;
    std::memset(&key, 0, sizeof key);
    key.type = fonts.type;
    key.size = size;
    if (void* found = hashtable_get(&fonts.cache, &key))
        return static_cast<Font*>(found);

    Font f{};
    f.glyphs = static_cast<FontGlyph*>(std::malloc(sizeof(FontGlyph) * FONT_GLYPH_COUNT));
    if (!f.glyphs)
        FATAL_ALLOC("font_find");
    GLint max_size = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_size);
    FontBitmap bitmap;
    font_bake(fonts.data[fonts.type], size, std::max(int(max_size), 64), f.glyphs, &bitmap);
    f.width = bitmap.width;
    f.height = bitmap.height;
    log_info("font texsize: %i:%ipx [size %f] type: %i", f.width, f.height, double(size), fonts.type);

    glGenTextures(1, &f.texture);
    glBindTexture(GL_TEXTURE_2D, f.texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA, f.width, f.height, 0, GL_ALPHA, GL_UNSIGNED_BYTE, bitmap.pixels);
    // Without mipmaps the default minification filter would leave the atlas incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glBindTexture(GL_TEXTURE_2D, 0);
    std::free(bitmap.pixels);

    void* stored = hashtable_put(&fonts.cache, &key, &f);
    if (!stored)
        FATAL_ALLOC("font_find");
    return static_cast<Font*>(stored);
}

void font_render(const char* text, float x, float y, float size) {
    Font* f = font_find(size);
    if (!f)
        return;

    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glScalef(1.0f / kCoordScale, 1.0f / kCoordScale, 1.0f);
    glMatrixMode(GL_MODELVIEW);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, f->texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);

    float px = x, py = 0.75f * size;
    int count = 0;
    for (const char* c = text; *c; c++) {
        if (*c == '\n') {
            px = x;
            py += size;
            continue;
        }
        if (!drawable(*c))
            continue;
        // A longer text than the buffers hold is drawn in several calls.
        if (count == kBatchVertices) {
            draw_vertices(count);
            count = 0;
        }
        GlyphQuad q = glyph_quad(f, f->glyphs[*c - FONT_FIRST_CODE], &px, py);
        const float corners[6][4] = {
            {q.x0, y - q.y1, q.s0, q.t1}, {q.x1, y - q.y1, q.s1, q.t1}, {q.x1, y - q.y0, q.s1, q.t0},
            {q.x0, y - q.y1, q.s0, q.t1}, {q.x1, y - q.y0, q.s1, q.t0}, {q.x0, y - q.y0, q.s0, q.t0},
        };
        for (const auto& v : corners) {
            fonts.positions[count * 2] = to_short(v[0]);
            fonts.positions[count * 2 + 1] = to_short(v[1]);
            fonts.coords[count * 2] = to_short(v[2] * kCoordScale);
            fonts.coords[count * 2 + 1] = to_short(v[3] * kCoordScale);
            count++;
        }
    }
    draw_vertices(count);

    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisable(GL_BLEND);
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_TEXTURE_2D);
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
}

float font_length(const char* text, float size) {
    Font* f = font_find(size);
    if (!f)
        return 0.0f;
    return measure(f, text, std::strlen(text), size);
}

void font_reset() {
    if (!fonts.ready)
        return;  // a resize before start-up reached the fonts
    hashtable_walk(&fonts.cache, [](void*, void* value) {
        Font* f = static_cast<Font*>(value);
        glDeleteTextures(1, &f->texture);
        std::free(f->glyphs);
        return true;
    });
}

int font_ui_text_width(const char* text, int length) {
    float size = float(ui_text_size());
    Font* f = font_find(size);
    if (!f)
        return 0;
    size_t n = length > 0 ? strnlen(text, size_t(length)) : std::strlen(text);
    return int(std::ceil(measure(f, text, n, size)));
}

int font_ui_text_height() { return ui_text_size(); }
