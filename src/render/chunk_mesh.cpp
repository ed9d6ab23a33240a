// chunk_mesh.cpp — turns a snapshot of one chunk into quads: per-block with light, or greedy.
#include "render/chunk_mesh.h"

#include <bit>
#include <cassert>
#include <cstring>
#include <utility>

#include "core/color.h"
#include "world/coords.h"

namespace {

constexpr int kChunk = 16;

// Faces in the order they are tested and emitted: -y, +y, -x, +x (map axes), top, bottom.
enum Face { FACE_NEG_Y, FACE_POS_Y, FACE_NEG_X, FACE_POS_X, FACE_TOP, FACE_BOTTOM, FACE_COUNT };
static_assert(int(FACE_COUNT) == int(CHUNK_FACES) && int(FACE_NEG_Y) == int(CHUNK_FACE_NEG_Y) && int(FACE_BOTTOM) == int(CHUNK_FACE_BOTTOM),
              "chunk_mesh: the face order is the ranges' order");

// Face shades 0.875, 0.625, 0.75, 0.75, 1.0 and 0.5 in eighths: colour × shade × occlusion
// factor is exact in these units, so integer products give the truncated products bit for bit.
constexpr int kShadeEighths[FACE_COUNT] = {7, 5, 6, 6, 8, 4};

// The neighbour each face looks at, in map axes (x, y, z with z growing downwards).
constexpr int kNormal[FACE_COUNT][3] = {{0, -1, 0}, {0, 1, 0}, {-1, 0, 0}, {1, 0, 0}, {0, 0, -1}, {0, 0, 1}};

// Unit-face corners as offsets (x, height, y) from the cell's low corner in OpenGL axes,
// counter-clockwise as seen from outside.
constexpr int kCorners[FACE_COUNT][4][3] = {
    {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}},  // -y
    {{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}},  // +y
    {{0, 0, 0}, {0, 0, 1}, {0, 1, 1}, {0, 1, 0}},  // -x
    {{1, 0, 0}, {1, 1, 0}, {1, 1, 1}, {1, 0, 1}},  // +x
    {{0, 1, 0}, {0, 1, 1}, {1, 1, 1}, {1, 1, 0}},  // top
    {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}},  // bottom
};

// The 3 x 3 x 3 neighbourhood of a cell as 27 bits: three bits (z - 1, z, z + 1) per column,
// columns in the order (dy + 1) * 3 + (dx + 1).
constexpr int near_bit(int dx, int dy, int dz) {
    return ((dy + 1) * 3 + (dx + 1)) * 3 + (dz + 1);
}

// For every face corner the three cells of the layer in front of the face that touch it.
struct AoCorner {
    uint8_t side1, side2, corner;
};

struct AoTable {
    AoCorner at[FACE_COUNT][4];
};

constexpr AoTable make_ao_table() {
    AoTable table{};
    for (int f = 0; f < FACE_COUNT; f++) {
        for (int c = 0; c < 4; c++) {
            const int* g = kCorners[f][c];
            // OpenGL offsets to map directions: x as is, height up is z down, OpenGL z is map y.
            int d[3] = {g[0] ? 1 : -1, g[2] ? 1 : -1, g[1] ? -1 : 1};
            int axis_a = -1, axis_b = -1;
            for (int a = 0; a < 3; a++) {
                if (kNormal[f][a] != 0)
                    continue;
                if (axis_a < 0)
                    axis_a = a;
                else
                    axis_b = a;
            }
            int s1[3] = {kNormal[f][0], kNormal[f][1], kNormal[f][2]};
            int s2[3] = {kNormal[f][0], kNormal[f][1], kNormal[f][2]};
            int cc[3] = {kNormal[f][0], kNormal[f][1], kNormal[f][2]};
            s1[axis_a] += d[axis_a];
            s2[axis_b] += d[axis_b];
            cc[axis_a] += d[axis_a];
            cc[axis_b] += d[axis_b];
            table.at[f][c] = {uint8_t(near_bit(s1[0], s1[1], s1[2])), uint8_t(near_bit(s2[0], s2[1], s2[2])),
                              uint8_t(near_bit(cc[0], cc[1], cc[2]))};
        }
    }
    return table;
}

constexpr AoTable kAo = make_ao_table();

// The neighbourhood of cell z from the nine columns around it (order (dy + 1) * 3 + (dx + 1)):
// cells z - 1, z, z + 1 of each column as three bits; above the map is air, below it solid.
inline uint32_t neighbourhood(const uint64_t columns[9], int z) {
    uint32_t near = 0;
    if (z > 0 && z < 63) {
        for (int i = 0; i < 9; i++)
            near |= uint32_t((columns[i] >> (z - 1)) & 7) << (3 * i);
    } else if (z == 0) {
        for (int i = 0; i < 9; i++)
            near |= uint32_t((columns[i] & 3) << 1) << (3 * i);
    } else {
        for (int i = 0; i < 9; i++)
            near |= uint32_t((columns[i] >> 62) | 4) << (3 * i);
    }
    return near;
}

// Corner offsets of every face flattened to 12 values (x, height, y per corner).
struct FlatCorners {
    int16_t at[FACE_COUNT][12];
};

constexpr FlatCorners make_flat_corners() {
    FlatCorners flat{};
    for (int f = 0; f < FACE_COUNT; f++)
        for (int c = 0; c < 4; c++)
            for (int a = 0; a < 3; a++)
                flat.at[f][c * 3 + a] = int16_t(kCorners[f][c][a]);
    return flat;
}

constexpr FlatCorners kFlatCorners = make_flat_corners();

// The same offsets as three little-endian words of four 16-bit lanes, in storage order.
struct CornerWords {
    uint64_t at[FACE_COUNT][3];
};

constexpr CornerWords make_corner_words() {
    CornerWords words{};
    for (int f = 0; f < FACE_COUNT; f++)
        for (int i = 0; i < 12; i++)
            words.at[f][i / 4] |= uint64_t(uint16_t(kFlatCorners.at[f][i])) << (16 * (i % 4));
    return words;
}

constexpr CornerWords kCornerWords = make_corner_words();
static_assert(std::endian::native == std::endian::little, "chunk_mesh: corner words are stored little-endian");

// Sunlight: 127 less 20 - 2k for every solid cell (x, y - k, z - k), k = 1..9. Shifting the
// column at y - k up by k lines cell z - k up with z; cells above the map shift in as air.
template <class Source, int... K>
inline int sunlight(const Source& src, int lx, int ly, int z, std::integer_sequence<int, K...>) {
    return 127 - (... + (int(((src.column(lx, ly - (K + 1)) << (K + 1)) >> z) & 1) * (18 - 2 * K)));
}

inline uint32_t rgba(int r, int g, int b) {
    return 0xFF000000u | uint32_t(b) << 16 | uint32_t(g) << 8 | uint32_t(r);
}

// Sources of columns: chunk-local (lx, ly) with lx in -1..16 and ly in -9..16.
struct ColumnSource {
    const MeshSnapshot* s;
    int origin_x, origin_y;
    const VxlBlock* blocks;
    uint32_t count;
    uint64_t column(int lx, int ly) const { return mesh_snapshot_column(s, lx, ly); }
};

// Sunlit base colour (red low, 0x00BBGGRR) of every listed cell, [column ly * 16 + lx][z];
// read only where the column's listed bit is set, so it is never cleared.
thread_local uint32_t naive_base[kChunk * kChunk][64];

// The face's shade applied to a base colour, alpha 255.
inline uint32_t shaded(uint32_t base, int eighths) {
    return rgba(int(base & 0xFF) * eighths >> 3, int((base >> 8) & 0xFF) * eighths >> 3,
                int((base >> 16) & 0xFF) * eighths >> 3);
}

// Face-major: every quad of one direction before the next, so a chunk's mesh is six ranges
// the draw can pick from. A column's listed cells are a bit set; a face shows where the
// listed cell's neighbour is not solid, and its colour is read by the cell's height.
template <class Source>
int mesh_naive(const Source& src, Tesselator* t, bool ambient_occlusion, uint32_t range_quads[CHUNK_RANGES]) {
    uint64_t listed[kChunk * kChunk] = {};
    // Cells some sunlight-shading cell lines up with: bit z set when a column up to nine rows
    // towards -y has cell z - k solid. Where it is clear the light is the full 127.
    uint64_t shadowed[kChunk * kChunk];
    for (int ly = 0; ly < kChunk; ly++)
        for (int lx = 0; lx < kChunk; lx++) {
            uint64_t m = 0;
            for (int k = 1; k <= 9; k++)
                m |= src.column(lx, ly - k) << k;
            shadowed[ly * kChunk + lx] = m;
        }

    int max_height = 0;
    uint32_t(&base)[kChunk * kChunk][64] = naive_base;
    for (uint32_t i = 0; i < src.count; i++) {
        const uint32_t key = src.blocks[i].key;
        const uint32_t color = src.blocks[i].color;
        const int z = int(key & 0xFF);
        const int lx = int((key >> 8) & 0xFFF) - src.origin_x, ly = int(key >> 20) - src.origin_y;
        assert(lx >= 0 && lx < kChunk && ly >= 0 && ly < kChunk && z < 64 && "chunk_mesh: block outside its chunk");
        const int column = ly * kChunk + lx;
        listed[column] |= 1ull << z;
        const int h = coords_height_of_depth(z);
        if (h > max_height)
            max_height = h;
        if (!((shadowed[column] >> z) & 1)) {
            base[column][z] = color & 0xFFFFFF;  // a factor of exactly 1.0 keeps every component
            continue;
        }
        // Sunlight falls from above and from -y: the cells on that diagonal shade the block.
        const int light = sunlight(src, lx, ly, z, std::make_integer_sequence<int, 9>{});
        const float sun = float(light) / 127.0f;
        base[column][z] = uint32_t(int(float(color_red(color)) * sun)) | uint32_t(int(float(color_green(color)) * sun)) << 8 |
                          uint32_t(int(float(color_blue(color)) * sun)) << 16;
    }

    // Visible listed cells per face and column.
    uint64_t visible[FACE_COUNT][kChunk * kChunk];
    for (int ly = 0; ly < kChunk; ly++)
        for (int lx = 0; lx < kChunk; lx++) {
            const int column = ly * kChunk + lx;
            const uint64_t own = src.column(lx, ly), mine = listed[column];
            uint64_t* v = &visible[0][column];
            v[FACE_NEG_Y * kChunk * kChunk] = mine & ~src.column(lx, ly - 1);
            v[FACE_POS_Y * kChunk * kChunk] = mine & ~src.column(lx, ly + 1);
            v[FACE_NEG_X * kChunk * kChunk] = mine & ~src.column(lx - 1, ly);
            v[FACE_POS_X * kChunk * kChunk] = mine & ~src.column(lx + 1, ly);
            v[FACE_TOP * kChunk * kChunk] = mine & ~(own << 1);                      // above z = 0 is air
            v[FACE_BOTTOM * kChunk * kChunk] = mine & ~((own >> 1) | 1ull << 63);  // below z = 63 is solid
        }

    uint32_t q = t->quad_count;
    constexpr int kHalf = kChunk / 2;
    // Quad at of face f of cell z in column (lx, ly); columns holds the nine columns around it
    // when ambient_occlusion is on. The space is reserved. (q stays out of the captures: a
    // counter whose address escapes is reloaded around every colour store.)
    auto emit = [&t, &src, &base, ambient_occlusion](int f, int column, int z, const uint64_t columns[9], uint32_t at)
        __attribute__((always_inline)) {
        const int eighths = kShadeEighths[f];
        const int lx = column % kChunk, ly = column / kChunk;
        // The quad's 12 coordinates as three words of four: the cell's (x, 0, y) repeated,
        // plus the face's corner offsets, plus the height in its lanes. Every lane stays in
        // 0..577, so the word sums never carry between lanes.
        const uint64_t x = uint64_t(src.origin_x + lx), y = uint64_t(src.origin_y + ly);
        const uint64_t w0 = (x | y << 32 | x << 48) + kCornerWords.at[f][0];
        const uint64_t w1 = (y << 16 | x << 32) + kCornerWords.at[f][1];
        const uint64_t w2 = (y | x << 16 | y << 48) + kCornerWords.at[f][2];
        const uint64_t h = uint64_t(coords_height_of_depth(z));
        const uint64_t words[3] = {w0 + (h << 16), w1 + (h | h << 48), w2 + (h << 32)};
        std::memcpy(static_cast<int16_t*>(t->vertices) + size_t(at) * 12, words, sizeof words);
        uint32_t* out = t->colors + size_t(at) * 4;
        if (!ambient_occlusion) {
            out[0] = out[1] = out[2] = out[3] = shaded(base[column][z], eighths);
            return;
        }
        // Both sides solid: 0.25; otherwise 1 - 0.25 per solid cell among the three; in
        // quarters, indexed by side1 | side2 << 1 | corner << 2.
        static constexpr int kQuarters[8] = {4, 3, 3, 1, 3, 2, 2, 1};
        const uint32_t near = neighbourhood(columns, z);
        const uint32_t b = base[column][z];
        const int rs = int(b & 0xFF) * eighths, gs = int((b >> 8) & 0xFF) * eighths, bs = int((b >> 16) & 0xFF) * eighths;
        for (int c = 0; c < 4; c++) {
            const AoCorner& ao = kAo.at[f][c];
            const uint32_t index = ((near >> ao.side1) & 1) | ((near >> ao.side2) & 1) << 1 | ((near >> ao.corner) & 1) << 2;
            const int quarters = kQuarters[index];
            out[c] = rgba((rs * quarters) >> 5, (gs * quarters) >> 5, (bs * quarters) >> 5);
        }
    };
    auto around = [&](int column, uint64_t columns[9]) __attribute__((always_inline)) {
        if (!ambient_occlusion)
            return;
        const int lx = column % kChunk, ly = column / kChunk;
        for (int dy = -1; dy <= 1; dy++)
            for (int dx = -1; dx <= 1; dx++)
                columns[(dy + 1) * 3 + (dx + 1)] = src.column(lx + dx, ly + dy);
    };
    for (int f = 0; f < FACE_COUNT; f++) {
        for (int quadrant = 0; quadrant < CHUNK_QUADRANTS; quadrant++) {
            const uint32_t range_first = q;
            auto column_of = [&](int i) {
                return ((quadrant >> 1) * kHalf + i / kHalf) * kChunk + (quadrant & 1) * kHalf + i % kHalf;
            };
            uint64_t columns[9];
            if (f == FACE_TOP || f == FACE_BOTTOM) {
                // By height: the top faces upward, the bottom faces downward, so that the faces
                // an eye at some height can see from the front are the range's first ones. A
                // counting sort on the cell's z; within a height the columns keep their order.
                uint64_t levels = 0;
                for (int i = 0; i < kHalf * kHalf; i++)
                    levels |= visible[f][column_of(i)];
                if (!(levels & (levels - 1))) {
                    // One height (or none): the column order is the order.
                    if (levels && t->capacity < q + kHalf * kHalf)
                        tesselator_reserve(t, q + kHalf * kHalf);
                    const int z = levels ? __builtin_ctzll(levels) : 0;
                    for (int i = 0; levels && i < kHalf * kHalf; i++) {
                        const int column = column_of(i);
                        if ((visible[f][column] >> z) & 1) {
                            around(column, columns);
                            emit(f, column, z, columns, q++);
                        }
                    }
                } else {
                    uint32_t at_z[64];
                    for (uint64_t m = levels; m; m &= m - 1)
                        at_z[__builtin_ctzll(m)] = 0;
                    for (int i = 0; i < kHalf * kHalf; i++)
                        for (uint64_t m = visible[f][column_of(i)]; m; m &= m - 1)
                            at_z[__builtin_ctzll(m)]++;
                    // Where each height starts: height ascending is z descending.
                    uint32_t next[64];
                    uint32_t count = 0;
                    for (uint64_t m = levels; m;) {
                        const int z = f == FACE_TOP ? 63 - __builtin_clzll(m) : __builtin_ctzll(m);
                        m &= ~(1ull << z);
                        next[z] = count;
                        count += at_z[z];
                    }
                    if (t->capacity < q + count)
                        tesselator_reserve(t, q + count);
                    uint16_t order[kHalf * kHalf * 64];  // column | z << 8
                    for (int i = 0; i < kHalf * kHalf; i++) {
                        const int column = column_of(i);
                        for (uint64_t m = visible[f][column]; m; m &= m - 1) {
                            const int z = __builtin_ctzll(m);
                            order[next[z]++] = uint16_t(column | z << 8);
                        }
                    }
                    for (uint32_t k = 0; k < count; k++) {
                        const int column = order[k] & 0xFF, z = order[k] >> 8;
                        around(column, columns);
                        emit(f, column, z, columns, q++);
                    }
                }
            } else {
                const int eighths = kShadeEighths[f];
                for (int i = 0; i < kHalf * kHalf; i++) {
                    const int column = column_of(i);
                    uint64_t m = visible[f][column];
                    if (!m)
                        continue;
                    if (t->capacity < q + 64)  // a column shows at most 64 faces of one direction
                        tesselator_reserve(t, q + 64);
                    const int lx = column % kChunk, ly = column / kChunk;
                    // The quad's 12 coordinates as three words of four: the cell's (x, 0, y)
                    // repeated, plus the face's corner offsets, plus the height in its lanes.
                    // Every lane stays in 0..577, so the word sums never carry between lanes.
                    const uint64_t x = uint64_t(src.origin_x + lx), y = uint64_t(src.origin_y + ly);
                    const uint64_t w0 = (x | y << 32 | x << 48) + kCornerWords.at[f][0];
                    const uint64_t w1 = (y << 16 | x << 32) + kCornerWords.at[f][1];
                    const uint64_t w2 = (y | x << 16 | y << 48) + kCornerWords.at[f][2];
                    around(column, columns);
                    while (m) {
                        const int z = __builtin_ctzll(m);
                        m &= m - 1;
                        if (ambient_occlusion) {
                            emit(f, column, z, columns, q++);
                            continue;
                        }
                        const uint64_t h = uint64_t(coords_height_of_depth(z));
                        const uint64_t words[3] = {w0 + (h << 16), w1 + (h | h << 48), w2 + (h << 32)};
                        std::memcpy(static_cast<int16_t*>(t->vertices) + size_t(q) * 12, words, sizeof words);
                        uint32_t* out = t->colors + size_t(q) * 4;
                        out[0] = out[1] = out[2] = out[3] = shaded(base[column][z], eighths);
                        q++;
                    }
                }
            }
            if (range_quads)
                range_quads[f * CHUNK_QUADRANTS + quadrant] = q - range_first;
        }
    }
    t->quad_count = q;
    return max_height + 1;
}

// Per-thread colour grid of one chunk, kept all zero between calls.
thread_local uint32_t greedy_colors[kChunk][kChunk][64];

using ColorGrid = uint32_t[kChunk][kChunk][64];  // [ly][lx][z]

struct Greedy {
    uint64_t visible[FACE_COUNT][kChunk][kChunk];  // [face][ly][lx], bit z: the face shows
    const ColorGrid* colors;
    int ox, oy;
    Tesselator* t;
};

inline void emit_quad(Tesselator* t, int face, uint32_t color, const int16_t corners[12]) {
    const int k = kShadeEighths[face];
    tesselator_set_color(t, rgba(int(color_red(color)) * k >> 3, int(color_green(color)) * k >> 3, int(color_blue(color)) * k >> 3));
    tesselator_add_quad_int(t, corners);
}

inline uint64_t run_mask(int top_z, int height) {
    return (height == 64 ? ~0ull : ((1ull << height) - 1)) << (top_z - height + 1);
}

// Side faces of one axis: rows of fixed y growing along x (AlongX: the -y and +y faces) or
// rows of fixed x growing along y (the -x and +x faces). A rectangle grows upward first
// (height coords_height_of_depth(z)), then along the row while the next column matches over its whole height.
template <bool AlongX>
void greedy_sides(const Greedy& g, int face) {
    const ColorGrid& colors = *g.colors;
    for (int row = 0; row < kChunk; row++) {
        {
            auto color_at = [&](int p, int z) { return AlongX ? colors[row][p][z] : colors[p][row][z]; };
            uint64_t open[kChunk];  // visible and not yet covered
            for (int p = 0; p < kChunk; p++)
                open[p] = AlongX ? g.visible[face][row][p] : g.visible[face][p][row];
            for (int pos = 0; pos < kChunk; pos++) {
                while (open[pos]) {
                    const int z = 63 - __builtin_clzll(open[pos]);  // lowest height first
                    const uint32_t color = color_at(pos, z);
                    int height = 1;
                    while (z - height >= 0 && ((open[pos] >> (z - height)) & 1) && color_at(pos, z - height) == color)
                        height++;
                    const uint64_t run = run_mask(z, height);
                    int width = 1;
                    while (pos + width < kChunk && (open[pos + width] & run) == run) {
                        bool same = true;
                        for (int k = 0; k < height && same; k++)
                            same = color_at(pos + width, z - k) == color;
                        if (!same)
                            break;
                        width++;
                    }
                    for (int k = 0; k < width; k++)
                        open[pos + k] &= ~run;
                    const int16_t h = int16_t(coords_height_of_depth(z)), top = int16_t(h + height);
                    if (AlongX) {
                        const int16_t x = int16_t(g.ox + pos), y = int16_t(g.oy + row), x2 = int16_t(x + width);
                        if (face == FACE_NEG_Y) {
                            const int16_t c[12] = {x, h, y, x, top, y, x2, top, y, x2, h, y};
                            emit_quad(g.t, face, color, c);
                        } else {
                            const int16_t y1 = int16_t(y + 1);
                            const int16_t c[12] = {x, h, y1, x2, h, y1, x2, top, y1, x, top, y1};
                            emit_quad(g.t, face, color, c);
                        }
                    } else {
                        const int16_t x = int16_t(g.ox + row), y = int16_t(g.oy + pos), y2 = int16_t(y + width);
                        if (face == FACE_NEG_X) {
                            const int16_t c[12] = {x, h, y, x, h, y2, x, top, y2, x, top, y};
                            emit_quad(g.t, face, color, c);
                        } else {
                            const int16_t x1 = int16_t(x + 1);
                            const int16_t c[12] = {x1, h, y, x1, top, y, x1, top, y2, x1, h, y2};
                            emit_quad(g.t, face, color, c);
                        }
                    }
                }
            }
        }
    }
}

// Top and bottom faces: per height, rectangles grow along +x first, then along +y.
void greedy_caps(const Greedy& g, int face) {
    const ColorGrid& colors = *g.colors;
    uint16_t plane[64][kChunk] = {};  // [z][ly], bit lx: visible and not yet covered
    uint64_t any = 0;
    for (int ly = 0; ly < kChunk; ly++)
        for (int lx = 0; lx < kChunk; lx++) {
            uint64_t m = g.visible[face][ly][lx];
            any |= m;
            while (m) {
                plane[__builtin_ctzll(m)][ly] |= uint16_t(1u << lx);
                m &= m - 1;
            }
        }
    // The top faces upward, the bottom faces downward (as the naive mesher orders them).
    for (int step = 0; step < 64; step++) {
        const int h = face == FACE_TOP ? step : 63 - step;
        const int z = coords_depth_of_height(h);
        if (!((any >> z) & 1))
            continue;
        uint16_t* open = plane[z];
        for (int lx = 0; lx < kChunk; lx++)
            for (int ly = 0; ly < kChunk; ly++) {
                if (!((open[ly] >> lx) & 1))
                    continue;
                const uint32_t color = colors[ly][lx][z];
                int wx = 1;
                while (lx + wx < kChunk && ((open[ly] >> (lx + wx)) & 1) && colors[ly][lx + wx][z] == color)
                    wx++;
                const uint16_t span = uint16_t(((1u << wx) - 1) << lx);
                int wy = 1;
                while (ly + wy < kChunk && (open[ly + wy] & span) == span) {
                    bool same = true;
                    for (int k = 0; k < wx && same; k++)
                        same = colors[ly + wy][lx + k][z] == color;
                    if (!same)
                        break;
                    wy++;
                }
                for (int k = 0; k < wy; k++)
                    open[ly + k] = uint16_t(open[ly + k] & ~span);
                const int16_t x = int16_t(g.ox + lx), y = int16_t(g.oy + ly);
                const int16_t x2 = int16_t(x + wx), y2 = int16_t(y + wy);
                if (face == FACE_TOP) {
                    const int16_t hh = int16_t(h + 1);
                    const int16_t c[12] = {x, hh, y, x, hh, y2, x2, hh, y2, x2, hh, y};
                    emit_quad(g.t, face, color, c);
                } else {
                    const int16_t hh = int16_t(h);
                    const int16_t c[12] = {x, hh, y, x2, hh, y, x2, hh, y2, x, hh, y2};
                    emit_quad(g.t, face, color, c);
                }
            }
    }
}

template <class Source>
int mesh_greedy(const Source& src, Tesselator* t, uint32_t range_quads[CHUNK_RANGES]) {
    const int ox = src.origin_x, oy = src.origin_y;
    ColorGrid& colors = greedy_colors;
    for (uint32_t i = 0; i < src.count; i++) {
        const uint32_t key = src.blocks[i].key;
        const int lx = int((key >> 8) & 0xFFF) - ox, ly = int(key >> 20) - oy;
        assert(lx >= 0 && lx < kChunk && ly >= 0 && ly < kChunk && "chunk_mesh: block outside its chunk");
        colors[ly][lx][key & 63] = src.blocks[i].color & 0xFFFFFF;
    }

    Greedy g;
    g.colors = &colors;
    g.ox = ox;
    g.oy = oy;
    g.t = t;
    int max_height = 0;
    for (int ly = 0; ly < kChunk; ly++)
        for (int lx = 0; lx < kChunk; lx++) {
            const uint64_t own = src.column(lx, ly);
            if (own) {
                int h = coords_height_of_depth(__builtin_ctzll(own));  // the topmost solid cell
                if (h > max_height)
                    max_height = h;
            }
            g.visible[FACE_NEG_Y][ly][lx] = own & ~src.column(lx, ly - 1);
            g.visible[FACE_POS_Y][ly][lx] = own & ~src.column(lx, ly + 1);
            g.visible[FACE_NEG_X][ly][lx] = own & ~src.column(lx - 1, ly);
            g.visible[FACE_POS_X][ly][lx] = own & ~src.column(lx + 1, ly);
            g.visible[FACE_TOP][ly][lx] = own & ~(own << 1);                    // z = 0 is always lit from above
            g.visible[FACE_BOTTOM][ly][lx] = own & ~((own >> 1) | 1ull << 63);  // nothing below z = 63
        }

    // Face-major, in the order of the face enum: one range per direction.
    for (int f = 0; f < FACE_COUNT; f++) {
        const uint32_t first = t->quad_count;
        if (f == FACE_NEG_Y || f == FACE_POS_Y)
            greedy_sides<true>(g, f);
        else if (f == FACE_NEG_X || f == FACE_POS_X)
            greedy_sides<false>(g, f);
        else
            greedy_caps(g, f);
        if (range_quads) {
            range_quads[f * CHUNK_QUADRANTS] = t->quad_count - first;
            for (int quadrant = 1; quadrant < CHUNK_QUADRANTS; quadrant++)
                range_quads[f * CHUNK_QUADRANTS + quadrant] = 0;
        }
    }

    for (uint32_t i = 0; i < src.count; i++) {
        const uint32_t key = src.blocks[i].key;
        colors[int(key >> 20) - oy][int((key >> 8) & 0xFFF) - ox][key & 63] = 0;
    }
    return max_height + 1;
}

}  // namespace

int chunk_generate_naive(const MeshSnapshot* s, Tesselator* t, bool ambient_occlusion, uint32_t range_quads[CHUNK_RANGES]) {
    return mesh_naive(ColumnSource{s, s->origin_x, s->origin_y, s->blocks, s->count}, t, ambient_occlusion, range_quads);
}

int chunk_generate_greedy(const MeshSnapshot* s, Tesselator* t, uint32_t range_quads[CHUNK_RANGES]) {
    return mesh_greedy(ColumnSource{s, s->origin_x, s->origin_y, s->blocks, s->count}, t, range_quads);
}

void chunk_top_colors(const VxlBlock* blocks, uint32_t count, int origin_x, int origin_y, uint32_t out[256]) {
    std::memset(out, 0, 256 * sizeof(uint32_t));
    // The list is sorted by column, then z: a column's first entry is its topmost cell.
    uint32_t previous = ~0u;
    for (uint32_t i = 0; i < count; i++) {
        const uint32_t key = blocks[i].key, column = key >> 8;
        if (column == previous)
            continue;
        previous = column;
        const int x = int((key >> 8) & 0xFFF), y = int(key >> 20);
        uint32_t value = 0xFF000000u | (blocks[i].color & 0xFFFFFF);
        if (x % 64 == 0 || y % 64 == 0)
            value = 0xFFFFFFFFu;  // the minimap's grid lines
        out[(x - origin_x) + 16 * (y - origin_y)] = value;
    }
}
