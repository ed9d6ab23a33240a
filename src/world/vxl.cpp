// vxl.cpp — the voxel map store: solidity bits, sorted per-chunk colour lists, queries, edits, snapshots.
#include "world/vxl.h"

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <cstring>

#include "core/log.h"
#include "world/vxl_local.h"

using namespace vxl_local;

std::shared_mutex map_lock;

namespace vxl_local {

void chunk_set_capacity(VxlChunk* chunk, uint32_t capacity) {
    void* grown = std::realloc(chunk->blocks, size_t(capacity) * sizeof(VxlBlock));
    if (!grown)
        FATAL_ALLOC("vxl chunk list");
    chunk->blocks = static_cast<VxlBlock*>(grown);
    chunk->capacity = capacity;
}

void chunk_reserve(VxlChunk* chunk, uint32_t needed) {
    if (needed <= chunk->capacity)
        return;
    uint32_t capacity = std::max<uint32_t>(chunk->capacity, 1);
    while (capacity < needed)
        capacity *= 2;
    chunk_set_capacity(chunk, capacity);
}

}  // namespace vxl_local

namespace {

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

}  // namespace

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
    if (!map || x < 0 || y < 0 || z < 0 || unsigned(x) >= map->size_x || unsigned(y) >= map->size_y ||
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
