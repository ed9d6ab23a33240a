// chunk_mesh.h — the two chunk meshers and the minimap top colours, pure functions of a snapshot.
#pragma once

#include <cstdint>

#include "render/mesh_snapshot.h"
#include "render/tesselator.h"
#include "world/vxl.h"

// Quads go into t (VERTEX_INT, no normals) in world coordinates (x, coords_height_of_depth(z), y). Both return
// max_height: one more than the height of the chunk's highest solid cell.
// The quads are stored in ranges, one face direction after another in this order, and within a
// direction one quadrant of 8 × 8 columns after another (quadrant lx / 8 + 2 (ly / 8)); with
// range_quads given, it receives the count of range direction * CHUNK_QUADRANTS + quadrant.
// Within a range the top faces go by ascending height and the bottom faces by descending
// height: the faces an eye can see from the front are a range's first ones.
enum ChunkFace : int {
    CHUNK_FACE_NEG_Y,   // map -y: OpenGL -z
    CHUNK_FACE_POS_Y,   // map +y: OpenGL +z
    CHUNK_FACE_NEG_X,
    CHUNK_FACE_POS_X,
    CHUNK_FACE_TOP,     // OpenGL +y
    CHUNK_FACE_BOTTOM,  // OpenGL -y
    CHUNK_FACES,
};
constexpr int CHUNK_QUADRANTS = 4;
constexpr int CHUNK_RANGES = CHUNK_FACES * CHUNK_QUADRANTS;

// One quad per visible face of every coloured cell, shaded by face and sunlight, and with
// ambient_occlusion by per-corner occlusion factors.
int chunk_generate_naive(const MeshSnapshot* s, Tesselator* t, bool ambient_occlusion,
                         uint32_t range_quads[CHUNK_RANGES] = nullptr);
// Equal coplanar faces merged into rectangles within the chunk; face shading only. A merged
// quad may cross quadrants: every quad of a direction is counted in its quadrant 0 range.
int chunk_generate_greedy(const MeshSnapshot* s, Tesselator* t, uint32_t range_quads[CHUNK_RANGES] = nullptr);

// RGBA colour of the topmost coloured cell of each column (index local x + 16 local y);
// columns on the 64-column grid lines are opaque white, columns without cells are 0.
void chunk_top_colors(const VxlBlock* blocks, uint32_t count, int origin_x, int origin_y, uint32_t out[256]);
