// font.cpp — bakes the two TrueType fonts into per-size alpha atlases and draws text with them.
#include "render/font.h"

#include <GL/glew.h>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "app/config.h"
#include "core/file.h"
#include "core/hashtable.h"
#include "core/log.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wshadow"
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb/stb_truetype.h>
#pragma GCC diagnostic pop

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

uint32_t be16(const uint8_t* p) { return uint32_t(p[0]) << 8 | p[1]; }
uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

struct Table {
    const uint8_t* at;
    uint32_t length;
};

// The font's table of this tag, bounds already checked by font_check's directory pass.
bool find_table(const uint8_t* data, const char* tag, Table* out) {
    uint32_t count = be16(data + 4);
    for (uint32_t i = 0; i < count; i++) {
        const uint8_t* record = data + 12 + 16 * i;
        if (std::memcmp(record, tag, 4) == 0) {
            out->at = data + be32(record + 8);
            out->length = be32(record + 12);
            return true;
        }
    }
    return false;
}

bool check_cmap(Table cmap) {
    if (cmap.length < 4)
        return false;
    uint32_t count = be16(cmap.at + 2);
    if (4 + 8 * uint64_t(count) > cmap.length)
        return false;
    for (uint32_t i = 0; i < count; i++) {
        uint32_t offset = be32(cmap.at + 4 + 8 * i + 4);
        if (uint64_t(offset) + 8 > cmap.length)
            return false;
        uint32_t format = be16(cmap.at + offset);
        uint64_t length = format >= 8 ? uint64_t(be32(cmap.at + offset + 4)) : be16(cmap.at + offset + 2);
        if (offset + length > cmap.length)
            return false;
    }
    return true;
}

// Glyph offsets from loca must stay inside glyf, in order, and hold at least a glyph header.
bool check_glyphs(Table head, Table maxp, Table loca, Table glyf) {
    if (head.length < 54 || maxp.length < 6)
        return false;
    uint32_t long_offsets = be16(head.at + 50);
    if (long_offsets > 1)
        return false;
    uint32_t glyph_count = be16(maxp.at + 4);
    uint64_t entry = long_offsets ? 4 : 2;
    if ((uint64_t(glyph_count) + 1) * entry > loca.length)
        return false;
    uint64_t previous = 0;
    for (uint32_t g = 0; g <= glyph_count; g++) {
        uint64_t offset = long_offsets ? be32(loca.at + 4 * g) : uint64_t(be16(loca.at + 2 * g)) * 2;
        if (offset > glyf.length || offset < previous)
            return false;
        if (g > 0 && offset != previous && offset - previous < 10)
            return false;
        previous = offset;
    }
    return true;
}

bool check_metrics(Table hhea, Table hmtx, Table maxp) {
    if (hhea.length < 36)
        return false;
    uint64_t long_metrics = be16(hhea.at + 34);
    uint64_t glyph_count = be16(maxp.at + 4);
    if (long_metrics == 0)
        return false;
    uint64_t need = 4 * long_metrics + (glyph_count > long_metrics ? 2 * (glyph_count - long_metrics) : 0);
    return need <= hmtx.length;
}

void load_font(int type) {
    size_t size = 0;
    fonts.data[type] = reinterpret_cast<uint8_t*>(file_load(kFontPaths[type], &size));
    if (!font_check(fonts.data[type], size)) {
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

bool font_check(const uint8_t* data, size_t size) {
    if (!data || size < 12)
        return false;
    uint32_t version = be32(data);
    if (version != 0x00010000 && version != 0x74727565)  // 1.0 or 'true': TrueType outlines
        return false;
    uint32_t count = be16(data + 4);
    if (12 + 16 * uint64_t(count) > size)
        return false;
    for (uint32_t i = 0; i < count; i++) {
        const uint8_t* record = data + 12 + 16 * i;
        if (uint64_t(be32(record + 8)) + be32(record + 12) > size)
            return false;
    }
    Table cmap, head, hhea, hmtx, loca, glyf, maxp;
    if (!find_table(data, "cmap", &cmap) || !find_table(data, "head", &head) || !find_table(data, "hhea", &hhea) ||
        !find_table(data, "hmtx", &hmtx) || !find_table(data, "loca", &loca) || !find_table(data, "glyf", &glyf) ||
        !find_table(data, "maxp", &maxp))
        return false;
    if (!check_cmap(cmap) || !check_glyphs(head, maxp, loca, glyf) || !check_metrics(hhea, hmtx, maxp))
        return false;
    stbtt_fontinfo info;
    return stbtt_InitFont(&info, data, 0) != 0;
}

bool font_bake(const uint8_t* font, float pixel_height, int max_side, FontGlyph* glyphs, FontBitmap* out) {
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
        int result = stbtt_BakeFontBitmap(font, 0, pixel_height, pixels, width, height, FONT_FIRST_CODE,
                                          FONT_GLYPH_COUNT, reinterpret_cast<stbtt_bakedchar*>(glyphs));
        if (result > 0) {
            complete = true;
            break;
        }
        if (width >= max_side && height >= max_side)
            break;
        if (width >= height)
            height = std::min(height * 2, std::max(max_side, 64));
        else
            width = std::min(width * 2, std::max(max_side, 64));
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
