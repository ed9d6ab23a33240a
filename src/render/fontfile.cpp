// fontfile.cpp — checks a TrueType file against its size before the rasterizer, which trusts
// every offset and count in it, reads the file.
#include "render/fontfile.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/log.h"
#include "render/font.h"

// Declarations only: the rasterizer's implementation lives in font.cpp.
#include <stb/stb_truetype.h>

namespace {

uint32_t be16(const uint8_t* p) { return uint32_t(p[0]) << 8 | p[1]; }
uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

struct Table {
    const uint8_t* at;
    uint32_t length;
};

// The font's table of this tag, bounds already checked by fontfile_check's directory pass.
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

}  // namespace

bool fontfile_check(const uint8_t* data, size_t size) {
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
