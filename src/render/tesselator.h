// tesselator.h — the quad collector every mesh is built with, and its GPU copy (MeshBuffer).
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>

#include "world/cube_face.h"

enum VertexType : int {
    VERTEX_INT = 0,    // three signed 16-bit values per vertex, 24 bytes per quad
    VERTEX_FLOAT = 1,  // three floats per vertex, 48 bytes per quad
};

// Colours are RGBA in memory: alpha << 24 | blue << 16 | green << 8 | red.
struct Tesselator {
    void* vertices;
    int8_t* normals;  // only when has_normal: 3 bytes per vertex
    uint32_t* colors;  // one per vertex
    uint32_t quad_count;
    uint32_t capacity;
    int has_normal;
    uint32_t color;
    int8_t normal[3];
    int vertex_type;
};

void tesselator_create(Tesselator* t, int vertex_type, int has_normal);
void tesselator_free(Tesselator* t);
void tesselator_clear(Tesselator* t);
void tesselator_set_normal(Tesselator* t, int8_t x, int8_t y, int8_t z);
// Doubles the arrays when they are full (fatal when memory is exhausted).
void tesselator_check_space(Tesselator* t);
void tesselator_add_quad_float(Tesselator* t, const float corners[12]);
// Grows the arrays by doubling until they hold quads quads (writers that know their count
// fill them directly and then set quad_count).
void tesselator_reserve(Tesselator* t, uint32_t quads);

inline void tesselator_set_color(Tesselator* t, uint32_t color) {
    t->color = color;
}

// The integer adds are inline: the chunk meshers emit hundreds of quads per chunk.
// Corners: 4 vertices × (x, y, z), listed counter-clockwise as seen from the front.
inline void tesselator_add_quad_int(Tesselator* t, const int16_t corners[12]) {
    assert(t->vertex_type == VERTEX_INT && "tesselator: integer quad into a float tesselator");
    if (t->quad_count >= t->capacity)
        tesselator_check_space(t);
    int16_t* v = static_cast<int16_t*>(t->vertices) + size_t(t->quad_count) * 12;
    for (int i = 0; i < 12; i++)
        v[i] = corners[i];
    uint32_t* c = t->colors + size_t(t->quad_count) * 4;
    c[0] = c[1] = c[2] = c[3] = t->color;
    if (t->has_normal) {
        int8_t* n = t->normals + size_t(t->quad_count) * 12;
        for (int i = 0; i < 12; i++)
            n[i] = t->normal[i % 3];
    }
    t->quad_count++;
}

// One caller-given colour per corner; normals (12 bytes) are read only when t has normals.
inline void tesselator_add_quad_colors(Tesselator* t, const int16_t corners[12], const uint32_t colors[4],
                                       const int8_t* normals) {
    assert(t->vertex_type == VERTEX_INT && "tesselator: integer quad into a float tesselator");
    if (t->quad_count >= t->capacity)
        tesselator_check_space(t);
    int16_t* v = static_cast<int16_t*>(t->vertices) + size_t(t->quad_count) * 12;
    for (int i = 0; i < 12; i++)
        v[i] = corners[i];
    uint32_t* c = t->colors + size_t(t->quad_count) * 4;
    for (int i = 0; i < 4; i++)
        c[i] = colors[i];
    if (t->has_normal) {
        int8_t* n = t->normals + size_t(t->quad_count) * 12;
        for (int i = 0; i < 12; i++)
            n[i] = normals ? normals[i] : 0;
    }
    t->quad_count++;
}

void tesselator_add_cube_face_int(Tesselator* t, int face, int16_t x, int16_t y, int16_t z, int16_t sx,
                                  int16_t sy, int16_t sz);
void tesselator_add_cube_face_float(Tesselator* t, int face, float x, float y, float z, float size);
// Draws straight from client memory (meshes rebuilt every frame).
void tesselator_draw(const Tesselator* t);

enum MeshKind : int {
    MESH_INT_QUADS = 0,
    MESH_FLOAT_QUADS = 1,
    MESH_FLOAT_POINTS = 2,
};

// Most consecutive vertex ranges a mesh can be drawn by (a chunk's face directions × quadrants).
constexpr int MESH_RANGES_MAX = 24;

struct MeshBuffer {
    uint32_t list;    // display-list name (display-list mode): the first of `ranges` lists
    uint32_t buffer;  // buffer-object name (buffer mode)
    uint32_t size;    // vertices in the current contents
    uint32_t max;     // largest vertex count the buffer object was allocated for
    uint8_t has_normal;
    uint8_t has_color;
    // The mode the GL object was made in; a later change of force_displaylist keeps drawing it
    // the way it was made, since a list name is no buffer name.
    uint8_t uses_buffer;
    uint8_t ranges;                       // 1 for a mesh drawn whole
    // Colour bytes per vertex in the buffer object: 4 (RGBA), or 3 for a mesh whose colours
    // are all opaque (alpha 255): the red, green and blue bytes, alpha drawn as 1, the same
    // pixels from a quarter less colour data (set after create, before the first upload).
    uint8_t color_bytes;
    uint32_t range_end[MESH_RANGES_MAX];  // vertex after each range (mesh_buffer_upload_ranges)
};

// Set once at start-up from GL_VERSION: buffer objects need OpenGL 2.0 or later.
extern bool gl_buffers_usable;
// True when the leading integer of the version string is above 1.
bool gl_version_allows_buffers(const char* version);
// Reads GL_VERSION of the current context into gl_buffers_usable.
void gl_detect_buffers();
// Buffer objects exactly when usable and not forced off by the force_displaylist setting.
bool mesh_buffer_mode_is_buffer();

void mesh_buffer_create(MeshBuffer* b, int has_normal, int has_color);
// colors, vertices and normals are read during the call only.
void mesh_buffer_upload(MeshBuffer* b, uint32_t vertex_count, int kind, const void* colors,
                        const void* vertices, const void* normals);
void mesh_buffer_draw(const MeshBuffer* b, int kind);
void mesh_buffer_free(MeshBuffer* b);

// A mesh kept as `ranges` consecutive vertex ranges that can be drawn apart: one display list
// per range in display-list mode, one buffer object either way.
void mesh_buffer_create_ranges(MeshBuffer* b, int has_normal, int has_color, int ranges);
// Replaces the contents; range i holds range_vertices[i] vertices, after those of range i - 1.
void mesh_buffer_upload_ranges(MeshBuffer* b, int kind, const void* colors, const void* vertices,
                               const void* normals, const uint32_t* range_vertices);
// Draws the ranges whose bit is set in mask (bit i: range i). With join, neighbouring ranges go
// in one call; without, one call each: where a quad's diagonal falls is the GL's choice, and it
// may choose by where a draw starts, which shows on quads with a colour per corner.
// With prefix given (buffer objects only; display lists draw their ranges whole), only the first
// prefix[i] vertices of range i are drawn (all of it when it holds fewer).
void mesh_buffer_draw_ranges(const MeshBuffer* b, int kind, uint32_t mask, bool join, const uint32_t* prefix = nullptr);
