// cluster.h — falling-block clusters: built from unsupported cells, then falling, tumbling,
// bouncing and breaking up on the main thread (simulation only; the drawing reads them).
#pragma once

#include <cglm/types.h>

#include <cstdint>
#include <vector>

#include "core/entitylist.h"
#include "core/hashtable.h"
#include "world/cube_face.h"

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

// One face of a cell that no other cell of its cluster covers.
struct ClusterFace {
    int16_t x, y, z;  // the cell, client frame
    uint8_t face;     // CubeFace
    uint32_t color;   // the cell's colour, 0x00BBGGRR
};

struct FallingCluster {
    HashTable cells;    // CellKey -> colour 0x00BBGGRR; owned
    float velocity[3];  // client frame; one unit is 32 blocks per second
    float position[3];  // the pivot in the world; starts at center
    float center[3];    // mean of the cells plus 0.5; cell offsets are taken from it
    float angles[2];    // degrees: about x, then about y
    int cell_count;
    int spin;             // bit 0: x-angle grows, bit 1: y-angle grows
    uint32_t id;          // distinct for every cluster built in the run (the drawing keys its mesh by it)
    ClusterFace* faces;   // the outer faces, in the order the cells were given; owned
    int face_count;
};

// The clusters in flight, guarded by their own mutex; updated on the main thread.
extern EntityList falling_clusters;

// One cell of a cluster that broke up: where it was and its colour (the game turns it into debris).
struct ClusterDebris {
    float pos[3];    // the cell's centre, client frame
    uint32_t color;  // 0x00BBGGRR
};

// Start-up: the list with room for 32.
void clusters_init();

// Makes a cluster of the cells (taken over, not copied: *cells is left empty) whose coordinate
// sums are given: centre, spin at random, and every face no other cell covers.
void cluster_build(FallingCluster* cluster, HashTable* cells, const double sum[3]);

// The same cluster from a list of distinct cells, their colours and, per cell, the faces
// another cell of the list covers (bit CUBE_FACE_LEFT for x - 1 and so on): a search's
// result, which knows its neighbours faster than lookups in the table could.
void cluster_build_list(FallingCluster* cluster, const CellKey* keys, const uint32_t* colors, const uint8_t* covered,
                        int count);
// Frees the cell table and the faces (any thread).
void cluster_free(FallingCluster* cluster);

// Where the cluster's cells are: the translation to its pivot, then the turn about x, then
// about y; a cell's offset from the centre goes through it into the world.
void cluster_transform(const FallingCluster* cluster, mat4 out);

// Frees every cluster in the list and every one still waiting in cluster_queue, and forgets
// the debris not yet taken (a new map, the tests). Main thread.
void clusters_clear();

// One variable step: takes over the clusters waiting in cluster_queue, then moves, turns,
// bounces and breaks up every cluster; the cells of those that broke up are kept for
// clusters_take_debris. step in seconds.
void clusters_update(float step);

// Moves the cells of the clusters that broke up since the last call into out (its previous
// content is dropped), in the order they broke. Main thread.
void clusters_take_debris(std::vector<ClusterDebris>* out);
