// mesh_snapshot.cpp — copies the columns and the colour list one chunk mesh is made from.
#include "render/mesh_snapshot.h"

#include <cassert>
#include <cstdlib>
#include <bit>
#include <cstring>

#include "core/log.h"

// Copies a window of 18 by 26 solid-cell columns and one chunk's colour list into a record, so a
// mesh can be built from it without reading the map. Positions past the map's edge wrap to the far
// side. The colour buffer grows when a longer list arrives and is kept until mesh_snapshot_free.
void mesh_snapshot_take(const VxlMap* map, MeshSnapshot* s, int cx, int cy) {
    assert(map->size_z == 64 && "mesh_snapshot: columns are 64 cells deep");
    static_assert(std::endian::native == std::endian::little, "mesh_snapshot: columns copied as 64-bit words");
    const unsigned chunks_x = (map->size_x + VXL_TILE_SIZE - 1) / VXL_TILE_SIZE;
    assert(unsigned(cx) < chunks_x && unsigned(cy) * VXL_TILE_SIZE < map->size_y &&
           "mesh_snapshot: chunk outside the map");
    s->origin_x = cx * SNAPSHOT_CHUNK;
    s->origin_y = cy * SNAPSHOT_CHUNK;
    const int size_x = int(map->size_x), size_y = int(map->size_y);
    const int first_x = s->origin_x - SNAPSHOT_BORDER;
    for (int j = 0; j < SNAPSHOT_COLUMNS_Y; j++) {
        int y = s->origin_y - SNAPSHOT_SUN_REACH + j;
        // One wrap is enough for this overhang: with size_y 512, y = -9 becomes 503 and 512
        // becomes 0.
        y = y < 0 ? y + size_y : y >= size_y ? y - size_y : y;
        // A column is two consecutive words, low word first: one 64-bit value on this
        // little-endian layout, so a run of columns is one copy.
        const uint32_t* row = map->geometry + size_t(2) * size_t(size_x) * size_t(y);
        uint64_t* out = s->columns[j];
        // At the map's x edges the run is not contiguous: chunk 0 starts at x = -1 and goes column
        // by column.
        if (first_x >= 0 && first_x + SNAPSHOT_COLUMNS_X <= size_x) {
            std::memcpy(out, row + 2 * first_x, SNAPSHOT_COLUMNS_X * sizeof(uint64_t));
            continue;
        }
        for (int i = 0; i < SNAPSHOT_COLUMNS_X; i++) {
            int x = first_x + i;
            x = x < 0 ? x + size_x : x >= size_x ? x - size_x : x;
            out[i] = uint64_t(row[2 * x]) | uint64_t(row[2 * x + 1]) << 32;
        }
    }
    const VxlTile& chunk = map->tiles[size_t(cy) * chunks_x + size_t(cx)];
    if (chunk.count > s->capacity) {
        auto* blocks = static_cast<VxlBlock*>(std::realloc(s->blocks, chunk.count * sizeof(VxlBlock)));
        if (!blocks)
            FATAL_ALLOC("mesh_snapshot_take");
        s->blocks = blocks;
        s->capacity = chunk.count;
    }
    // With an empty list both pointers may be null, which memcpy must not get even for zero bytes.
    if (chunk.count)
        std::memcpy(s->blocks, chunk.blocks, chunk.count * sizeof(VxlBlock));
    s->count = chunk.count;
}

// Also resets capacity, so the record can be filled again.
void mesh_snapshot_free(MeshSnapshot* s) {
    std::free(s->blocks);
    s->blocks = nullptr;
    s->count = 0;
    s->capacity = 0;
}
