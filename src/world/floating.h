// floating.h — the one rule of what falls: a structure that no longer reaches the ground, found
// by a search both the client's support thread and the server run.
#pragma once

#include <cstdint>
#include <shared_mutex>
#include <vector>

#include "core/blockheap.h"
#include "world/coords.h"
#include "world/vxl.h"

// Map frame throughout (world/coords.h): x, y horizontal 0..511, z depth 0 (top) .. 63 (bottom),
// the cells of the store as the wire carries them.
//
// A structure is a set of solid cells joined through their faces (six neighbours, never across
// the map's edge although solidity wraps there). It stands when one of its cells lies at depth
// FLOATING_GROUND_DEPTH or deeper (heights 1 and 0); otherwise all of it falls.
constexpr int FLOATING_GROUND_DEPTH = MAP_BOTTOM - 1;

// The neighbours of a removed cell whose support must be checked.
constexpr int FLOATING_NEIGHBOURS_MAX = 6;

// One search's workspace, owned by the caller (one per thread that searches): the cells it
// visited as a bit per cell, one 64-bit word per column in the store's own layout (bit z).
struct FloatingSearch {
    uint64_t* seen;                 // MAP_SIDE * MAP_SIDE words, index x + MAP_SIDE * y
    std::vector<uint32_t> touched;  // words the last search made non-zero
    std::vector<uint32_t> stack;    // the quick flood's cells still to expand
    BlockHeap open;                 // the ordered search's cells, deepest first
    std::vector<VxlCell> removal;   // floating_drop's cells of one structure
    int visited;                    // cells the last search recorded
};

enum FloatingVerdict {
    FLOATING_SKIPPED,   // the start is air, ground or off the map: nothing searched
    FLOATING_GROUNDED,  // the structure reaches the ground and stays
    FLOATING_FALLS,     // it does not: its cells stay recorded in the search until the next one
};

// Exhausted memory is fatal.
void floating_create(FloatingSearch* search);
void floating_free(FloatingSearch* search);

// The neighbours of the removed cell that are solid now, inside the map and above the ground,
// in the order +x, -x, +y, -y, below (z + 1), above (z - 1). Returns their count.
int floating_neighbours(const VxlMap* map, VxlCell removed, VxlCell out[FLOATING_NEIGHBOURS_MAX]);

// One search from the cell. lock (may be null, for a caller that owns the map alone) is the
// map's lock: its read side is held for a few cells at a time, so edits still come in between.
// A start seen twice (the second neighbour of one fallen structure) finds air and is skipped.
// search->visited tells the cells recorded: a grounded structure's count stops at the first
// ground cell of the ordered search.
FloatingVerdict floating_search(FloatingSearch* search, const VxlMap* map, std::shared_mutex* lock, VxlCell start);

// After FLOATING_FALLS: the structure's cells of column (x, y) as bits z, the layout of
// vxl_column; 0 outside the map.
uint64_t floating_column(const FloatingSearch* search, int x, int y);
// After FLOATING_FALLS: the structure's cells in removal order, column by column from the
// highest (y, x) down, each column from its deepest cell up. out is replaced.
void floating_cells(FloatingSearch* search, std::vector<VxlCell>* out);

// For a caller that owns the map alone (the server, tests): a search from each cell in turn,
// every structure that falls taken out of the map at once. Returns the cells removed.
int floating_drop(FloatingSearch* search, VxlMap* map, const VxlCell* starts, int count);
