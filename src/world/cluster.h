// cluster.h — falling-block clusters: built from unsupported cells, then falling, tumbling,
// bouncing and breaking into particles on the main thread.
#pragma once

#include <cstdint>

#include "core/entitylist.h"
#include "core/hashtable.h"
#include "render/tesselator.h"

// A packed cell: Y in bits 0-7, x in bits 8-19, Z in bits 20-31 (client frame), so a heap
// ordered by the low byte is ordered by height.
typedef uint32_t CellKey;

inline CellKey cell_key(int x, int y, int z) {
    return uint32_t(z) << 20 | uint32_t(x) << 8 | uint32_t(y);
}
inline int cell_key_x(CellKey key) {
    return int(key >> 8 & 0xFFFu);
}
inline int cell_key_y(CellKey key) {
    return int(key & 0xFFu);
}
inline int cell_key_z(CellKey key) {
    return int(key >> 20);
}

struct FallingCluster {
    HashTable cells;    // CellKey -> colour 0x00BBGGRR; owned
    float velocity[3];  // client frame; one unit is 32 blocks per second
    float position[3];  // the pivot in the world; starts at center
    float center[3];    // mean of the cells plus 0.5; cell offsets are taken from it
    float angles[2];    // degrees: about x, then about y
    int cell_count;
    int spin;           // bit 0: x-angle grows, bit 1: y-angle grows
    uint8_t uploaded;   // buffer holds the mesh, the tesselator is freed
    Tesselator mesh;    // the outer faces (VERTEX_FLOAT, no normals) until uploaded
    MeshBuffer buffer;
};

// The clusters in flight, guarded by their own mutex; updated and drawn on the main thread.
extern EntityList falling_clusters;

// Start-up: the list with room for 32.
void clusters_init();

// Makes a cluster of the cells (taken over, not copied: *cells is left empty) whose coordinate
// sums are given: centre, spin at random, and the mesh of every face no other cell covers.
void cluster_build(FallingCluster* cluster, HashTable* cells, const double sum[3]);

// The same cluster from a list of distinct cells, their colours and, per cell, the faces
// another cell of the list covers (bit CUBE_FACE_LEFT for x - 1 and so on): a search's
// result, which knows its neighbours faster than lookups in the table could.
void cluster_build_list(FallingCluster* cluster, const CellKey* keys, const uint32_t* colors, const uint8_t* covered,
                        int count);
// Frees the cell table and the mesh (the GL object once uploaded, so main thread then).
void cluster_free(FallingCluster* cluster);

// Frees every cluster in the list and every one still waiting in cluster_queue (a new map,
// the tests). Main thread.
void clusters_clear();

// One variable step: takes over the clusters waiting in cluster_queue, then moves, turns,
// bounces and breaks up every cluster. step in seconds.
void clusters_update(float step);
void clusters_update_at(float step, float now);

// The world pass: every cluster at its place and angles, depth first and then colour, with
// blending; a mesh is uploaded the first time it is drawn. Main thread, GL context current.
void clusters_draw();
