// mesh_snapshot.h — the private copy of the map a mesh job reads: only the columns it needs.
#pragma once

#include <cstdint>

#include "world/vxl.h"

// A chunk is meshed from its 16 x 16 columns plus one column on every side (the face and
// ambient-occlusion neighbours) and the sunlight's reach of nine columns towards -y.
constexpr int SNAPSHOT_CHUNK = 16;
constexpr int SNAPSHOT_BORDER = 1;
constexpr int SNAPSHOT_SUN_REACH = 9;
constexpr int SNAPSHOT_COLUMNS_X = SNAPSHOT_CHUNK + 2 * SNAPSHOT_BORDER;            // 18
constexpr int SNAPSHOT_COLUMNS_Y = SNAPSHOT_SUN_REACH + SNAPSHOT_CHUNK + SNAPSHOT_BORDER;  // 26

struct MeshSnapshot {
    int origin_x, origin_y;  // the chunk's first column (16 cx, 16 cy)
    // Bit z of a column is cell z (1 = solid). Row j holds y = origin_y - 9 + j, entry i holds
    // x = origin_x - 1 + i, both wrapped around the map.
    uint64_t columns[SNAPSHOT_COLUMNS_Y][SNAPSHOT_COLUMNS_X];
    VxlBlock* blocks;  // copy of the chunk's sorted colour list
    uint32_t count;
    uint32_t capacity;
};

// Copies what a mesh job for chunk (cx, cy) reads; the caller holds map_lock for reading.
// Zero-initialise the record before its first use; its colour buffer is reused across jobs.
// The map must be 64 cells deep.
void mesh_snapshot_take(const VxlMap* map, MeshSnapshot* snapshot, int cx, int cy);
void mesh_snapshot_free(MeshSnapshot* snapshot);

// The column at chunk-local (lx, ly), lx in -1..16, ly in -9..16.
inline uint64_t mesh_snapshot_column(const MeshSnapshot* s, int lx, int ly) {
    return s->columns[ly + SNAPSHOT_SUN_REACH][lx + SNAPSHOT_BORDER];
}
