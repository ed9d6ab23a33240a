// vxl_whole_snapshot.h — the whole bit set and one tile's colours copied: the mesh snapshot's reference.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/log.h"
#include "world/vxl.h"
#include "world/vxl_local.h"

// The whole bit set and one tile's colour list. Zero-initialise it before its first use;
// vxl_snapshot reuses its buffers when the sizes fit.
struct VxlSnapshot {
    unsigned size_x, size_y, size_z;
    uint32_t* geometry;  // copy of the whole bit set
    VxlBlock* blocks;    // copy of one tile's sorted colour list
    uint32_t count;
    uint32_t capacity;   // entries allocated in blocks
};

// Copies the sizes, the bit set and the colour list of the tile holding column (x, y);
// nothing when x >= size_x or y >= size_y.
inline void vxl_snapshot(const VxlMap* map, VxlSnapshot* snapshot, unsigned x, unsigned y) {
    if (x >= map->size_x || y >= map->size_y)
        return;
    size_t words = vxl_local::geometry_words(map->size_x, map->size_y, map->size_z);
    const size_t held = vxl_local::geometry_words(snapshot->size_x, snapshot->size_y, snapshot->size_z);
    if (!snapshot->geometry || held != words) {
        std::free(snapshot->geometry);
        snapshot->geometry = static_cast<uint32_t*>(std::malloc(words * sizeof(uint32_t)));
        if (!snapshot->geometry)
            FATAL_ALLOC("vxl_snapshot");
    }
    snapshot->size_x = map->size_x;
    snapshot->size_y = map->size_y;
    snapshot->size_z = map->size_z;
    std::memcpy(snapshot->geometry, map->geometry, words * sizeof(uint32_t));
    const VxlTile* tile = vxl_local::tile_at(map, x, y);
    if (tile->count > snapshot->capacity) {
        std::free(snapshot->blocks);
        snapshot->blocks = static_cast<VxlBlock*>(std::malloc(tile->count * sizeof(VxlBlock)));
        if (!snapshot->blocks)
            FATAL_ALLOC("vxl_snapshot");
        snapshot->capacity = tile->count;
    }
    if (tile->count)
        std::memcpy(snapshot->blocks, tile->blocks, tile->count * sizeof(VxlBlock));
    snapshot->count = tile->count;
}

// True when a coordinate is outside [0, size) (no wrap-around); otherwise the bit.
inline bool vxl_snapshot_is_solid(const VxlSnapshot* snapshot, int x, int y, int z) {
    if (unsigned(x) >= snapshot->size_x || unsigned(y) >= snapshot->size_y ||
        unsigned(z) >= snapshot->size_z)
        return true;
    const size_t bit = unsigned(z) + size_t(snapshot->size_z) * (unsigned(x) + size_t(snapshot->size_x) * unsigned(y));
    return vxl_local::bit_get(snapshot->geometry, bit);
}

// The stored colour's low 24 bits, 0 when the copied tile stores none for the cell.
inline uint32_t vxl_snapshot_get_color(const VxlSnapshot* snapshot, int x, int y, int z) {
    if (unsigned(x) >= snapshot->size_x || unsigned(y) >= snapshot->size_y ||
        unsigned(z) >= snapshot->size_z)
        return 0;
    const uint32_t key = vxl_local::make_key(uint32_t(x), uint32_t(y), uint32_t(z));
    const VxlBlock* block = vxl_local::find_block(snapshot->blocks, snapshot->count, key);
    return block ? block->color & 0xFFFFFF : 0;
}

// Frees both copies and zeroes the record.
inline void vxl_snapshot_free(VxlSnapshot* snapshot) {
    std::free(snapshot->geometry);
    std::free(snapshot->blocks);
    *snapshot = VxlSnapshot{};
}
