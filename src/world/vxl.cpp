// vxl.cpp — the voxel map store: solidity bits, sorted per-chunk colour lists, VXL decoding and encoding.
#include "world/vxl.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/log.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

std::shared_mutex map_lock;

namespace {

// Room every chunk list starts with.
constexpr uint32_t kChunkStartCapacity = 512;
// 0x7F: the shade byte written with every colour.
constexpr uint32_t kWriteShade = 0x7Fu << 24;

inline uint32_t make_key(uint32_t x, uint32_t y, uint32_t z) {
    return y << 20 | x << 8 | z;
}

inline uint32_t wrap(uint32_t v, uint32_t size) {
    // Every real map is 512 wide, so the mask saves a division on the hot query path.
    return (size & (size - 1)) == 0 ? v & (size - 1) : v % size;
}

inline uint64_t low_mask(unsigned n) {  // bits 0 .. n - 1, n <= 64
    return n >= 64 ? ~uint64_t(0) : (uint64_t(1) << n) - 1;
}

inline uint64_t range_mask(unsigned from, unsigned to) {  // bits from .. to - 1
    return low_mask(to) & ~low_mask(from);
}

inline uint32_t load_le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline void store_le32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

inline unsigned chunks_across(unsigned size) {
    return (size + VXL_CHUNK_SIZE - 1) / VXL_CHUNK_SIZE;
}

inline size_t geometry_words(unsigned sx, unsigned sy, unsigned sz) {
    return (size_t(sx) * sy * sz + 31) / 32;
}

inline size_t column_index(const VxlMap* map, uint32_t x, uint32_t y) {
    return x + size_t(map->size_x) * y;
}

inline bool bit_get(const uint32_t* words, size_t i) {
    return words[i >> 5] >> (i & 31) & 1;
}

// The solidity of one column as bits z = 0 .. size_z - 1. Every real map is 64 deep, which
// makes a column two whole words; other depths take the bit-by-bit path.
inline uint64_t column_read(const uint32_t* words, unsigned size_z, size_t column) {
    if (size_z == 64)
        return words[2 * column] | uint64_t(words[2 * column + 1]) << 32;
    uint64_t bits = 0;
    size_t base = column * size_z;
    for (unsigned z = 0; z < size_z; z++)
        bits |= uint64_t(bit_get(words, base + z)) << z;
    return bits;
}

inline void column_write(uint32_t* words, unsigned size_z, size_t column, uint64_t bits) {
    if (size_z == 64) {
        words[2 * column] = uint32_t(bits);
        words[2 * column + 1] = uint32_t(bits >> 32);
        return;
    }
    size_t base = column * size_z;
    for (unsigned z = 0; z < size_z; z++) {
        size_t i = base + z;
        uint32_t m = uint32_t(1) << (i & 31);
        if (bits >> z & 1)
            words[i >> 5] |= m;
        else
            words[i >> 5] &= ~m;
    }
}

inline VxlChunk* chunk_at(const VxlMap* map, uint32_t x, uint32_t y) {
    return &map->chunks[(y / VXL_CHUNK_SIZE) * chunks_across(map->size_x) + x / VXL_CHUNK_SIZE];
}

// Index of the first entry whose key is not below key.
inline uint32_t lower_bound(const VxlBlock* blocks, uint32_t count, uint32_t key) {
    uint32_t lo = 0, n = count;
    while (n > 0) {
        uint32_t half = n / 2;
        if (blocks[lo + half].key < key) {
            lo += half + 1;
            n -= half + 1;
        } else {
            n = half;
        }
    }
    return lo;
}

inline const VxlBlock* find_block(const VxlBlock* blocks, uint32_t count, uint32_t key) {
    uint32_t i = lower_bound(blocks, count, key);
    return i < count && blocks[i].key == key ? &blocks[i] : nullptr;
}

void chunk_set_capacity(VxlChunk* chunk, uint32_t capacity) {
    void* grown = std::realloc(chunk->blocks, size_t(capacity) * sizeof(VxlBlock));
    if (!grown)
        FATAL_ALLOC("vxl chunk list");
    chunk->blocks = static_cast<VxlBlock*>(grown);
    chunk->capacity = capacity;
}

// Doubles the capacity until needed entries fit.
void chunk_reserve(VxlChunk* chunk, uint32_t needed) {
    if (needed <= chunk->capacity)
        return;
    uint32_t capacity = std::max<uint32_t>(chunk->capacity, 1);
    while (capacity < needed)
        capacity *= 2;
    chunk_set_capacity(chunk, capacity);
}

void chunk_insert(VxlChunk* chunk, uint32_t key, uint32_t color) {
    uint32_t i = lower_bound(chunk->blocks, chunk->count, key);
    if (i < chunk->count && chunk->blocks[i].key == key) {
        chunk->blocks[i].color = color;
        return;
    }
    chunk_reserve(chunk, chunk->count + 1);
    std::memmove(chunk->blocks + i + 1, chunk->blocks + i, (chunk->count - i) * sizeof(VxlBlock));
    chunk->blocks[i] = VxlBlock{key, color};
    chunk->count++;
}

void chunk_erase(VxlChunk* chunk, uint32_t key) {
    uint32_t i = lower_bound(chunk->blocks, chunk->count, key);
    if (i >= chunk->count || chunk->blocks[i].key != key)
        return;
    std::memmove(chunk->blocks + i, chunk->blocks + i + 1,
                 (chunk->count - i - 1) * sizeof(VxlBlock));
    chunk->count--;
    if (chunk->capacity > 1 && chunk->capacity >= 4 * chunk->count)
        chunk_set_capacity(chunk, chunk->capacity / 2);
}

void map_allocate(VxlMap* map, unsigned sx, unsigned sy, unsigned sz, uint32_t capacity) {
    assert(sx >= 1 && sx <= 4096 && sy >= 1 && sy <= 4096 && "vxl: map width past the key's 12 bits");
    assert(sz >= 1 && sz <= 64 && "vxl: map depth past the 64-bit column");
    map->size_x = sx;
    map->size_y = sy;
    map->size_z = sz;
    size_t chunk_count = size_t(chunks_across(sx)) * chunks_across(sy);
    map->chunks = static_cast<VxlChunk*>(std::calloc(chunk_count, sizeof(VxlChunk)));
    map->geometry = static_cast<uint32_t*>(std::malloc(geometry_words(sx, sy, sz) * sizeof(uint32_t)));
    if (!map->chunks || !map->geometry)
        FATAL_ALLOC("vxl_create");
    for (size_t i = 0; i < chunk_count; i++)
        chunk_set_capacity(&map->chunks[i], capacity);
}

void create_empty(VxlMap* map) {
    std::memset(map->geometry, 0,
                geometry_words(map->size_x, map->size_y, map->size_z) * sizeof(uint32_t));
    uint32_t bottom = map->size_z - 1;
    for (uint32_t y = 0; y < map->size_y; y++) {
        for (uint32_t x = 0; x < map->size_x; x++) {
            column_write(map->geometry, map->size_z, column_index(map, x, y), uint64_t(1) << bottom);
            VxlChunk* chunk = chunk_at(map, x, y);
            // Columns arrive in key order, so appending keeps each list sorted.
            chunk_reserve(chunk, chunk->count + 1);
            chunk->blocks[chunk->count++] = VxlBlock{make_key(x, y, bottom), VXL_DEFAULT_COLOR};
        }
    }
}

// Appends n cells of consecutive keys with their colour words from the file (end: the
// end of the data).
inline void append_colors(VxlChunk* chunk, uint32_t key, const uint8_t* src, uint32_t n,
                          const uint8_t* end) {
    // Three entries of slack let whole groups of four be written past the count.
    if (chunk->count + n + 3 > chunk->capacity)
        chunk_reserve(chunk, chunk->count + n + 3);
    VxlBlock* out = chunk->blocks + chunk->count;
    uint32_t i = 0;
#if defined(__SSE2__)
    // Four cells at a time: interleave four keys with four colour words (x86 is
    // little-endian, as the file is). Most runs are one to three cells, so the group is
    // written whole whenever the data holds 16 bytes at the run: entries past n are
    // scratch above the count, bytes past the run belong to the following span.
    if (size_t(end - src) >= 4 * ((size_t(n) + 3) & ~size_t(3))) {
        __m128i keys = _mm_add_epi32(_mm_set1_epi32(int(key)), _mm_setr_epi32(0, 1, 2, 3));
        const __m128i four = _mm_set1_epi32(4);
        for (; i < n; i += 4) {
            __m128i colors = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 4 * i));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_unpacklo_epi32(keys, colors));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 2), _mm_unpackhi_epi32(keys, colors));
            keys = _mm_add_epi32(keys, four);
        }
        chunk->count += n;
        return;
    }
#endif
    (void)end;
    for (; i < n; i++)
        out[i] = VxlBlock{key + i, load_le32(src + 4 * i)};
    chunk->count += n;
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
    const uint8_t* end = data + length;
    size_t p = 0;
    size_t column = 0;
    for (uint32_t y = 0; y < map->size_y; y++) {
        for (uint32_t x = 0; x < map->size_x; x++, column++) {
            if (length - p < 4) [[unlikely]] {
                log_reject("data ends", x, y, p);
                *written = column;
                return false;
            }
            VxlChunk* chunk = chunk_at(map, x, y);
            const uint32_t column_key = make_key(x, y, 0);
            uint64_t bits = all;
            bool first = true;
            for (;;) {
                const uint8_t* span = data + p;
                uint32_t n = span[0], s = span[1], e = span[2], a = span[3];
                // The top run's length in the format's 8-bit arithmetic: S = 0 with an
                // empty run stores E = 255.
                uint32_t top = uint8_t(e + 1 - s);
                size_t span_bytes = n != 0 ? 4 * size_t(n) : 4 * size_t(top + 1);
                if (s + top > sz || (n != 0 && n < top + 1) || (!first && a > s)) [[unlikely]] {
                    log_reject("span out of order or past the bottom", x, y, p);
                    column_write(map->geometry, sz, column, bits);
                    *written = column + 1;
                    return false;
                }
                if (span_bytes > length - p) [[unlikely]] {
                    log_reject("data ends", x, y, p);
                    column_write(map->geometry, sz, column, bits);
                    *written = column + 1;
                    return false;
                }
                if (a < s)
                    bits &= ~range_mask(a, s);
                append_colors(chunk, column_key + s, span + 4, top, end);
                if (n == 0) {
                    p += span_bytes;
                    break;
                }
                size_t next = p + span_bytes;
                if (length - next < 4) [[unlikely]] {
                    log_reject("data ends", x, y, next);
                    column_write(map->geometry, sz, column, bits);
                    *written = column + 1;
                    return false;
                }
                // The bottom run sits directly above the next span's air; it must lie
                // below this span's top run and inside the map.
                uint32_t k = n - 1 - top;
                uint32_t next_air = data[next + 3];
                if (next_air > sz || next_air < k || next_air - k < s + top) [[unlikely]] {
                    log_reject("bottom run out of order or past the bottom", x, y, next);
                    column_write(map->geometry, sz, column, bits);
                    *written = column + 1;
                    return false;
                }
                append_colors(chunk, column_key + next_air - k, span + 4 + 4 * top, k, end);
                p = next;
                first = false;
            }
            column_write(map->geometry, sz, column, bits);
        }
    }
    *written = column;
    return true;
}

inline uint32_t chunk_index_of_key(const VxlMap* map, uint32_t key) {
    uint32_t x = key >> 8 & 0xFFF, y = key >> 20;
    return (y / VXL_CHUNK_SIZE) * chunks_across(map->size_x) + x / VXL_CHUNK_SIZE;
}

// The cells of a column that have a stored colour, as bits.
uint64_t column_colored(const VxlMap* map, uint32_t x, uint32_t y) {
    const VxlChunk* chunk = chunk_at(map, x, y);
    uint32_t column_key = make_key(x, y, 0);
    uint64_t bits = 0;
    for (uint32_t i = lower_bound(chunk->blocks, chunk->count, column_key);
         i < chunk->count && chunk->blocks[i].key >> 8 == column_key >> 8; i++)
        bits |= uint64_t(1) << (chunk->blocks[i].key & 0xFF);
    return bits;
}

// Merges sorted, distinct keys into a chunk with the default colour; keys the chunk
// already holds keep their colour.
void chunk_merge_defaults(VxlChunk* chunk, const uint32_t* keys, uint32_t n) {
    uint32_t fresh = 0;
    for (uint32_t i = 0, j = 0; j < n; j++) {
        while (i < chunk->count && chunk->blocks[i].key < keys[j])
            i++;
        if (i >= chunk->count || chunk->blocks[i].key != keys[j])
            fresh++;
    }
    if (fresh == 0)
        return;
    chunk_reserve(chunk, chunk->count + fresh);
    int64_t i = int64_t(chunk->count) - 1, j = int64_t(n) - 1, w = int64_t(chunk->count + fresh) - 1;
    while (j >= 0) {
        if (i >= 0 && chunk->blocks[i].key > keys[j]) {
            chunk->blocks[w--] = chunk->blocks[i--];
        } else if (i >= 0 && chunk->blocks[i].key == keys[j]) {
            j--;
        } else {
            chunk->blocks[w--] = VxlBlock{keys[j--], VXL_DEFAULT_COLOR};
        }
    }
    chunk->count += fresh;
}

// A cell on one edge faces the opposite edge's cell in the wrapped world: a solid cell
// facing air there is a surface cell and needs a colour.
void apply_seam(VxlMap* map) {
    const unsigned sx = map->size_x, sy = map->size_y, sz = map->size_z;
    std::vector<std::pair<uint32_t, uint32_t>> adds;  // (chunk, key)
    auto add_cells = [&](uint32_t x, uint32_t y, uint64_t cells) {
        for (uint64_t m = cells & ~column_colored(map, x, y); m; m &= m - 1) {
            uint32_t key = make_key(x, y, uint32_t(std::countr_zero(m)));
            adds.push_back({chunk_index_of_key(map, key), key});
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
        uint32_t chunk = adds[i].first;
        keys.clear();
        for (; i < adds.size() && adds[i].first == chunk; i++)
            keys.push_back(adds[i].second);
        chunk_merge_defaults(&map->chunks[chunk], keys.data(), uint32_t(keys.size()));
    }
}

// Gives back the growth slack of the decode; edits double the lists again as they need.
void trim_chunks(VxlMap* map) {
    size_t chunk_count = size_t(chunks_across(map->size_x)) * chunks_across(map->size_y);
    for (size_t i = 0; i < chunk_count; i++) {
        VxlChunk* chunk = &map->chunks[i];
        uint32_t want = std::max<uint32_t>(chunk->count, 1);
        if (chunk->capacity > want)
            chunk_set_capacity(chunk, want);
    }
}

// Largest encoding of one column: a header per span (at most size_z + 1 spans) and at
// most one colour per cell.
inline size_t column_bound(unsigned size_z) {
    return 4 * (size_t(size_z) + 1) + 4 * size_t(size_z);
}

// Encodes one column from its solidity and its coloured cells (ascending z). Each group of
// coloured cells becomes the top run of a span; a span whose solid run goes on without air
// ends with N != 0 and the next span's A = S, so colours deep in a solid run survive too.
// stored: the cells that have an entry in cells.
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
            store_le32(dst + 4 * i, (run[i].color & 0xFFFFFF) | kWriteShade);
        return dst + 4 * count;
    };
    uint8_t* w = out;
    unsigned z = 0, air = 0;
    for (;;) {
        uint64_t below = solid & ~low_mask(z);
        unsigned s = below ? unsigned(std::countr_zero(below)) : sz;
        unsigned top = s < sz ? unsigned(std::countr_one(colored >> s)) : 0;
        top = std::min(top, sz - s);
        unsigned after_top = s + top;
        uint64_t gap = ~solid & all & ~low_mask(after_top);
        unsigned r = gap ? unsigned(std::countr_zero(gap)) : sz;  // first air below the run
        uint64_t inner = colored & range_mask(after_top, r);
        uint8_t* header = w;
        header[1] = uint8_t(s);
        header[2] = uint8_t(s + top - 1);  // 255 for an empty run at z = 0, as the format has it
        header[3] = uint8_t(air);
        w = put_colors(w + 4, s, top);
        unsigned next_air, bottom = 0;
        if (r == sz && inner == 0) {
            header[0] = 0;
            return size_t(w - out);
        }
        if (inner == 0) {
            next_air = r;  // plain air gap follows
        } else if (r < sz && (colored >> (r - 1) & 1)) {
            // The coloured suffix above the air is the bottom run, when nothing coloured
            // lies between it and the top run.
            uint64_t plain = ~colored & range_mask(after_top, r);
            unsigned suffix = 64 - unsigned(std::countl_zero(plain));
            uint64_t rest = inner & ~range_mask(suffix, r);
            if (rest) {
                next_air = unsigned(std::countr_zero(rest));
            } else {
                bottom = r - suffix;
                next_air = r;
                w = put_colors(w, suffix, bottom);
            }
        } else {
            next_air = unsigned(std::countr_zero(inner));
        }
        header[0] = uint8_t(top + 1 + bottom);
        air = next_air;
        z = next_air;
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
        if (writer->pos + bound > v.size()) {
            if (writer->pos + bound > v.capacity())
                v.reserve(std::max(2 * v.capacity(), writer->pos + bound));
            v.resize(writer->pos + bound);
        }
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
    std::vector<uint32_t> cursors(size_t(chunks_across(map->size_x)) * chunks_across(map->size_y), 0);
    for (uint32_t y = 0; y < map->size_y; y++) {
        for (uint32_t x = 0; x < map->size_x; x++) {
            size_t ci = (y / VXL_CHUNK_SIZE) * chunks_across(map->size_x) + x / VXL_CHUNK_SIZE;
            const VxlChunk* chunk = &map->chunks[ci];
            // Columns are visited in key order, so each chunk's cursor only moves forward.
            uint32_t begin = cursors[ci], end = begin;
            uint32_t column_key = make_key(x, y, 0) >> 8;
            uint64_t stored = 0;
            for (; end < chunk->count && chunk->blocks[end].key >> 8 == column_key; end++)
                stored |= uint64_t(1) << (chunk->blocks[end].key & 0xFF);
            cursors[ci] = end;
            uint64_t solid = column_read(map->geometry, sz, column_index(map, x, y));
            uint8_t* out = writer_room(writer, bound);
            writer->pos += encode_column(out, sz, solid, chunk->blocks + begin, stored);
        }
    }
}

}  // namespace

bool vxl_create(VxlMap* map, unsigned size_x, unsigned size_y, unsigned size_z,
                const void* data, size_t length) {
    if (!data) {
        map_allocate(map, size_x, size_y, size_z, kChunkStartCapacity);
        create_empty(map);
        return true;
    }
    // Each colour takes four bytes of data, so an even share of them bounds most chunks'
    // lists from above: sized so, they rarely grow (and copy) during the decode, and the
    // trim afterwards gives back the rest.
    size_t chunk_count = size_t(chunks_across(size_x)) * chunks_across(size_y);
    size_t share = std::min<size_t>(length / 4 / chunk_count, VXL_CHUNK_SIZE * VXL_CHUNK_SIZE * size_z);
    map_allocate(map, size_x, size_y, size_z, std::max<uint32_t>(kChunkStartCapacity, uint32_t(share)));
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
    trim_chunks(map);
    return complete;
}

void vxl_free(VxlMap* map) {
    if (map->chunks) {
        size_t chunk_count = size_t(chunks_across(map->size_x)) * chunks_across(map->size_y);
        for (size_t i = 0; i < chunk_count; i++)
            std::free(map->chunks[i].blocks);
    }
    std::free(map->chunks);
    std::free(map->geometry);
    *map = VxlMap{};
}

bool vxl_is_solid(const VxlMap* map, int x, int y, int z) {
    if (!map)
        return true;
    if (z < 0)
        return false;
    if (unsigned(z) >= map->size_z)
        return true;
    uint32_t wx = wrap(uint32_t(x), map->size_x), wy = wrap(uint32_t(y), map->size_y);
    return bit_get(map->geometry, z + size_t(map->size_z) * (wx + size_t(map->size_x) * wy));
}

uint32_t vxl_get_color(const VxlMap* map, int x, int y, int z) {
    if (x < 0 || y < 0 || z < 0 || unsigned(x) >= map->size_x || unsigned(y) >= map->size_y ||
        unsigned(z) >= map->size_z)
        return 0;
    if (!bit_get(map->geometry, z + size_t(map->size_z) * column_index(map, uint32_t(x), uint32_t(y))))
        return 0;
    const VxlChunk* chunk = chunk_at(map, uint32_t(x), uint32_t(y));
    const VxlBlock* block = find_block(chunk->blocks, chunk->count, make_key(uint32_t(x), uint32_t(y), uint32_t(z)));
    return block ? block->color : VXL_DEFAULT_COLOR;
}

bool vxl_is_surface(const VxlMap* map, int x, int y, int z) {
    if (z < 0)
        return true;
    // Neighbours in unsigned arithmetic: x and y wrap anyway, and z + 1 must not overflow.
    auto step = [](int v, int d) { return int(unsigned(v) + unsigned(d)); };
    return !vxl_is_solid(map, step(x, 1), y, z) || !vxl_is_solid(map, step(x, -1), y, z) ||
           !vxl_is_solid(map, x, step(y, 1), z) || !vxl_is_solid(map, x, step(y, -1), z) ||
           !vxl_is_solid(map, x, y, z - 1) || !vxl_is_solid(map, x, y, step(z, 1));
}

namespace {

inline bool in_map(const VxlMap* map, int x, int y, int z) {
    return x >= 0 && y >= 0 && z >= 0 && unsigned(x) < map->size_x && unsigned(y) < map->size_y &&
           unsigned(z) < map->size_z;
}

struct Cell {
    int x, y, z;
    bool valid;
};

// The six neighbours in the order edits visit them: y + 1, y - 1, x + 1, x - 1 (wrapped),
// then z + 1 and z - 1 when inside the map.
void neighbours(const VxlMap* map, int x, int y, int z, Cell out[6]) {
    int sx = int(map->size_x), sy = int(map->size_y), sz = int(map->size_z);
    out[0] = {x, (y + 1) % sy, z, true};
    out[1] = {x, (y + sy - 1) % sy, z, true};
    out[2] = {(x + 1) % sx, y, z, true};
    out[3] = {(x + sx - 1) % sx, y, z, true};
    out[4] = {x, y, z + 1, z + 1 < sz};
    out[5] = {x, y, z - 1, z >= 1};
}

void cell_set_bit(VxlMap* map, int x, int y, int z, bool solid) {
    size_t i = size_t(z) + size_t(map->size_z) * column_index(map, uint32_t(x), uint32_t(y));
    uint32_t m = uint32_t(1) << (i & 31);
    if (solid)
        map->geometry[i >> 5] |= m;
    else
        map->geometry[i >> 5] &= ~m;
}

inline uint32_t cell_key(int x, int y, int z) {
    return make_key(uint32_t(x), uint32_t(y), uint32_t(z));
}

}  // namespace

void vxl_set(VxlMap* map, int x, int y, int z, uint32_t color) {
    if (!in_map(map, x, y, z))
        return;
    cell_set_bit(map, x, y, z, true);
    if (vxl_is_surface(map, x, y, z))
        chunk_insert(chunk_at(map, uint32_t(x), uint32_t(y)), cell_key(x, y, z), color);
    Cell around[6];
    neighbours(map, x, y, z, around);
    for (const Cell& c : around)
        if (c.valid && !vxl_is_surface(map, c.x, c.y, c.z))
            chunk_erase(chunk_at(map, uint32_t(c.x), uint32_t(c.y)), cell_key(c.x, c.y, c.z));
}

void vxl_remove(VxlMap* map, int x, int y, int z) {
    if (!in_map(map, x, y, z) || unsigned(z) >= map->size_z - 1)
        return;
    Cell around[6];
    neighbours(map, x, y, z, around);
    bool covered[6];
    for (int i = 0; i < 6; i++) {
        const Cell& c = around[i];
        covered[i] = c.valid && vxl_is_solid(map, c.x, c.y, c.z) && !vxl_is_surface(map, c.x, c.y, c.z);
    }
    chunk_erase(chunk_at(map, uint32_t(x), uint32_t(y)), cell_key(x, y, z));
    cell_set_bit(map, x, y, z, false);
    for (int i = 0; i < 6; i++) {
        const Cell& c = around[i];
        if (covered[i] && vxl_is_surface(map, c.x, c.y, c.z))
            chunk_insert(chunk_at(map, uint32_t(c.x), uint32_t(c.y)), cell_key(c.x, c.y, c.z),
                         VXL_DEFAULT_COLOR);
    }
}

size_t vxl_write_memory(const VxlMap* map, std::vector<uint8_t>* out) {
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

void vxl_snapshot(const VxlMap* map, VxlSnapshot* snapshot, unsigned x, unsigned y) {
    if (x >= map->size_x || y >= map->size_y)
        return;
    size_t words = geometry_words(map->size_x, map->size_y, map->size_z);
    if (!snapshot->geometry || geometry_words(snapshot->size_x, snapshot->size_y, snapshot->size_z) != words) {
        std::free(snapshot->geometry);
        snapshot->geometry = static_cast<uint32_t*>(std::malloc(words * sizeof(uint32_t)));
        if (!snapshot->geometry)
            FATAL_ALLOC("vxl_snapshot");
    }
    snapshot->size_x = map->size_x;
    snapshot->size_y = map->size_y;
    snapshot->size_z = map->size_z;
    std::memcpy(snapshot->geometry, map->geometry, words * sizeof(uint32_t));
    const VxlChunk* chunk = chunk_at(map, x, y);
    if (chunk->count > snapshot->capacity) {
        std::free(snapshot->blocks);
        snapshot->blocks = static_cast<VxlBlock*>(std::malloc(chunk->count * sizeof(VxlBlock)));
        if (!snapshot->blocks)
            FATAL_ALLOC("vxl_snapshot");
        snapshot->capacity = chunk->count;
    }
    if (chunk->count)
        std::memcpy(snapshot->blocks, chunk->blocks, chunk->count * sizeof(VxlBlock));
    snapshot->count = chunk->count;
}

bool vxl_snapshot_is_solid(const VxlSnapshot* snapshot, int x, int y, int z) {
    if (unsigned(x) >= snapshot->size_x || unsigned(y) >= snapshot->size_y ||
        unsigned(z) >= snapshot->size_z)
        return true;
    return bit_get(snapshot->geometry,
                   unsigned(z) + size_t(snapshot->size_z) * (unsigned(x) + size_t(snapshot->size_x) * unsigned(y)));
}

uint32_t vxl_snapshot_get_color(const VxlSnapshot* snapshot, int x, int y, int z) {
    if (unsigned(x) >= snapshot->size_x || unsigned(y) >= snapshot->size_y ||
        unsigned(z) >= snapshot->size_z)
        return 0;
    const VxlBlock* block = find_block(snapshot->blocks, snapshot->count, cell_key(x, y, z));
    return block ? block->color & 0xFFFFFF : 0;
}

void vxl_snapshot_free(VxlSnapshot* snapshot) {
    std::free(snapshot->geometry);
    std::free(snapshot->blocks);
    *snapshot = VxlSnapshot{};
}
