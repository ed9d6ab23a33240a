// vxl_format.cpp — the VXL format: reading a map from it (with every check) and writing one in it.
#include <algorithm>
#include <bit>
#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/color.h"
#include "core/log.h"
#include "world/vxl.h"
#include "world/vxl_local.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

using namespace vxl_local;

namespace {

// 0x7F: the shade byte written with every colour.
constexpr uint32_t kWriteShade = 0x7Fu << 24;

// A cell's colour word is blue, green, red, shade in the file and 0xSSBBGGRR in the store:
// red and blue change places at this border, the shade byte stays where it is.
#if defined(__SSE2__)
inline __m128i swap_red_blue4(__m128i c) {
    // As 16-bit halves a word is (green << 8 | blue, shade << 8 | red): the halves swapped
    // give red and blue their new places, green and the shade are kept from the original.
    const __m128i halves = _mm_shufflehi_epi16(_mm_shufflelo_epi16(c, 0xB1), 0xB1);
    const __m128i kept = _mm_set1_epi32(int(0xFF00FF00u));
    return _mm_or_si128(_mm_and_si128(c, kept), _mm_andnot_si128(kept, halves));
}
#endif

inline uint32_t load_le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline void store_le32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

void map_allocate(VxlMap* map, unsigned sx, unsigned sy, unsigned sz, uint32_t capacity) {
    assert(sx >= 1 && sx <= 4096 && sy >= 1 && sy <= 4096 && "vxl: map width past the key's 12 bits");
    assert(sz >= 1 && sz <= 64 && "vxl: map depth past the 64-bit column");
    map->size_x = sx;
    map->size_y = sy;
    map->size_z = sz;
    size_t tile_count = size_t(tiles_across(sx)) * tiles_across(sy);
    map->tiles = static_cast<VxlTile*>(std::calloc(tile_count, sizeof(VxlTile)));
    map->geometry = static_cast<uint32_t*>(std::malloc(geometry_words(sx, sy, sz) * sizeof(uint32_t)));
    if (!map->tiles || !map->geometry)
        FATAL_ALLOC("vxl_create");
    for (size_t i = 0; i < tile_count; i++)
        tile_set_capacity(&map->tiles[i], capacity);
}

void create_empty(VxlMap* map) {
    std::memset(map->geometry, 0,
                geometry_words(map->size_x, map->size_y, map->size_z) * sizeof(uint32_t));
    uint32_t bottom = map->size_z - 1;
    for (uint32_t y = 0; y < map->size_y; y++) {
        for (uint32_t x = 0; x < map->size_x; x++) {
            column_write(map->geometry, map->size_z, column_index(map, x, y), uint64_t(1) << bottom);
            VxlTile* tile = tile_at(map, x, y);
            // Columns arrive in key order, so appending keeps each list sorted.
            tile_reserve(tile, tile->count + 1);
            tile->blocks[tile->count++] = VxlBlock{make_key(x, y, bottom), VXL_DEFAULT_COLOR};
        }
    }
}

// Writes n cells of consecutive keys with their colour words from the file at out, which
// has room for n + 3 entries; padded: the data holds 12 more bytes after the run.
inline void put_run(VxlBlock* out, uint32_t key, const uint8_t* src, uint32_t n, bool padded) {
#if defined(__SSE2__)
    // Four cells at a time: interleave four keys with four colour words (x86 is
    // little-endian, as the file is). Most runs are one to three cells, so the last group
    // is written whole: entries past n are scratch above the count, bytes past the run
    // belong to the following span.
    if (padded) {
        __m128i keys = _mm_add_epi32(_mm_set1_epi32(int(key)), _mm_setr_epi32(0, 1, 2, 3));
        const __m128i four = _mm_set1_epi32(4);
        for (uint32_t i = 0; i < n; i += 4) {
            __m128i colors = swap_red_blue4(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 4 * i)));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_unpacklo_epi32(keys, colors));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 2), _mm_unpackhi_epi32(keys, colors));
            keys = _mm_add_epi32(keys, four);
        }
        return;
    }
#endif
    (void)padded;
    for (uint32_t i = 0; i < n; i++)
        out[i] = VxlBlock{key + i, color_swap_red_blue(load_le32(src + 4 * i))};
}

// The file's colour word of a stored colour: byte-reversed 0xSSBBGGRR is 0xRRGGBBSS, shifted
// down it is blue, green, red in the file's byte order, then the shade the writers use.
inline uint32_t file_color(uint32_t stored) {
    return (__builtin_bswap32(stored) >> 8) | kWriteShade;
}

// Bad data is the sender's fault, not ours: a DEBUG line naming the column is enough.
[[gnu::cold, gnu::noinline]] void log_reject(const char* why, uint32_t x, uint32_t y, size_t at) {
    log_debug("%s in column (%u, %u) at byte %zu", why, x, y, at);
}

// Decodes the columns in file order; false when the data ends early or is malformed.
// written receives how many columns' bits were stored. Every check is made before a span
// touches the map, so a bad span leaves its column as decoded up to the span before it.
template <bool kDepth64>
bool decode_columns(VxlMap* map, const uint8_t* data, size_t length, size_t* written) {
    const unsigned sz = kDepth64 ? 64 : map->size_z;
    const uint64_t all = low_mask(sz);
    size_t p = 0;
    size_t column = 0;
    for (uint32_t y = 0; y < map->size_y; y++) {
        VxlTile* tile_row = tile_at(map, 0, y);
        for (uint32_t x = 0; x < map->size_x; x++, column++) {
            if (length - p < 4) [[unlikely]] {
                log_reject("data ends", x, y, p);
                *written = column;
                return false;
            }
            VxlTile* tile = tile_row + x / VXL_TILE_SIZE;
            // The column's colours go through a local cursor; the count is stored once.
            uint32_t count = tile->count;
            auto append = [&](uint32_t key, const uint8_t* src, uint32_t n, bool padded) {
                if (count + n + 3 > tile->capacity) [[unlikely]]
                    tile_reserve(tile, count + n + 3);  // three entries of slack for put_run
                put_run(tile->blocks + count, key, src, n, padded);
                count += n;
            };
            auto fail = [&](const char* why, size_t at, uint64_t bits) {
                log_reject(why, x, y, at);
                column_write(map->geometry, sz, column, bits);
                tile->count = count;
                *written = column + 1;
                return false;
            };
            const uint32_t column_key = make_key(x, y, 0);
            uint64_t bits = all;
            uint32_t a_slack = 255;  // the first span's A may lie anywhere; later ones not below S
            for (;;) {
                const uint8_t* span = data + p;
                uint32_t n = span[0], s = span[1], e = span[2], a = span[3];
                // The top run's length in the format's 8-bit arithmetic: S = 0 with an
                // empty run stores E = 255.
                uint32_t top = uint8_t(e + 1 - s);
                size_t span_bytes = n != 0 ? 4 * size_t(n) : 4 * size_t(top + 1);
                // One combined test, so the common path takes a single predictable branch:
                // the run inside the map, N (when not 0) holding the top run's colours,
                // and A not below S after the first span.
                bool bad = (s + top > sz) | (n - 1 < top) | (a > s + a_slack);
                if (bad) [[unlikely]]
                    return fail("span out of order or past the bottom", p, bits);
                if (span_bytes > length - p) [[unlikely]]
                    return fail("data ends", p, bits);
                bool padded = length - p - span_bytes >= 12;
                bits &= ~range_mask(a, s);  // empty unless A < S
                append(column_key + s, span + 4, top, padded);
                if (n == 0) {
                    p += span_bytes;
                    break;
                }
                size_t next = p + span_bytes;
                if (length - next < 4) [[unlikely]]
                    return fail("data ends", next, bits);
                // The bottom run sits directly above the next span's air; it must lie
                // below this span's top run and inside the map.
                uint32_t k = n - 1 - top;
                uint32_t next_air = data[next + 3];
                if ((next_air > sz) | (next_air < k) | (next_air - k < s + top)) [[unlikely]]
                    return fail("bottom run out of order or past the bottom", next, bits);
                append(column_key + next_air - k, span + 4 + 4 * top, k, padded);
                p = next;
                a_slack = 0;
            }
            column_write(map->geometry, sz, column, bits);
            tile->count = count;
        }
    }
    *written = column;
    return true;
}

inline uint32_t tile_index_of_key(const VxlMap* map, uint32_t key) {
    uint32_t x = key >> 8 & 0xFFF, y = key >> 20;
    return (y / VXL_TILE_SIZE) * tiles_across(map->size_x) + x / VXL_TILE_SIZE;
}

// The cells of a column that have a stored colour, as bits.
uint64_t column_colored(const VxlMap* map, uint32_t x, uint32_t y) {
    const VxlTile* tile = tile_at(map, x, y);
    uint32_t column_key = make_key(x, y, 0);
    uint64_t bits = 0;
    for (uint32_t i = lower_bound(tile->blocks, tile->count, column_key);
         i < tile->count && tile->blocks[i].key >> 8 == column_key >> 8; i++)
        bits |= uint64_t(1) << (tile->blocks[i].key & 0xFF);
    return bits;
}

// Merges sorted, distinct keys into a tile with the default colour; keys the tile
// already holds keep their colour.
void tile_merge_defaults(VxlTile* tile, const uint32_t* keys, uint32_t n) {
    uint32_t fresh = 0;
    for (uint32_t i = 0, j = 0; j < n; j++) {
        while (i < tile->count && tile->blocks[i].key < keys[j])
            i++;
        if (i >= tile->count || tile->blocks[i].key != keys[j])
            fresh++;
    }
    if (fresh == 0)
        return;
    tile_reserve(tile, tile->count + fresh);
    int64_t i = int64_t(tile->count) - 1, j = int64_t(n) - 1, w = int64_t(tile->count + fresh) - 1;
    while (j >= 0) {
        if (i >= 0 && tile->blocks[i].key > keys[j]) {
            tile->blocks[w--] = tile->blocks[i--];
        } else if (i >= 0 && tile->blocks[i].key == keys[j]) {
            j--;
        } else {
            tile->blocks[w--] = VxlBlock{keys[j--], VXL_DEFAULT_COLOR};
        }
    }
    tile->count += fresh;
}

// A cell on one edge faces the opposite edge's cell in the wrapped world: a solid cell
// facing air there is a surface cell and needs a colour.
void apply_seam(VxlMap* map) {
    const unsigned sx = map->size_x, sy = map->size_y, sz = map->size_z;
    std::vector<std::pair<uint32_t, uint32_t>> adds;  // (tile, key)
    auto add_cells = [&](uint32_t x, uint32_t y, uint64_t cells) {
        for (uint64_t m = cells & ~column_colored(map, x, y); m; m &= m - 1) {
            uint32_t key = make_key(x, y, uint32_t(std::countr_zero(m)));
            adds.push_back({tile_index_of_key(map, key), key});
        }
    };
    auto add_column = [&](uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
        uint64_t c0 = column_read(map->geometry, sz, column_index(map, x0, y0));
        uint64_t c1 = column_read(map->geometry, sz, column_index(map, x1, y1));
        if (c0 & ~c1)
            add_cells(x0, y0, c0 & ~c1);
        if (c1 & ~c0)
            add_cells(x1, y1, c1 & ~c0);
    };
    if (sy > 1)
        for (uint32_t x = 0; x < sx; x++)
            add_column(x, 0, x, sy - 1);
    if (sx > 1)
        for (uint32_t y = 0; y < sy; y++)
            add_column(0, y, sx - 1, y);
    if (adds.empty())
        return;
    std::sort(adds.begin(), adds.end());
    adds.erase(std::unique(adds.begin(), adds.end()), adds.end());
    std::vector<uint32_t> keys;
    for (size_t i = 0; i < adds.size();) {
        uint32_t tile = adds[i].first;
        keys.clear();
        for (; i < adds.size() && adds[i].first == tile; i++)
            keys.push_back(adds[i].second);
        tile_merge_defaults(&map->tiles[tile], keys.data(), uint32_t(keys.size()));
    }
}

// Gives back the growth slack of the decode; edits double the lists again as they need.
void trim_tiles(VxlMap* map) {
    size_t tile_count = size_t(tiles_across(map->size_x)) * tiles_across(map->size_y);
    for (size_t i = 0; i < tile_count; i++) {
        VxlTile* tile = &map->tiles[i];
        uint32_t want = std::max<uint32_t>(tile->count, 1);
        if (tile->capacity > want)
            tile_set_capacity(tile, want);
    }
}

// Largest encoding of one column: a header per span (at most size_z + 1 spans) and at
// most one colour per cell.
inline size_t column_bound(unsigned size_z) {
    return 4 * (size_t(size_z) + 1) + 4 * size_t(size_z);
}

// Encodes one column from its solidity and its coloured cells (stored: the cells that have
// an entry in cells, ascending z). Spans as the format's usual writers make them: a top run
// of colours, then as bottom run the first group of colours further down the same solid
// run, then the next span; a bottom run that does not reach the air ends in a span with
// A = S. The boundaries are taken from the solidity, not from where colours happen to be,
// so solid cells without a colour under air, and air under them, come back as they were.
size_t encode_column(uint8_t* out, unsigned sz, uint64_t solid, const VxlBlock* cells, uint64_t stored) {
    const uint64_t all = low_mask(sz);
    solid &= all;
    const uint64_t colored = stored & solid;
    // Runs are written in ascending z and a run of coloured cells is a run of consecutive
    // entries, so one cursor finds them all.
    const VxlBlock* next = cells;
    auto put_colors = [&](uint8_t* dst, unsigned from, unsigned count) {
        if (count == 0)
            return dst;  // there may be no entry at or after from
        while ((next->key & 0xFF) < from)
            next++;
        const VxlBlock* run = next;
        for (unsigned i = 0; i < count; i++)
            store_le32(dst + 4 * i, file_color(run[i].color));
        return dst + 4 * count;
    };
    auto coloured_from = [&](unsigned z) {  // length of the coloured run starting at z
        return z < sz ? std::min(unsigned(std::countr_one(colored >> z)), sz - z) : 0;
    };
    uint8_t* w = out;
    unsigned t = 0, air = 0;
    for (;;) {
        uint64_t below = solid & ~low_mask(t);
        unsigned s = below ? unsigned(std::countr_zero(below)) : sz;
        unsigned top = coloured_from(s);
        unsigned after_top = s + top;
        uint64_t gap = ~solid & all & ~low_mask(after_top);
        unsigned r = gap ? unsigned(std::countr_zero(gap)) : sz;  // first air below the run
        // b: where this span's solid part stops being plain: the next colour within the
        // run, else the air below it (or the bottom of the map).
        uint64_t inner = colored & range_mask(after_top, r);
        unsigned b = inner ? unsigned(std::countr_zero(inner)) : r;
        uint8_t* header = w;
        header[1] = uint8_t(s);
        header[2] = uint8_t(s + top - 1);  // 255 for an empty run at z = 0, as the format has it
        header[3] = uint8_t(air);
        w = put_colors(w + 4, s, top);
        if (b == sz) {
            header[0] = 0;
            return size_t(w - out);
        }
        unsigned bottom = 0;
        if (inner) {
            unsigned end = b + coloured_from(b);
            if (end < sz) {
                bottom = end - b;
                w = put_colors(w, b, bottom);
                b = end;
            }
        }
        header[0] = uint8_t(top + 1 + bottom);
        air = b;
        t = b;
    }
}

struct Writer {
    std::vector<uint8_t>* memory;  // growing output, or
    FILE* file;                    // a file fed from buffer
    uint8_t* buffer;
    size_t capacity;
    size_t pos;
    size_t flushed;
    bool failed;
};

// Room for bound more bytes at writer->pos.
uint8_t* writer_room(Writer* writer, size_t bound) {
    if (writer->memory) {
        std::vector<uint8_t>& v = *writer->memory;
        // Grown in large steps: resizing zero-fills, so doing it per column would touch
        // every byte twice.
        if (writer->pos + bound > v.size()) [[unlikely]]
            v.resize(std::max(writer->pos + bound, v.size() + v.size() / 2));
        return v.data() + writer->pos;
    }
    if (writer->pos + bound > writer->capacity) {
        if (!writer->failed && std::fwrite(writer->buffer, 1, writer->pos, writer->file) != writer->pos)
            writer->failed = true;
        writer->flushed += writer->pos;
        writer->pos = 0;
    }
    return writer->buffer + writer->pos;
}

void encode_map(const VxlMap* map, Writer* writer) {
    const unsigned sz = map->size_z;
    const size_t bound = column_bound(sz);
    std::vector<uint32_t> cursors(size_t(tiles_across(map->size_x)) * tiles_across(map->size_y), 0);
    for (uint32_t y = 0; y < map->size_y; y++) {
        for (uint32_t x = 0; x < map->size_x; x++) {
            size_t ci = (y / VXL_TILE_SIZE) * tiles_across(map->size_x) + x / VXL_TILE_SIZE;
            const VxlTile* tile = &map->tiles[ci];
            // Columns are visited in key order, so each tile's cursor only moves forward.
            uint32_t begin = cursors[ci], end = begin;
            uint32_t column_key = make_key(x, y, 0) >> 8;
            uint64_t stored = 0;
            for (; end < tile->count && tile->blocks[end].key >> 8 == column_key; end++)
                stored |= uint64_t(1) << (tile->blocks[end].key & 0xFF);
            cursors[ci] = end;
            uint64_t solid = column_read(map->geometry, sz, column_index(map, x, y));
            uint8_t* out = writer_room(writer, bound);
            writer->pos += encode_column(out, sz, solid, tile->blocks + begin, stored);
        }
    }
}

}  // namespace


namespace {

// Each colour takes four bytes of data, so an even share of them bounds most tiles' lists
// from above: sized so, they rarely grow (and copy) during the decode, and the trim
// afterwards gives back the rest.
uint32_t tile_share(unsigned size_x, unsigned size_y, unsigned size_z, size_t length) {
    size_t tile_count = size_t(tiles_across(size_x)) * tiles_across(size_y);
    size_t share = std::min<size_t>(length / 4 / tile_count, VXL_TILE_SIZE * VXL_TILE_SIZE * size_z);
    return std::max<uint32_t>(kTileStartCapacity, uint32_t(share));
}

// The decode into a map whose storage is in place with empty tile lists.
bool decode_into(VxlMap* map, unsigned size_x, unsigned size_y, unsigned size_z, const void* data,
                 size_t length) {
    if (!data) {
        create_empty(map);
        return true;
    }
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    const size_t columns = size_t(size_x) * size_y;
    const size_t words = geometry_words(size_x, size_y, size_z);
    bool complete;
    if (size_z == 64) {
        // Columns are whole word pairs: the decode writes each one, and only the columns a
        // failed decode never reached are filled solid afterwards.
        size_t written = 0;
        complete = decode_columns<true>(map, bytes, length, &written);
        if (written < columns)
            std::memset(map->geometry + 2 * written, 0xFF, (words - 2 * written) * sizeof(uint32_t));
    } else {
        std::memset(map->geometry, 0xFF, words * sizeof(uint32_t));
        size_t written = 0;
        complete = decode_columns<false>(map, bytes, length, &written);
    }
    if (complete)
        apply_seam(map);
    trim_tiles(map);
    return complete;
}

}  // namespace

bool vxl_create(VxlMap* map, unsigned size_x, unsigned size_y, unsigned size_z,
                const void* data, size_t length) {
    map_allocate(map, size_x, size_y, size_z, data ? tile_share(size_x, size_y, size_z, length) : kTileStartCapacity);
    return decode_into(map, size_x, size_y, size_z, data, length);
}

bool vxl_replace(VxlMap* map, unsigned size_x, unsigned size_y, unsigned size_z, const void* data,
                 size_t length) {
    if (!map->tiles || map->size_x != size_x || map->size_y != size_y || map->size_z != size_z) {
        vxl_free(map);
        return vxl_create(map, size_x, size_y, size_z, data, length);
    }
    const uint32_t capacity = data ? tile_share(size_x, size_y, size_z, length) : kTileStartCapacity;
    const size_t tile_count = size_t(tiles_across(size_x)) * tiles_across(size_y);
    for (size_t i = 0; i < tile_count; i++) {
        VxlTile* tile = &map->tiles[i];
        tile->count = 0;
        if (tile->capacity < capacity)
            tile_set_capacity(tile, capacity);
    }
    return decode_into(map, size_x, size_y, size_z, data, length);
}

size_t vxl_write_memory(const VxlMap* map, std::vector<uint8_t>* out) {
    // A close guess of the size up front (a colour is four bytes, most columns take one or
    // two headers), so a reused vector is not zero-filled again and a new one grows rarely.
    size_t colors = 0;
    size_t tile_count = size_t(tiles_across(map->size_x)) * tiles_across(map->size_y);
    for (size_t i = 0; i < tile_count; i++)
        colors += map->tiles[i].count;
    size_t guess = 4 * colors + 8 * size_t(map->size_x) * map->size_y + column_bound(map->size_z);
    if (out->size() < guess)
        out->resize(guess);
    Writer writer{};
    writer.memory = out;
    encode_map(map, &writer);
    out->resize(writer.pos);
    return writer.pos;
}

size_t vxl_write_file(const VxlMap* map, const char* path) {
    FILE* file = std::fopen(path, "wb");
    if (!file) {
        log_debug("cannot create map file '%s'", path);
        return 0;
    }
    Writer writer{};
    writer.file = file;
    writer.capacity = 256 * 1024;
    writer.buffer = static_cast<uint8_t*>(std::malloc(writer.capacity));
    if (!writer.buffer)
        FATAL_ALLOC("vxl_write_file");
    encode_map(map, &writer);
    if (!writer.failed && std::fwrite(writer.buffer, 1, writer.pos, file) != writer.pos)
        writer.failed = true;
    size_t total = writer.flushed + writer.pos;
    std::free(writer.buffer);
    if (std::fclose(file) != 0)
        writer.failed = true;
    if (writer.failed) {
        log_debug("writing map file '%s' failed", path);
        return 0;
    }
    return total;
}
