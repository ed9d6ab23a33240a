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

bool check_cmap_directory(Table cmap) {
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

// The subtable the rasterizer maps with: the last Unicode one of the directory.
bool find_unicode_map(Table cmap, Table* out) {
    uint32_t count = be16(cmap.at + 2);
    bool found = false;
    for (uint32_t i = 0; i < count; i++) {
        const uint8_t* record = cmap.at + 4 + 8 * i;
        uint32_t platform = be16(record), encoding = be16(record + 2);
        if ((platform == 3 && (encoding == 1 || encoding == 10)) || platform == 0) {
            uint32_t offset = be32(record + 4);
            uint32_t format = be16(cmap.at + offset);
            out->at = cmap.at + offset;
            out->length = format >= 8 ? be32(cmap.at + offset + 4) : be16(cmap.at + offset + 2);
            found = true;
        }
    }
    return found;
}

// The glyph a code maps to, reading exactly what the rasterizer's lookup reads, each read
// checked against the subtable; -1 when a read would leave it or the format is not one it takes.
long map_code(Table map, uint32_t code) {
    auto u16 = [&](uint64_t at) -> long { return at + 2 <= map.length ? long(be16(map.at + at)) : -1; };
    long format = u16(0);
    if (format == 0) {
        if (map.length < 6)
            return -1;
        return code < map.length - 6 ? long(map.at[6 + code]) : 0;
    }
    if (format == 6) {
        long first = u16(6), count = u16(8);
        if (first < 0 || count < 0)
            return -1;
        if (code >= uint32_t(first) && code < uint32_t(first + count))
            return u16(10 + uint64_t(code - uint32_t(first)) * 2);
        return 0;
    }
    if (format == 4) {
        long segments = u16(6), range = u16(8), selector = u16(10), shift = u16(12);
        if (segments < 0 || range < 0 || selector < 0 || shift < 0)
            return -1;
        uint64_t segcount = uint64_t(segments) >> 1, search_range = uint64_t(range) >> 1;
        uint64_t range_shift = uint64_t(shift) >> 1;
        const uint64_t end_count = 14;
        uint64_t search = end_count;
        long probe = u16(search + range_shift * 2);
        if (probe < 0)
            return -1;
        if (code >= uint32_t(probe))
            search += range_shift * 2;
        if (search < 2)
            return -1;
        search -= 2;
        for (long steps = selector; steps > 0; steps--) {
            search_range >>= 1;
            long end = u16(search + search_range * 2);
            if (end < 0)
                return -1;
            if (code > uint32_t(end))
                search += search_range * 2;
        }
        search += 2;
        if (search < end_count)
            return -1;
        uint64_t item = ((search - end_count) >> 1) & 0xFFFF;
        long start = u16(14 + segcount * 2 + 2 + 2 * item);
        long last = u16(end_count + 2 * item);
        if (start < 0 || last < 0)
            return -1;
        if (code < uint32_t(start) || code > uint32_t(last))
            return 0;
        uint64_t range_at = 14 + segcount * 6 + 2 + 2 * item;
        long offset = u16(range_at);
        long delta = u16(14 + segcount * 4 + 2 + 2 * item);
        if (offset < 0 || delta < 0)
            return -1;
        if (offset == 0)
            return long((code + uint32_t(delta)) & 0xFFFF);
        return u16(uint64_t(offset) + (code - uint32_t(start)) * 2 + range_at);
    }
    if (format == 12 || format == 13) {
        if (map.length < 16)
            return -1;
        uint64_t groups = be32(map.at + 12);
        if (16 + groups * 12 > map.length)
            return -1;
        for (uint64_t g = 0; g < groups; g++) {
            const uint8_t* group = map.at + 16 + g * 12;
            if (code >= be32(group) && code <= be32(group + 4))
                return format == 12 ? long(be32(group + 8) + (code - be32(group))) : long(be32(group + 8));
        }
        return 0;
    }
    return -1;
}

struct GlyphTables {
    Table loca, glyf;
    bool long_offsets;
    uint32_t count;
    uint8_t* height;  // per glyph: 0 unchecked, 1 being checked, 2 + nesting depth once sound
};

uint64_t glyph_offset(const GlyphTables& t, uint32_t g) {
    return t.long_offsets ? be32(t.loca.at + 4 * g) : uint64_t(be16(t.loca.at + 2 * g)) * 2;
}

// Nesting deeper than this is refused: the rasterizer follows components by recursion.
constexpr int kMaxGlyphNesting = 8;

// Whether the outline data of glyph g holds what the rasterizer reads from it: the contour
// ends, instructions, flags and coordinates of a simple glyph, or the component records of a
// compound one (each naming a sound glyph, without cycles).
bool check_glyph(GlyphTables& t, uint32_t g) {
    if (t.height[g] == 1)
        return false;  // a component cycle
    if (t.height[g] >= 2)
        return true;
    uint64_t start = glyph_offset(t, g), end = glyph_offset(t, g + 1);
    if (start == end) {
        t.height[g] = 2;
        return true;
    }
    const uint8_t* data = t.glyf.at + start;
    uint64_t length = end - start;  // at least 10, checked with the offsets
    // An inverted box would give the rasterizer a glyph of negative size.
    if (int16_t(be16(data + 2)) > int16_t(be16(data + 6)) || int16_t(be16(data + 4)) > int16_t(be16(data + 8)))
        return false;
    int contours = int16_t(be16(data));
    if (contours > 0) {
        uint64_t at = 10 + 2 * uint64_t(contours);
        if (at + 2 > length)
            return false;
        uint32_t previous = 0, last_start = 0;
        for (int c = 0; c < contours; c++) {
            uint32_t last = be16(data + 10 + 2 * c);
            if (c > 0 && last <= previous)
                return false;  // contour ends must rise, or the outline walk reads past them
            if (c > 0)
                last_start = previous + 1;
            previous = last;
        }
        uint64_t points = uint64_t(previous) + 1;
        at += 2 + be16(data + at);
        uint64_t x_bytes = 0, y_bytes = 0;
        uint32_t repeat = 0;
        uint8_t flags = 0;
        for (uint64_t i = 0; i < points; i++) {
            if (repeat == 0) {
                if (at >= length)
                    return false;
                flags = data[at++];
                if (flags & 8) {
                    if (at >= length)
                        return false;
                    repeat = data[at++];
                }
            } else {
                repeat--;
            }
            // A last contour of one off-curve point sends the outline walk one point too far.
            if (i == last_start && i + 1 == points && !(flags & 1))
                return false;
            x_bytes += (flags & 2) ? 1 : (flags & 16) ? 0 : 2;
            y_bytes += (flags & 4) ? 1 : (flags & 32) ? 0 : 2;
        }
        if (at + x_bytes + y_bytes > length)
            return false;
        t.height[g] = 2;
        return true;
    }
    if (contours == 0) {
        t.height[g] = 2;
        return true;
    }
    t.height[g] = 1;
    uint64_t at = 10;
    int depth = 0;
    for (bool more = true; more;) {
        if (at + 4 > length)
            return false;
        uint32_t flags = be16(data + at), component = be16(data + at + 2);
        at += 4;
        if (!(flags & 2) || component >= t.count)
            return false;  // point-matched placement is not supported by the rasterizer
        at += (flags & 1) ? 4 : 2;
        if (flags & 8)
            at += 2;
        else if (flags & 64)
            at += 4;
        else if (flags & 128)
            at += 8;
        if (at > length || !check_glyph(t, component))
            return false;
        depth = std::max(depth, t.height[component] - 2 + 1);
        more = flags & 32;
    }
    if (depth > kMaxGlyphNesting)
        return false;
    t.height[g] = uint8_t(2 + depth);
    return true;
}

// Glyph offsets from loca must stay inside glyf, in order, and hold at least a glyph header;
// every outline must hold what it claims.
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
    GlyphTables t{loca, glyf, long_offsets != 0, glyph_count, nullptr};
    uint64_t previous = 0;
    for (uint32_t g = 0; g <= glyph_count; g++) {
        uint64_t offset = glyph_offset(t, g);
        if (offset > glyf.length || offset < previous)
            return false;
        if (g > 0 && offset != previous && offset - previous < 10)
            return false;
        previous = offset;
    }
    t.height = static_cast<uint8_t*>(std::calloc(glyph_count + 1, 1));
    if (!t.height)
        FATAL_ALLOC("font_check");
    bool sound = true;
    for (uint32_t g = 0; g < glyph_count && sound; g++)
        sound = check_glyph(t, g);
    std::free(t.height);
    return sound;
}

// Every baked code must map to a glyph of the font through reads inside the subtable.
bool check_codes(Table cmap, Table maxp) {
    Table map;
    if (!find_unicode_map(cmap, &map))
        return false;
    uint32_t glyph_count = be16(maxp.at + 4);
    for (uint32_t code = FONT_FIRST_CODE; code < uint32_t(FONT_FIRST_CODE + FONT_GLYPH_COUNT); code++) {
        long glyph = map_code(map, code);
        if (glyph < 0 || glyph >= long(glyph_count))
            return false;
    }
    return true;
}

bool check_metrics(Table hhea, Table hmtx, Table maxp) {
    if (hhea.length < 36)
        return false;
    // The pixel-height scale divides by ascent − descent.
    if (int(int16_t(be16(hhea.at + 4))) - int(int16_t(be16(hhea.at + 6))) <= 0)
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
    if (!check_cmap_directory(cmap) || !check_glyphs(head, maxp, loca, glyf) || !check_metrics(hhea, hmtx, maxp) ||
        !check_codes(cmap, maxp))
        return false;
    stbtt_fontinfo info;
    return stbtt_InitFont(&info, data, 0) != 0;
}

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
