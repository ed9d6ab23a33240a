// vxl.h — the voxel map store: solidity bit set, per-tile colour lists, the VXL reader and writer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <shared_mutex>
#include <vector>

// Coordinates are the map's own frame: x, y horizontal, z depth (0 = top layer,
// size_z - 1 = the bottom layer). None of these functions lock; callers hold map_lock
// (read side for queries, snapshots and writing; write side for edits and replacement).

// Reported for solid cells without a stored colour and given to cells that become
// surface cells without one (red 0x67, green 0x40, blue 0x28), in the memory order.
constexpr uint32_t VXL_DEFAULT_COLOR = 0x284067;

// Columns per tile side; the colour lists are kept per 16 x 16 columns.
constexpr unsigned VXL_TILE_SIZE = 16;

struct VxlBlock {
    uint32_t key;    // y << 20 | x << 8 | z: sorting by key orders by y, then x, then z
    uint32_t color;  // 0xSSBBGGRR (core/color.h; SS = the shade byte read from VXL, 0 when set by the game)
};

struct VxlTile {
    VxlBlock* blocks;  // sorted by key ascending, one entry per coloured cell of the 256 columns
    uint32_t capacity;
    uint32_t count;
};

// One cell in the map's frame.
struct VxlCell {
    int x, y, z;
};

struct VxlMap {
    unsigned size_x, size_y, size_z;
    // ceil(size_x / 16) x ceil(size_y / 16), index (y / 16) * ceil(size_x / 16) + x / 16.
    VxlTile* tiles;
    // One bit per cell, 1 = solid; bit z + size_z * (x + size_x * y), bit i in word i / 32
    // at position i % 32.
    uint32_t* geometry;
};

// The process-wide read-write lock around the map.
extern std::shared_mutex map_lock;

// Fills a VxlMap (any previous contents are not freed: call vxl_free first). Sizes: x and
// y 1..4096, z 1..64 (the client uses 512 x 512 x 64). Without data (null), the map is
// air except its bottom layer, which is solid with VXL_DEFAULT_COLOR. With data, decodes the VXL bytes; returns false when the data ends
// early or a span is malformed (z past the map, S, E, A out of order, a length that
// does not hold its colours). On false the columns decoded so far stay, the rest is solid.
bool vxl_create(VxlMap* map, unsigned size_x, unsigned size_y, unsigned size_z,
                const void* data, size_t length);
// vxl_create over a map that holds one already (an empty record, or a map of any size): a map
// of the same sizes keeps its tile array, its bit set and its tile lists, emptied and grown
// where the new data needs it, so a new map is decoded into memory already in use instead of
// fresh pages. Returns as vxl_create.
bool vxl_replace(VxlMap* map, unsigned size_x, unsigned size_y, unsigned size_z, const void* data,
                 size_t length);
// Makes `to` hold the same cells and colours as `from`. `to` is an empty record or a map this
// replaces: its lists and bit set are reused when the sizes match, so copying a pristine map
// over an edited copy again and again allocates next to nothing.
void vxl_copy(VxlMap* to, const VxlMap* from);
// Frees the tile lists, the tile array and the bit set; the record stays the caller's
// and is zeroed, so vxl_create may fill it again.
void vxl_free(VxlMap* map);

// z < 0 -> false (above the map); z >= size_z -> true; otherwise the bit, with x and y
// wrapping (taken as unsigned, so -1 is 511 for the 512 size). No map -> true.
bool vxl_is_solid(const VxlMap* map, int x, int y, int z);
// The solidity of column (x, y) as bits z = 0 .. 63, each as vxl_is_solid reports it (x and
// y wrap, depths past size_z solid): a search reads a cell's column in one go.
uint64_t vxl_column_slow(const VxlMap* map, int x, int y);
inline uint64_t vxl_column(const VxlMap* map, int x, int y) {
    if (map->size_z == 64 && unsigned(x) < map->size_x && unsigned(y) < map->size_y) {
        size_t column = unsigned(x) + size_t(map->size_x) * unsigned(y);
        return map->geometry[2 * column] | uint64_t(map->geometry[2 * column + 1]) << 32;
    }
    return vxl_column_slow(map, x, y);
}
// 0 when a coordinate is outside the map (no wrap), the cell is air or there is no map;
// else the stored colour word, or VXL_DEFAULT_COLOR when none is stored.
uint32_t vxl_get_color(const VxlMap* map, int x, int y, int z);
// vxl_get_color of every cell into colors: one search per column for runs of cells in one
// column (a search's output) instead of one per cell.
void vxl_get_colors(const VxlMap* map, const VxlCell* cells, size_t count, uint32_t* colors);
// True when one of the six neighbours is air (x, y wrap; above z = 0 is air, below the
// bottom is solid); the cell's own solidity is not tested. z < 0 -> true.
bool vxl_is_surface(const VxlMap* map, int x, int y, int z);
// Makes the cell solid, stores the colour when it is a surface cell and drops the colours
// of neighbours it covered. Out-of-range coordinates do nothing.
void vxl_set(VxlMap* map, int x, int y, int z, uint32_t color);
// Makes the cell air and gives VXL_DEFAULT_COLOR to neighbours it uncovered. Out of range
// or the bottom layer: nothing.
void vxl_remove(VxlMap* map, int x, int y, int z);
// Removes the cells as vxl_remove would one after another (repeats, air and ignored cells
// included), leaving the same solid cells and colours, with one pass over each touched
// tile's list. Cells of one column given one after another are handled together. Sides
// must be powers of two (every real map is 512 x 512): vxl_is_solid's unsigned wrap-around
// of -1 only reaches the last column then.
void vxl_remove_cells(VxlMap* map, const VxlCell* cells, size_t count);

// Encodes every column as VXL into the file (created or truncated); returns the bytes
// written, 0 when the file cannot be written.
size_t vxl_write_file(const VxlMap* map, const char* path);
// The same encoding into memory: out is replaced by the VXL bytes (its storage reused);
// returns their count.
size_t vxl_write_memory(const VxlMap* map, std::vector<uint8_t>* out);

