// tesselator.cpp — collects coloured quads in client memory and keeps uploaded copies on the GPU.
#include "render/tesselator.h"

#include <GL/glew.h>

#include <cassert>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/config.h"
#include "core/log.h"

// Quads gather in growing client arrays, one shared colour or normal at a time, and are then drawn
// from there or copied into a MeshBuffer. A MeshBuffer lives in one of two forms, a buffer object
// or display lists, chosen when it is created and remembered in it, so every later upload, draw
// and free follows the same branch. In a buffer object the positions come first, then the colours,
// then the normals, and the offsets follow from the current vertex count. The GL version has to be
// detected with a context current before meshes are created, because this flag starts false and
// false selects display lists. A mesh is created, uploaded, drawn any number of times and freed,
// all on the thread that owns the context.
bool gl_buffers_usable = false;

namespace {

constexpr uint32_t kInitialQuads = 128;

// Four vertices of three coordinates: 24 bytes for 16-bit integers, 48 for floats.
size_t vertex_bytes_per_quad(int vertex_type) {
    return vertex_type == VERTEX_INT ? 4 * 3 * sizeof(int16_t) : 4 * 3 * sizeof(float);
}

// Writes at index quad_count, so the caller must have made room already and raises quad_count only
// afterwards. The current colour and normal are repeated for all four corners.
void fill_quad_attributes(Tesselator* t) {
    uint32_t* c = t->colors + size_t(t->quad_count) * 4;
    c[0] = c[1] = c[2] = c[3] = t->color;
    if (t->has_normal) {
        int8_t* n = t->normals + size_t(t->quad_count) * 12;
        for (int i = 0; i < 4; i++)
            std::memcpy(n + i * 3, t->normal, 3);
    }
}

// Corners of each CubeFace as (x, y, z) multipliers of the extents, in stored order.
constexpr int8_t kFaceCorners[6][4][3] = {
    {{0, 0, 0}, {0, 0, 1}, {0, 1, 1}, {0, 1, 0}},  // left
    {{1, 0, 0}, {1, 1, 0}, {1, 1, 1}, {1, 0, 1}},  // right
    {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}},  // bottom
    {{0, 1, 0}, {0, 1, 1}, {1, 1, 1}, {1, 1, 0}},  // top
    {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}},  // back
    {{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}},  // front
};

// Bytes of one position, 6 or 12. Points are stored as floats, so only integer quads take the
// narrow form.
uint32_t position_width(int kind) {
    return kind == MESH_INT_QUADS ? 3 * sizeof(int16_t) : 3 * sizeof(float);
}

GLenum primitive(int kind) {
    return kind == MESH_FLOAT_POINTS ? GL_POINTS : GL_QUADS;
}

GLenum position_type(int kind) {
    return kind == MESH_INT_QUADS ? GL_SHORT : GL_FLOAT;
}

// Render thread: the red, green and blue bytes of every colour, packed, in a scratch array
// that keeps the size of the largest mesh.
std::vector<uint8_t> rgb_scratch;

// The returned pointer is good until the next call, which may overwrite or move the scratch array;
// the upload hands it straight to glBufferSubData, which copies it at once.
const uint8_t* pack_rgb(const uint32_t* colors, uint32_t count) {
    if (rgb_scratch.size() < size_t(count) * 3 + 1)
        rgb_scratch.resize(size_t(count) * 3 + 1);  // + 1: every copy below writes four bytes
    // Copies go in ascending order so that each one overwrites the alpha byte left by the one
    // before. With two colours, the first writes bytes 0 to 3 and the second bytes 3 to 6, so 7
    // bytes are touched although 6 are used.
    uint8_t* out = rgb_scratch.data();
    for (uint32_t i = 0; i < count; i++)
        std::memcpy(out + size_t(i) * 3, &colors[i], 4);  // 0xAABBGGRR: R, G, B first in memory
    return out;
}

// The buffer's positions, then its colours and normals behind them, as the client arrays.
void bind_arrays(const MeshBuffer* b, int kind) {
    // The offsets use size, the count of the last upload, and not max, because each upload packs
    // its sections tightly. Four integer vertices with RGBA colours and normals have positions at
    // 0, colours at 24 and normals at 40.
    uint32_t pos_w = position_width(kind);
    uint32_t col_w = b->has_color ? b->color_bytes : 0;
    glEnableClientState(GL_VERTEX_ARRAY);
    glBindBuffer(GL_ARRAY_BUFFER, b->buffer);
    // While a buffer is bound, the pointer argument is a byte offset into it, so null means its
    // start.
    glVertexPointer(3, position_type(kind), 0, nullptr);
    if (b->has_color) {
        glEnableClientState(GL_COLOR_ARRAY);
        glColorPointer(GLint(b->color_bytes), GL_UNSIGNED_BYTE, 0, reinterpret_cast<const void*>(uintptr_t(b->size) * pos_w));
    }
    if (b->has_normal) {
        glEnableClientState(GL_NORMAL_ARRAY);
        glNormalPointer(GL_BYTE, 0, reinterpret_cast<const void*>(uintptr_t(b->size) * (pos_w + col_w)));
    }
    // The array pointers have already captured the buffer. Unbinding keeps later draws from client
    // memory from having their addresses taken as offsets.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void unbind_arrays(const MeshBuffer* b) {
    if (b->has_normal)
        glDisableClientState(GL_NORMAL_ARRAY);
    if (b->has_color)
        glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
}

}  // namespace

// Overwrites the pointers without freeing them, so a tesselator in use has to go through
// tesselator_free first.
void tesselator_create(Tesselator* t, int vertex_type, int has_normal) {
    assert((vertex_type == VERTEX_INT || vertex_type == VERTEX_FLOAT) && "tesselator: unknown vertex type");
    t->quad_count = 0;
    t->capacity = kInitialQuads;
    t->has_normal = has_normal ? 1 : 0;
    t->vertex_type = vertex_type;
    t->color = 0;
    t->normal[0] = t->normal[1] = t->normal[2] = 0;
    t->vertices = std::malloc(kInitialQuads * vertex_bytes_per_quad(vertex_type));
    // 16 bytes are four 32-bit colours; the 12 below are four normals of three signed bytes.
    t->colors = static_cast<uint32_t*>(std::malloc(kInitialQuads * 16));
    t->normals = has_normal ? static_cast<int8_t*>(std::malloc(kInitialQuads * 12)) : nullptr;
    if (!t->vertices || !t->colors || (has_normal && !t->normals))
        FATAL_ALLOC("tesselator_create");
}

// With capacity and pointers at zero, a later add allocates afresh through tesselator_check_space;
// the vertex type and the normal flag survive.
void tesselator_free(Tesselator* t) {
    std::free(t->vertices);
    std::free(t->colors);
    std::free(t->normals);
    t->vertices = nullptr;
    t->colors = nullptr;
    t->normals = nullptr;
    t->quad_count = 0;
    t->capacity = 0;
}

// Memory, capacity, current colour and current normal are kept, so refilling a mesh of similar
// size allocates nothing.
void tesselator_clear(Tesselator* t) {
    t->quad_count = 0;
}

// Affects quads added from now on; those already stored keep their normals.
void tesselator_set_normal(Tesselator* t, int8_t x, int8_t y, int8_t z) {
    t->normal[0] = x;
    t->normal[1] = y;
    t->normal[2] = z;
}

void tesselator_check_space(Tesselator* t) {
    if (t->quad_count < t->capacity)
        return;
    // Zero cannot be doubled, so a freed tesselator starts again at the initial capacity.
    uint32_t capacity = t->capacity ? t->capacity * 2 : kInitialQuads;
    // realloc may move the arrays, so pointers into them taken before this call are no longer
    // valid.
    void* vertices = std::realloc(t->vertices, capacity * vertex_bytes_per_quad(t->vertex_type));
    if (!vertices)
        FATAL_ALLOC("tesselator_check_space");
    t->vertices = vertices;
    auto* colors = static_cast<uint32_t*>(std::realloc(t->colors, size_t(capacity) * 16));
    if (!colors)
        FATAL_ALLOC("tesselator_check_space");
    t->colors = colors;
    if (t->has_normal) {
        auto* normals = static_cast<int8_t*>(std::realloc(t->normals, size_t(capacity) * 12));
        if (!normals)
            FATAL_ALLOC("tesselator_check_space");
        t->normals = normals;
    }
    // Raised last, once every array has the new size.
    t->capacity = capacity;
}

void tesselator_reserve(Tesselator* t, uint32_t quads) {
    // tesselator_check_space grows only when the count equals the capacity, so the count is raised
    // to it for each step and restored at the end. From 128, a request for 300 quads goes to 256
    // and then 512. The stored quads survive, since realloc keeps the whole old block.
    const uint32_t count = t->quad_count;
    while (t->capacity < quads) {
        t->quad_count = t->capacity;
        tesselator_check_space(t);
    }
    t->quad_count = count;
}

void tesselator_add_quad_float(Tesselator* t, const float corners[12]) {
    assert(t->vertex_type == VERTEX_FLOAT && "tesselator: float quad into an integer tesselator");
    if (t->quad_count >= t->capacity)
        tesselator_check_space(t);
    // The 48 bytes are twelve floats. The address is computed after the growth check, because
    // growing can move the array.
    std::memcpy(static_cast<float*>(t->vertices) + size_t(t->quad_count) * 12, corners, 48);
    fill_quad_attributes(t);
    t->quad_count++;
}

void tesselator_add_cube_face_int(Tesselator* t, int face, int16_t x, int16_t y, int16_t z, int16_t sx,
                                  int16_t sy, int16_t sz) {
    assert(face >= 0 && face < 6 && "tesselator: cube face out of range");
    // Each multiplier is 0 or 1, so a corner lies at the origin or at origin plus extent. For the
    // right face at x = 10 with sx = 2, all four corners get x = 12. Sums are narrowed to 16 bits,
    // so they have to fit that range.
    int16_t corners[12];
    for (int i = 0; i < 4; i++) {
        const int8_t* m = kFaceCorners[face][i];
        corners[i * 3 + 0] = int16_t(x + m[0] * sx);
        corners[i * 3 + 1] = int16_t(y + m[1] * sy);
        corners[i * 3 + 2] = int16_t(z + m[2] * sz);
    }
    tesselator_add_quad_int(t, corners);
}

void tesselator_add_cube_face_float(Tesselator* t, int face, float x, float y, float z, float size) {
    assert(face >= 0 && face < 6 && "tesselator: cube face out of range");
    // The corner table as floats: the same products, without a conversion per corner (the
    // falling clusters add a face per uncovered cell side).
    static constexpr struct FloatCorners {
        float m[6][12];
        constexpr FloatCorners() : m{} {
            for (int f = 0; f < 6; f++)
                for (int i = 0; i < 12; i++)
                    m[f][i] = float(kFaceCorners[f][i / 3][i % 3]);
        }
    } kFloat;
    // Twelve values per face, three per corner: index 7 is the y multiplier of corner 2.
    const float* m = kFloat.m[face];
    float corners[12];
    for (int i = 0; i < 12; i += 3) {
        corners[i + 0] = x + m[i + 0] * size;
        corners[i + 1] = y + m[i + 1] * size;
        corners[i + 2] = z + m[i + 2] * size;
    }
    tesselator_add_quad_float(t, corners);
}

// The pointers are client addresses, so no buffer may be bound to GL_ARRAY_BUFFER here; the mesh
// functions leave it unbound. The arrays must stay unchanged until the call returns.
void tesselator_draw(const Tesselator* t) {
    glEnableClientState(GL_VERTEX_ARRAY);
    if (t->has_normal) {
        glEnableClientState(GL_NORMAL_ARRAY);
        glNormalPointer(GL_BYTE, 0, t->normals);
    }
    glVertexPointer(3, t->vertex_type == VERTEX_INT ? GL_SHORT : GL_FLOAT, 0, t->vertices);
    glEnableClientState(GL_COLOR_ARRAY);
    glColorPointer(4, GL_UNSIGNED_BYTE, 0, t->colors);
    glDrawArrays(GL_QUADS, 0, GLsizei(t->quad_count * 4));
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    if (t->has_normal)
        glDisableClientState(GL_NORMAL_ARRAY);
}

bool gl_version_allows_buffers(const char* version) {
    if (!version)
        return false;
    // atoi stops at the first character that is not a digit: "2.1" gives 2 and passes, "1.5" gives
    // 1 and fails, and text without a leading number gives 0 and fails.
    return std::atoi(version) > 1;
}

void gl_detect_buffers() {
    gl_buffers_usable = gl_version_allows_buffers(reinterpret_cast<const char*>(glGetString(GL_VERSION)));
}

bool mesh_buffer_mode_is_buffer() {
    return gl_buffers_usable && !settings.force_displaylist;
}

void mesh_buffer_create(MeshBuffer* b, int has_normal, int has_color) {
    b->has_normal = has_normal ? 1 : 0;
    b->has_color = has_color ? 1 : 0;
    b->size = 0;
    b->max = 0;
    b->list = 0;
    b->buffer = 0;
    // Stored per mesh, because the setting may change while the mesh lives.
    b->uses_buffer = mesh_buffer_mode_is_buffer() ? 1 : 0;
    b->ranges = 1;
    b->range_end[0] = 0;
    b->color_bytes = 4;
    if (b->uses_buffer)
        glGenBuffers(1, &b->buffer);
    else
        b->list = glGenLists(1);
}

void mesh_buffer_create_ranges(MeshBuffer* b, int has_normal, int has_color, int ranges) {
    // range_end has MESH_RANGES_MAX entries, and the loops over ranges index it directly.
    assert(ranges >= 1 && ranges <= MESH_RANGES_MAX && "tesselator: range count out of bounds");
    mesh_buffer_create(b, has_normal, has_color);
    if (!b->uses_buffer && ranges > 1) {
        // The single list made by mesh_buffer_create is given back, since glGenLists returns
        // consecutive names only within one call and range i is addressed as list + i.
        glDeleteLists(b->list, 1);
        b->list = glGenLists(GLsizei(ranges));
    }
    b->ranges = uint8_t(ranges);
    for (int i = 0; i < ranges; i++)
        b->range_end[i] = 0;
}

void mesh_buffer_upload(MeshBuffer* b, uint32_t vertex_count, int kind, const void* colors,
                        const void* vertices, const void* normals) {
    // Taken before max is raised, as the allocation test below needs the old value. Uploads of
    // 400, 200 and 500 vertices allocate on the first and third. max counts vertices and not
    // bytes, so the kind and color_bytes of a mesh must stay the same between uploads.
    uint32_t previous_max = b->max;
    b->size = vertex_count;
    if (vertex_count > b->max)
        b->max = vertex_count;

    if (b->uses_buffer) {
        assert((b->color_bytes == 4 || (b->color_bytes == 3 && !b->has_normal)) &&
               "tesselator: packed colours only for meshes without normals");
        uint32_t pos_w = position_width(kind);
        uint32_t col_w = b->has_color ? b->color_bytes : 0;
        uint32_t nor_w = b->has_normal ? 3 : 0;
        glBindBuffer(GL_ARRAY_BUFFER, b->buffer);
        // The store keeps its high-water size; smaller uploads only overwrite.
        if (previous_max < vertex_count)
            glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(pos_w + col_w + nor_w) * vertex_count, nullptr,
                         GL_STATIC_DRAW);
        // An empty upload leaves the store alone; size is then 0 and mesh_buffer_draw draws no
        // vertices.
        if (vertex_count > 0) {
            glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(vertex_count) * pos_w, vertices);
            if (b->has_color)
                glBufferSubData(GL_ARRAY_BUFFER, GLintptr(vertex_count) * pos_w, GLsizeiptr(vertex_count) * col_w,
                                col_w == 3 ? pack_rgb(static_cast<const uint32_t*>(colors), vertex_count) : colors);
            if (b->has_normal)
                glBufferSubData(GL_ARRAY_BUFFER, GLintptr(vertex_count) * (pos_w + col_w),
                                GLsizeiptr(vertex_count) * 3, normals);
        }
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        return;
    }

    glEnableClientState(GL_VERTEX_ARRAY);
    if (b->has_color)
        glEnableClientState(GL_COLOR_ARRAY);
    if (b->has_normal)
        glEnableClientState(GL_NORMAL_ARRAY);
    // Array pointers and client state are not recorded in a list: they take effect at once, and
    // glDrawArrays compiles the vertex data itself into the list. That is why the arrays are
    // enabled outside and may be released after the call. Colours stay four bytes here whatever
    // color_bytes says.
    glNewList(b->list, GL_COMPILE);
    if (vertex_count > 0) {
        if (b->has_color)
            glColorPointer(4, GL_UNSIGNED_BYTE, 0, colors);
        glVertexPointer(3, position_type(kind), 0, vertices);
        if (b->has_normal)
            glNormalPointer(GL_BYTE, 0, normals);
        glDrawArrays(primitive(kind), 0, GLsizei(vertex_count));
    }
    // With no vertices the list is still replaced, by an empty one, so the old contents disappear.
    glEndList();
    if (b->has_normal)
        glDisableClientState(GL_NORMAL_ARRAY);
    if (b->has_color)
        glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
}

void mesh_buffer_upload_ranges(MeshBuffer* b, int kind, const void* colors, const void* vertices,
                               const void* normals, const uint32_t* range_vertices) {
    // Running sums: counts 8, 0, 12 give ends 8, 8, 20. A range starts at the end of the one
    // before, so an empty range has equal start and end.
    uint32_t total = 0;
    for (int i = 0; i < b->ranges; i++) {
        total += range_vertices[i];
        b->range_end[i] = total;
    }
    if (b->uses_buffer || b->ranges == 1) {
        mesh_buffer_upload(b, total, kind, colors, vertices, normals);
        return;
    }
    // One list per range, each drawing its part of the client arrays.
    b->size = total;
    glEnableClientState(GL_VERTEX_ARRAY);
    if (b->has_color)
        glEnableClientState(GL_COLOR_ARRAY);
    if (b->has_normal)
        glEnableClientState(GL_NORMAL_ARRAY);
    // Every list gets the same array pointers; only the first vertex of the draw moves on, by the
    // size of each range, empty or not.
    uint32_t first = 0;
    for (int i = 0; i < b->ranges; i++) {
        glNewList(b->list + uint32_t(i), GL_COMPILE);
        if (range_vertices[i] > 0) {
            if (b->has_color)
                glColorPointer(4, GL_UNSIGNED_BYTE, 0, colors);
            glVertexPointer(3, position_type(kind), 0, vertices);
            if (b->has_normal)
                glNormalPointer(GL_BYTE, 0, normals);
            glDrawArrays(primitive(kind), GLint(first), GLsizei(range_vertices[i]));
        }
        glEndList();
        first += range_vertices[i];
    }
    if (b->has_normal)
        glDisableClientState(GL_NORMAL_ARRAY);
    if (b->has_color)
        glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
}

// In buffer mode the bounds come from range_end, which only mesh_buffer_upload_ranges fills, so
// the mesh must have been uploaded through it.
void mesh_buffer_draw_ranges(const MeshBuffer* b, int kind, uint32_t mask, bool join, const uint32_t* prefix) {
    // Drops bits beyond the last range: three ranges keep the bits of 0b111. The early return then
    // avoids binding arrays for nothing.
    mask &= uint32_t((uint64_t(1) << b->ranges) - 1);
    if (!mask)
        return;
    if (!b->uses_buffer) {
        if (b->ranges == 1) {
            glCallList(b->list);
            return;
        }
        for (int i = 0; i < b->ranges; i++)
            if ((mask >> i) & 1)
                glCallList(b->list + uint32_t(i));
        return;
    }
    // The end of what is drawn of range i, and whether that is all of it.
    auto drawn_end = [&](int i, bool* whole) {
        // With range 1 spanning vertices 8 to 20, a prefix of 4 gives end 12 and not whole; a
        // prefix of 12 or more gives 20 and whole.
        const uint32_t start = i ? b->range_end[i - 1] : 0, end = b->range_end[i];
        *whole = !prefix || prefix[i] >= end - start;
        return *whole ? end : start + prefix[i];
    };
    bind_arrays(b, kind);
    // Each pass either skips one range or draws a run of selected ones. With ends 8, 8, 20 and
    // join set, mask 0b111 gives one call for 0 to 20, while 0b101 gives two, 0 to 8 and 8 to 20.
    // Only the last range of a run can be cut short.
    for (int i = 0; i < b->ranges;) {
        if (!((mask >> i) & 1)) {
            i++;
            continue;
        }
        const uint32_t first = i ? b->range_end[i - 1] : 0;
        bool whole;
        uint32_t end = drawn_end(i, &whole);
        i++;
        // A range drawn in part ends the call: what follows it is not next to what is drawn.
        while (join && whole && i < b->ranges && ((mask >> i) & 1))
            end = drawn_end(i++, &whole);
        // Empty ranges and prefixes of zero leave nothing to draw.
        if (end > first)
            glDrawArrays(primitive(kind), GLint(first), GLsizei(end - first));
    }
    unbind_arrays(b);
}

void mesh_buffer_draw(const MeshBuffer* b, int kind) {
    if (!b->uses_buffer) {
        // The lists are called in range order, which matches the vertex order of the single draw
        // in buffer mode. A range count of zero is treated as one.
        for (uint32_t i = 0; i < (b->ranges > 1 ? b->ranges : 1u); i++)
            glCallList(b->list + i);
        return;
    }
    bind_arrays(b, kind);
    glDrawArrays(primitive(kind), 0, GLsizei(b->size));
    unbind_arrays(b);
}

// Needs the context current. The range count must still be the one the lists were made with, so
// that the whole block is deleted. The mesh has to be created again before its next upload.
void mesh_buffer_free(MeshBuffer* b) {
    if (b->uses_buffer)
        glDeleteBuffers(1, &b->buffer);
    else
        glDeleteLists(b->list, GLsizei(b->ranges ? b->ranges : 1));
    b->list = 0;
    b->buffer = 0;
    b->size = 0;
    b->max = 0;
}
