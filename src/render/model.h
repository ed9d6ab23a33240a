// model.h — KV6 voxel models: loading, the client's model table, lighting and both drawing styles.
#pragma once

#include <cstddef>
#include <cstdint>

#include "render/tesselator.h"

// Face bits of a voxel as the KV6 format has them.
enum Kv6Face : uint8_t {
    KV6_FACE_NEG_X = 1,
    KV6_FACE_POS_X = 2,
    KV6_FACE_NEG_Y = 4,
    KV6_FACE_POS_Y = 8,
    KV6_FACE_TOP = 16,     // -z in the file
    KV6_FACE_BOTTOM = 32,  // +z in the file
};

// One surface voxel; z counts from the model's bottom.
struct KV6Voxel {
    uint16_t x, y, z;
    uint8_t visible;
    uint8_t reserved;
    uint32_t color;  // blue | green << 8 | red << 16 | normal index << 24
};

// The planes of one face direction's quads in a cube mesh: its axis (0 x, 1 y, 2 z of the mesh),
// the side its faces look to (+1 or -1) and the lowest and highest plane coordinate.
struct Kv6FaceRange {
    int8_t axis, sign;
    float low, high;
};

struct KV6Model {
    uint16_t xsiz, ysiz, zsiz;  // 0 when the file was refused
    float xpivot, ypivot;
    float zpivot;  // measured from the bottom
    uint8_t has_meshes;
    uint8_t colorize;  // coloured voxels take (red, green, blue) instead of their own colour
    uint8_t points;    // the meshes were built as point sprites
    MeshBuffer meshes[2];  // [0] coloured voxels, [1] black voxels drawn in a team's colour
    Kv6FaceRange face_ranges[2][6];  // cube meshes: one range per face direction, in kFaceRules order
    KV6Voxel* voxels;
    uint32_t voxel_count;  // 0 draws nothing
    float scale;           // world units per voxel
    float red, green, blue;  // 0..1, the tint of a colorized model
};

// The client's models, in the order they are loaded.
enum ModelId : int {
    MODEL_PLAYERDEAD,
    MODEL_PLAYERHEAD,
    MODEL_PLAYERTORSO,
    MODEL_PLAYERTORSOC,
    MODEL_PLAYERARMS,
    MODEL_PLAYERLEG,
    MODEL_PLAYERLEGC,
    MODEL_INTEL,
    MODEL_CP,
    MODEL_SEMI,
    MODEL_SMG,
    MODEL_SHOTGUN,
    MODEL_SPADE,
    MODEL_BLOCK,
    MODEL_GRENADE,
    MODEL_SEMITRACER,
    MODEL_SMGTRACER,
    MODEL_SHOTGUNTRACER,
    MODEL_SEMICASING,
    MODEL_SMGCASING,
    MODEL_SHOTGUNCASING,
    MODEL_COUNT,
};

struct ModelTableEntry {
    const char* path;
    float scale;
    float limit;  // largest allowed extent in world units; 0: none
};

extern const ModelTableEntry model_table[MODEL_COUNT];
extern KV6Model models[MODEL_COUNT];

// Unit normals in the file's axes (z down), indexed by a voxel's normal byte.
extern const float (&kv6_normals)[256][3];

// Sizes beyond this are refused: corners must fit the 16-bit vertices of the cube meshes.
constexpr uint32_t KV6_MAX_SIZE = 1024;

// Fills the model (zeroed, or from an earlier load) from a KV6 file held in memory. Bad data leaves the model empty (sizes and
// voxel_count 0), logs why, and returns false. A previous voxel array is freed first.
bool kv6_parse(KV6Model* model, const uint8_t* data, size_t size, float scale);
// Loads the file (a missing file is fatal through the file loader) and parses it.
bool kv6_load(KV6Model* model, const char* path, float scale);
// Empties a model whose largest size times scale exceeds limit ("Model dimensions too large").
void kv6_check_size(KV6Model* model, float limit);
// Start-up: the model table with its scales, block tinting, and the size limits.
void kv6_init();
// Frees the voxel array (GL objects are kv6_release's).
void kv6_free(KV6Model* model);

// The light factor kv6_light_at gives a cell: 0.5 in the open, less under overhangs.
float kv6_sunlight(int x, int height, int y);
// The map's sunlight at a cell (x, height above the bottom, map y) into GL_LIGHT0 for the next
// draw that uses fixed-function lighting.
void kv6_light_at(int x, int height, int y);
// Draws the model with matrix_model as its placement; black voxels in team 0's or 1's colour,
// black for any other team. Builds the meshes on first use in the style of voxlap_models.
void kv6_draw(KV6Model* model, int team);
// Deletes both meshes so the next draw rebuilds them (after model settings changed).
void kv6_release(KV6Model* model);
// Releases every built model, so the next draws follow changed model settings (after a save).
void kv6_release_all();

// With culling off every face direction of a cube mesh is drawn; on (the default) only those
// that can face the eye in the world pass: both draw the same picture (tests compare).
void kv6_draw_culling(bool on);
// Cube-mesh quads drawn since the last call.
uint32_t kv6_take_quads_drawn();

// The quads of the cube path for mesh [0] and [1], in voxel units, without GL (tests, benchmarks).
// The quads of one face direction are stored together; with face_quads given it receives the
// count of each direction of each mesh.
void kv6_build_cubes(const KV6Model* model, bool greedy, Tesselator out[2], uint32_t (*face_quads)[6] = nullptr);
// The point-sprite size in pixels for the current projection and matrix_model.
float kv6_point_size(const KV6Model* model, int window_height);
