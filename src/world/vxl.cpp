// vxl.cpp — the voxel map store: solidity bits, sorted per-tile colour lists, queries, edits, snapshots.
#include "world/vxl.h"

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <cstring>

#include "core/log.h"
#include "world/vxl_local.h"

using namespace vxl_local;

// Not recursive: a thread that already holds it, in either mode, must not lock it again.
std::shared_mutex map_lock;

namespace vxl_local {

// Grows or shrinks the list in place or by moving it, so pointers into blocks are stale
// afterwards. Callers keep capacity at or above count, or entries would be cut off, and at 1 or
// more, since a zero-size realloc may return null and would be taken for a failed allocation.
void tile_set_capacity(VxlTile* tile, uint32_t capacity) {
    void* grown = std::realloc(tile->blocks, size_t(capacity) * sizeof(VxlBlock));
    if (!grown)
        FATAL_ALLOC("vxl tile list");
    tile->blocks = static_cast<VxlBlock*>(grown);
    tile->capacity = capacity;
}

// Doubles until needed fits, so a run of inserts reallocates rarely. A zeroed tile has capacity 0,
// which doubling could never raise, hence the start at 1: for 5 entries it goes 1, 2, 4, 8.
void tile_reserve(VxlTile* tile, uint32_t needed) {
    if (needed <= tile->capacity)
        return;
    uint32_t capacity = std::max<uint32_t>(tile->capacity, 1);
    while (capacity < needed)
        capacity *= 2;
    tile_set_capacity(tile, capacity);
}

}  // namespace vxl_local

namespace {

// Keeps the list sorted and free of repeated keys, which the binary searches rely on: a key
// already present only gets the new colour, any other is placed at its lower bound.
void tile_insert(VxlTile* tile, uint32_t key, uint32_t color) {
    uint32_t i = lower_bound(tile->blocks, tile->count, key);
    if (i < tile->count && tile->blocks[i].key == key) {
        tile->blocks[i].color = color;
        return;
    }
    // Must come before the shift, which writes one entry past the old end. The position is held as
    // an index because the list may move here.
    tile_reserve(tile, tile->count + 1);
    std::memmove(tile->blocks + i + 1, tile->blocks + i, (tile->count - i) * sizeof(VxlBlock));
    tile->blocks[i] = VxlBlock{key, color};
    tile->count++;
}

// A missing key is no error: vxl_set calls this for neighbours that may be air or have no stored
// colour.
void tile_erase(VxlTile* tile, uint32_t key) {
    uint32_t i = lower_bound(tile->blocks, tile->count, key);
    if (i >= tile->count || tile->blocks[i].key != key)
        return;
    std::memmove(tile->blocks + i, tile->blocks + i + 1,
                 (tile->count - i - 1) * sizeof(VxlBlock));
    tile->count--;
    // Halving only at a quarter full leaves the new list at most half full, so alternating inserts
    // and erases don't reallocate each time. With capacity 16 and 4 entries left it shrinks to 8.
    if (tile->capacity > 1 && tile->capacity >= 4 * tile->count)
        tile_set_capacity(tile, tile->capacity / 2);
}

}  // namespace

void vxl_copy(VxlMap* to, const VxlMap* from) {
    assert(to != from && "vxl: copy onto itself");
    size_t tile_count = size_t(tiles_across(from->size_x)) * tiles_across(from->size_y);
    size_t words = geometry_words(from->size_x, from->size_y, from->size_z);
    // Equal sizes mean equal tile counts and bit set length, so the arrays can be kept; otherwise
    // everything is freed and rebuilt. An empty record has null tiles and takes the same path,
    // where vxl_free does nothing harmful.
    if (!to->tiles || to->size_x != from->size_x || to->size_y != from->size_y || to->size_z != from->size_z) {
        vxl_free(to);
        // Zeroed tiles are valid empty lists: null blocks with capacity 0, which tile_reserve can
        // grow through realloc.
        to->tiles = static_cast<VxlTile*>(std::calloc(tile_count, sizeof(VxlTile)));
        to->geometry = static_cast<uint32_t*>(std::malloc(words * sizeof(uint32_t)));
        if (!to->tiles || !to->geometry)
            FATAL_ALLOC("vxl copy");
        to->size_x = from->size_x;
        to->size_y = from->size_y;
        to->size_z = from->size_z;
    }
    std::memcpy(to->geometry, from->geometry, words * sizeof(uint32_t));
    for (size_t i = 0; i < tile_count; i++) {
        const VxlTile& src = from->tiles[i];
        VxlTile& dst = to->tiles[i];
        tile_reserve(&dst, src.count);
        // An empty tile may have null blocks, which memcpy must not be given even for zero bytes.
        if (src.count)
            std::memcpy(dst.blocks, src.blocks, src.count * sizeof(VxlBlock));
        dst.count = src.count;
    }
}

void vxl_free(VxlMap* map) {
    if (map->tiles) {
        // The tile count comes from the sizes, so the lists have to be freed before the record is
        // reset. The reset leaves null pointers, so freeing the same record twice is harmless.
        size_t tile_count = size_t(tiles_across(map->size_x)) * tiles_across(map->size_y);
        for (size_t i = 0; i < tile_count; i++)
            std::free(map->tiles[i].blocks);
    }
    std::free(map->tiles);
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

uint64_t vxl_column_slow(const VxlMap* map, int x, int y) {
    uint64_t bits = 0;
    // Runs over all 64 bits whatever the depth: for a map 32 deep, bits 32 to 63 come back set,
    // because depths past the bottom count as solid. Without a map every bit is set.
    for (int z = 0; z < 64; z++)
        bits |= uint64_t(vxl_is_solid(map, x, y, z)) << z;
    return bits;
}

uint32_t vxl_get_color(const VxlMap* map, int x, int y, int z) {
    if (!map || x < 0 || y < 0 || z < 0 || unsigned(x) >= map->size_x || unsigned(y) >= map->size_y ||
        unsigned(z) >= map->size_z)
        return 0;
    if (!bit_get(map->geometry, z + size_t(map->size_z) * column_index(map, uint32_t(x), uint32_t(y))))
        return 0;
    const VxlTile* tile = tile_at(map, uint32_t(x), uint32_t(y));
    const VxlBlock* block = find_block(tile->blocks, tile->count, make_key(uint32_t(x), uint32_t(y), uint32_t(z)));
    return block ? block->color : VXL_DEFAULT_COLOR;
}

bool vxl_is_surface(const VxlMap* map, int x, int y, int z) {
    if (z < 0)
        return true;
    // Neighbours in unsigned arithmetic: x and y wrap anyway, and z + 1 must not overflow.
    auto step = [](int v, int d) { return int(unsigned(v) + unsigned(d)); };
    // The cell above z = 0 is at z = -1 and reads as air, so the whole top layer counts as
    // surface. The cell below the bottom layer reads as solid, so the bottom layer is never
    // exposed from below.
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
    // Adding size - 1 instead of subtracting 1 keeps the left side of % from going negative: with
    // size 512, y = 0 gives 511 % 512 = 511. Depth doesn't wrap, so the two vertical entries carry
    // a valid flag that must be tested before their cell is used.
    out[0] = {x, (y + 1) % sy, z, true};
    out[1] = {x, (y + sy - 1) % sy, z, true};
    out[2] = {(x + 1) % sx, y, z, true};
    out[3] = {(x + sx - 1) % sx, y, z, true};
    out[4] = {x, y, z + 1, z + 1 < sz};
    out[5] = {x, y, z - 1, z >= 1};
}

// Does no range check or wrapping, so the cell must lie inside the map. With a depth of 64, z = 3
// in column 1 is bit 67: word 2, position 3.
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

void vxl_get_colors(const VxlMap* map, const VxlCell* cells, size_t count, uint32_t* colors) {
    // Per run of cells in one column: its stored colours by z, from one walk over its
    // entries in the tile list, then every cell of the run answered from them.
    uint32_t stored_color[64];
    for (size_t i = 0; i < count;) {
        const VxlCell& c = cells[i];
        if (!in_map(map, c.x, c.y, c.z)) {
            colors[i++] = 0;
            continue;
        }
        uint32_t x = uint32_t(c.x), y = uint32_t(c.y);
        size_t end = i + 1;
        // The run stops at the first cell outside the depth range, so the shifts by z further down
        // stay in range. That cell is then handled by the next round of the outer loop.
        while (end < count && cells[end].x == c.x && cells[end].y == c.y && unsigned(cells[end].z) < map->size_z &&
               cells[end].z >= 0)
            end++;
        const VxlTile* tile = tile_at(map, x, y);
        uint32_t column_key = make_key(x, y, 0);
        uint64_t stored = 0;
        // The column's entries lie side by side in the list, as z is the lowest byte of the key:
        // the walk starts at the first key not below z = 0 and ends when the bits above that byte
        // change.
        for (uint32_t k = lower_bound(tile->blocks, tile->count, column_key);
             k < tile->count && (tile->blocks[k].key & ~0xFFu) == column_key; k++) {
            uint32_t z = tile->blocks[k].key & 0xFFu;
            stored |= uint64_t(1) << z;
            stored_color[z] = tile->blocks[k].color;
        }
        uint64_t solid = column_read(map->geometry, map->size_z, column_index(map, x, y));
        for (; i < end; i++) {
            unsigned z = unsigned(cells[i].z);
            // stored_color isn't cleared between runs, so a slot may be read only when its bit in
            // stored is set for this column.
            colors[i] = !(solid >> z & 1) ? 0 : (stored >> z & 1) ? stored_color[z] : VXL_DEFAULT_COLOR;
        }
    }
}

void vxl_set(VxlMap* map, int x, int y, int z, uint32_t color) {
    if (!in_map(map, x, y, z))
        return;
    // The bit has to be set before the neighbours are tested below, as this cell may be the one
    // that closes them in.
    cell_set_bit(map, x, y, z, true);
    if (vxl_is_surface(map, x, y, z))
        tile_insert(tile_at(map, uint32_t(x), uint32_t(y)), cell_key(x, y, z), color);
    Cell around[6];
    neighbours(map, x, y, z, around);
    // The surface test ignores the neighbour's own solidity, so air cells can get here too; they
    // have no entry and the erase does nothing.
    for (const Cell& c : around)
        if (c.valid && !vxl_is_surface(map, c.x, c.y, c.z))
            tile_erase(tile_at(map, uint32_t(c.x), uint32_t(c.y)), cell_key(c.x, c.y, c.z));
}

void vxl_remove(VxlMap* map, int x, int y, int z) {
    if (!in_map(map, x, y, z) || unsigned(z) >= map->size_z - 1)
        return;
    // Notes which solid neighbours are covered while this cell still stands, clears the cell, then
    // gives the default colour to those that became surface. Neighbours that were surface already
    // are left out, or their stored colours would be overwritten.
    Cell around[6];
    neighbours(map, x, y, z, around);
    bool covered[6];
    for (int i = 0; i < 6; i++) {
        const Cell& c = around[i];
        covered[i] = c.valid && vxl_is_solid(map, c.x, c.y, c.z) && !vxl_is_surface(map, c.x, c.y, c.z);
    }
    tile_erase(tile_at(map, uint32_t(x), uint32_t(y)), cell_key(x, y, z));
    cell_set_bit(map, x, y, z, false);
    for (int i = 0; i < 6; i++) {
        const Cell& c = around[i];
        if (covered[i] && vxl_is_surface(map, c.x, c.y, c.z))
            tile_insert(tile_at(map, uint32_t(c.x), uint32_t(c.y)), cell_key(c.x, c.y, c.z),
                         VXL_DEFAULT_COLOR);
    }
}

namespace {

// One column of a batch: where its cells sit in the tile lists, and which of them go.
struct BatchColumn {
    uint64_t order;  // tile index << 32 | the key of the column's z = 0: list order
    uint64_t cells;  // bit z: removed
};

// Sorting by this value groups cells by tile and, inside a tile, by list key. With a 512-wide map,
// x = 20, y = 35 lies in tile 2 * 32 + 1 = 65, which goes into the upper half; the lower half is
// the plain key.
uint64_t batch_order(const VxlMap* map, uint32_t x, uint32_t y, uint32_t z) {
    uint64_t tile = uint64_t(y / VXL_TILE_SIZE) * tiles_across(map->size_x) + x / VXL_TILE_SIZE;
    return tile << 32 | make_key(x, y, z);
}

// The cast drops the tile index, leaving y << 20 | x << 8 | z; x is the 12 bits above the depth
// byte.
uint32_t order_x(uint64_t order) {
    return uint32_t(order) >> 8 & 0xFFFu;
}

uint32_t order_y(uint64_t order) {
    return uint32_t(order) >> 20;
}

// Neighbouring columns wrap like vxl_is_solid's coordinates.
uint32_t next_wrapped(uint32_t v, uint32_t size) {
    return v + 1 == size ? 0 : v + 1;
}

uint32_t previous_wrapped(uint32_t v, uint32_t size) {
    return v == 0 ? size - 1 : v - 1;
}

// With a depth of 64 each column fills exactly two words and can be read directly. At other depths
// a column may start in the middle of a word, which column_read has to handle.
inline uint64_t column_bits(const VxlMap* map, uint32_t x, uint32_t y) {
    size_t column = column_index(map, x, y);
    if (map->size_z == 64)
        return map->geometry[2 * column] | uint64_t(map->geometry[2 * column + 1]) << 32;
    return column_read(map->geometry, map->size_z, column);
}

// The column's solid cells whose six neighbours are all solid (vxl_is_surface false): above
// the top is air, below the bottom solid, x and y wrap.
uint64_t covered_cells(const VxlMap* map, uint32_t x, uint32_t y) {
    unsigned sx = map->size_x, sy = map->size_y, sz = map->size_z;
    uint64_t bits = column_bits(map, x, y);
    // Bit z survives when z, z - 1 and z + 1 are solid. The left shift brings in a 0 at z = 0, for
    // the air above; the extra bit at sz - 1 stands for the solid below. A full column of depth 4
    // gives 1111 & 11110 & 1111 = 1110: all but the top cell.
    uint64_t covered = bits & bits << 1 & (bits >> 1 | uint64_t(1) << (sz - 1)) & low_mask(sz);
    if (covered)
        covered &= column_bits(map, next_wrapped(x, sx), y);
    if (covered)
        covered &= column_bits(map, previous_wrapped(x, sx), y);
    if (covered)
        covered &= column_bits(map, x, next_wrapped(y, sy));
    if (covered)
        covered &= column_bits(map, x, previous_wrapped(y, sy));
    return covered;
}

// A column next to the batch with the cells that were covered before it.
struct CoveredColumn {
    uint32_t x, y;
    uint64_t covered;
};

// Applies one tile's removals and recolourings (sorted keys without repeats, the two sets
// disjoint) in one pass from the first changed entry on.
void tile_apply(VxlTile* tile, const std::vector<uint32_t>& removed, const std::vector<uint32_t>& recolored,
                 std::vector<VxlBlock>* scratch) {
    uint32_t first = removed.empty() ? UINT32_MAX : removed[0];
    if (!recolored.empty())
        first = std::min(first, recolored[0]);
    // Entries before the first changed key keep their place and are not touched.
    uint32_t start = lower_bound(tile->blocks, tile->count, first);
    const VxlBlock* in = tile->blocks + start;
    size_t in_count = tile->count - start;
    // Without additions the list only shrinks and is compacted in place.
    if (!recolored.empty()) {
        // Additions could let the write position overtake the read position, so the tail is merged
        // from a copy. It is taken before tile_reserve, which may move the list, and out is
        // fetched after it for the same reason.
        scratch->assign(in, in + in_count);
        tile_reserve(tile, tile->count + uint32_t(recolored.size()));
        in = scratch->data();
    }
    VxlBlock* out = tile->blocks;
    uint32_t w = start;
    size_t r = 0, k = 0;
    // Three-way merge by key. With entries 5 and 9, removed 5 and recolored 7: 5 is skipped, 7 is
    // written before 9, then 9 is kept. Removed keys without an entry, such as air or covered
    // cells, are simply passed over.
    for (size_t i = 0; i < in_count; i++) {
        uint32_t key = in[i].key;
        for (; k < recolored.size() && recolored[k] < key; k++)
            out[w++] = VxlBlock{recolored[k], VXL_DEFAULT_COLOR};
        if (k < recolored.size() && recolored[k] == key) {
            out[w++] = VxlBlock{recolored[k++], VXL_DEFAULT_COLOR};
            continue;
        }
        while (r < removed.size() && removed[r] < key)
            r++;
        if (r < removed.size() && removed[r] == key)
            continue;
        out[w++] = in[i];
    }
    // Additions above the last old key, or all of them when the tail was empty.
    for (; k < recolored.size(); k++)
        out[w++] = VxlBlock{recolored[k], VXL_DEFAULT_COLOR};
    tile->count = w;
    // A loop, unlike the single step in tile_erase, because one batch can drop many entries:
    // capacity 64 with 3 left goes to 32, 16 and 8.
    while (tile->capacity > 1 && tile->capacity >= 4 * tile->count)
        tile_set_capacity(tile, tile->capacity / 2);
}

}  // namespace

void vxl_remove_cells(VxlMap* map, const VxlCell* cells, size_t count) {
    // One mask per column; runs of cells in one column (a search's output) make one entry.
    std::vector<BatchColumn> columns;
    for (size_t i = 0; i < count; i++) {
        const VxlCell& c = cells[i];
        if (!in_map(map, c.x, c.y, c.z) || unsigned(c.z) >= map->size_z - 1)
            continue;
        uint64_t order = batch_order(map, uint32_t(c.x), uint32_t(c.y), 0);
        // Merges only with the entry just before; a column that comes up again later gets a second
        // entry, joined after the sort.
        if (columns.empty() || columns.back().order != order)
            columns.push_back(BatchColumn{order, 0});
        columns.back().cells |= uint64_t(1) << c.z;
    }
    auto by_order = [](const BatchColumn& a, const BatchColumn& b) { return a.order < b.order; };
    // Input already in list order is common enough to test for in one pass, which spares the sort.
    if (!std::is_sorted(columns.begin(), columns.end(), by_order))
        std::sort(columns.begin(), columns.end(), by_order);
    // Joins equal columns in place. The write position never passes the one being read, so no
    // entry is overwritten before it was seen.
    size_t distinct = 0;
    for (const BatchColumn& c : columns) {
        if (distinct > 0 && columns[distinct - 1].order == c.order)
            columns[distinct - 1].cells |= c.cells;
        else
            columns[distinct++] = c;
    }
    columns.resize(distinct);

    // A cell becomes a surface cell only next to a removed one, so the removed columns and
    // their four neighbours are all that can need the default colour: those covered before
    // and uncovered after.
    const uint32_t sx = map->size_x, sy = map->size_y;
    std::vector<CoveredColumn> around;
    // Must run over all columns before any bit is cleared, since it records the state before the
    // batch. A column next to several removed ones is recorded more than once.
    for (const BatchColumn& c : columns) {
        uint32_t x = order_x(c.order), y = order_y(c.order);
        const uint32_t near[5][2] = {{x, y},
                                     {next_wrapped(x, sx), y},
                                     {previous_wrapped(x, sx), y},
                                     {x, next_wrapped(y, sy)},
                                     {x, previous_wrapped(y, sy)}};
        for (const auto& n : near)
            if (uint64_t covered = covered_cells(map, n[0], n[1]))
                around.push_back(CoveredColumn{n[0], n[1], covered});
    }
    // All removals are applied before anything is compared, so a cell uncovered and then removed
    // by the same batch gets no colour.
    for (const BatchColumn& c : columns) {
        size_t column = column_index(map, order_x(c.order), order_y(c.order));
        column_write(map->geometry, map->size_z, column, column_read(map->geometry, map->size_z, column) & ~c.cells);
    }
    std::vector<uint64_t> recolored;
    for (const CoveredColumn& c : around) {
        // Covered before, still solid and no longer covered. The solidity term drops the removed
        // cells themselves, which keeps the recoloured set disjoint from the removed one as
        // tile_apply requires.
        uint64_t uncovered = c.covered & column_bits(map, c.x, c.y) & ~covered_cells(map, c.x, c.y);
        // Each round takes the lowest set bit as z and then clears it: 0110 yields z = 1, then z =
        // 2.
        for (; uncovered; uncovered &= uncovered - 1)
            recolored.push_back(batch_order(map, c.x, c.y, uint32_t(__builtin_ctzll(uncovered))));
    }
    std::sort(recolored.begin(), recolored.end());
    // Columns recorded more than once yield the same cells again, and tile_apply needs keys
    // without repeats.
    recolored.erase(std::unique(recolored.begin(), recolored.end()), recolored.end());

    std::vector<uint32_t> removed_keys, recolored_keys;
    std::vector<VxlBlock> scratch;
    size_t r = 0, k = 0;
    while (r < columns.size() || k < recolored.size()) {
        // Takes the lower tile of the two sorted lists; a list that is used up counts as
        // UINT64_MAX and never wins while the other has entries. A tile may have recoloured cells
        // only: removing a cell at x = 15 can uncover one at x = 16, in the next tile.
        uint64_t tile = std::min(r < columns.size() ? columns[r].order >> 32 : UINT64_MAX,
                                  k < recolored.size() ? recolored[k] >> 32 : UINT64_MAX);
        removed_keys.clear();
        for (; r < columns.size() && columns[r].order >> 32 == tile; r++)
            for (uint64_t bits = columns[r].cells; bits; bits &= bits - 1)
                removed_keys.push_back(uint32_t(columns[r].order) | uint32_t(__builtin_ctzll(bits)));
        recolored_keys.clear();
        for (; k < recolored.size() && recolored[k] >> 32 == tile; k++)
            recolored_keys.push_back(uint32_t(recolored[k]));
        tile_apply(&map->tiles[tile], removed_keys, recolored_keys, &scratch);
    }
}
