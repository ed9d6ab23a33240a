// model.cpp — KV6 voxel models: the checked loader, the model table, map lighting, cube and point drawing.
//
// [SECTION] Normal table
// [SECTION] Loading
// [SECTION] Model table
// [SECTION] Lighting
// [SECTION] Cube meshes
// [SECTION] Point meshes and shader
// [SECTION] Drawing
#include "render/model.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/config.h"
#include "core/file.h"
#include "core/log.h"
#include "game/camera.h"
#include "game/gamemode.h"
#include "render/matrix.h"
#include "render/render.h"
#include "render/texture.h"
#include "world/map.h"

namespace {

// Turns KV6 voxel files into drawable models. kv6_init loads each table entry through kv6_parse,
// which refuses malformed data and leaves that model empty. kv6_draw builds the meshes on first
// use, as cube faces or as one point per voxel, and rebuilds them when the style setting changes.
// Mesh 0 holds the coloured voxels and mesh 1 the black ones, which get the team colour at draw
// time. The face merger depends on the voxel order the loader checks, and drawing starts from the
// placement in matrix_model.
struct ModelState {
    GLuint shader;  // point-sprite program, made on the first point build, kept for the run
    bool culling = true;
    uint32_t quads_drawn;
};

ModelState state;

// [SECTION] Normal table

struct NormalTable {
    float v[256][3];
    // Spreads 255 unit normals over the sphere: z climbs in equal steps of 2/255 while the angle
    // turns by about 137.5 degrees each time. i = 0 gives z = -0.99608 and i = 127 gives z = 0.
    NormalTable() {
        const double golden = (3.0 - std::sqrt(5.0)) * M_PI;
        auto round5 = [](double x) { return std::round(x * 100000.0) / 100000.0; };
        for (int i = 0; i < 255; i++) {
            double z = (2.0 * i + 1.0) / 255.0 - 1.0;
            double r = std::sqrt(1.0 - z * z);
            double angle = i * golden;
            v[i][0] = float(round5(r * std::cos(angle)));
            v[i][1] = float(round5(r * std::sin(angle)));
            v[i][2] = float(round5(z));
        }
        // The last entry lies outside the spiral and is set by hand, so any byte is a valid index.
        v[255][0] = 0.0f;
        v[255][1] = 0.0f;
        v[255][2] = 1.0f;
    }
};

const NormalTable normal_table;

}  // namespace

// The table is filled during static initialisation, so static initialisers in other files cannot
// count on its contents.
const float (&kv6_normals)[256][3] = normal_table.v;

namespace {

// [SECTION] Loading

constexpr size_t kHeaderBytes = 32;
// As read below: colour in bytes 0 to 2, height in 4 and 5, visible faces in 6, normal index in 7.
// Byte 3 is skipped.
constexpr size_t kRecordBytes = 8;

// Assembling single bytes makes the result independent of alignment and of the host's byte order.
uint32_t read_u32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint16_t read_u16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}

// Infinities and NaN come through unchanged, so the caller has to test for them.
float read_f32(const uint8_t* p) {
    uint32_t bits = read_u32(p);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// With a count of 0 kv6_draw returns at once, and with sizes of 0 find_voxel rejects every
// position. The scale is left as it was.
void make_empty(KV6Model* m) {
    std::free(m->voxels);
    m->voxels = nullptr;
    m->voxel_count = 0;
    m->xsiz = m->ysiz = m->zsiz = 0;
    m->xpivot = m->ypivot = m->zpivot = 0.0f;
}

// Returns false so that a failed check is a single return statement. Whatever model->voxels points
// to is freed on the way.
bool refuse(KV6Model* m, const char* why) {
    log_error("%s", why);
    make_empty(m);
    return false;
}

}  // namespace

// Works in three passes: header and lengths, then the records, then the column counts that give
// each voxel its x and y. model->voxels must be null or come from malloc on entry, because it is
// freed here. has_meshes is cleared without freeing buffers, so a model that has been drawn needs
// kv6_release first.
bool kv6_parse(KV6Model* model, const uint8_t* data, size_t size, float scale) {
    model->scale = scale;
    model->has_meshes = 0;
    model->colorize = 0;
    // The length is tested first, so data is not read when there are fewer than four bytes.
    if (size < 4 || std::memcmp(data, "Kvxl", 4) != 0)
        return refuse(model, "Data not in kv6 format");
    if (size < kHeaderBytes)
        return refuse(model, "KV6 data ends inside its header");

    uint32_t xsiz = read_u32(data + 4), ysiz = read_u32(data + 8), zsiz = read_u32(data + 12);
    // merge_face relies on this limit: its array of row indices has KV6_MAX_SIZE entries.
    if (xsiz == 0 || ysiz == 0 || zsiz == 0 || xsiz > KV6_MAX_SIZE || ysiz > KV6_MAX_SIZE || zsiz > KV6_MAX_SIZE)
        return refuse(model, "KV6 sizes out of range");
    float xpivot = read_f32(data + 16), ypivot = read_f32(data + 20), zpivot = read_f32(data + 24);
    if (!std::isfinite(xpivot) || !std::isfinite(ypivot) || !std::isfinite(zpivot))
        return refuse(model, "KV6 pivot is not a number");

    // Every count is checked against the length before anything is allocated or read.
    uint64_t numvoxs = read_u32(data + 28);
    // The sums are 64-bit, so a 32-bit voxel count times 8 cannot wrap. For xsiz 2, ysiz 3 and 4
    // voxels, the records end at 32 + 32 = 64, the column counts start at 64 + 8 = 72 and end at
    // 72 + 12 = 84.
    uint64_t records_end = kHeaderBytes + numvoxs * kRecordBytes;
    uint64_t columns_at = records_end + 4ull * xsiz;
    uint64_t columns_end = columns_at + 2ull * xsiz * ysiz;
    if (records_end > size)
        return refuse(model, "KV6 voxel count exceeds the file");
    if (columns_end > size)
        return refuse(model, "KV6 data ends before its column counts");
    // A column holds each height at most once.
    if (numvoxs > uint64_t(xsiz) * ysiz * zsiz)
        return refuse(model, "KV6 voxel count exceeds the model's volume");

    std::free(model->voxels);
    model->voxels = nullptr;
    model->voxel_count = 0;
    KV6Voxel* voxels = nullptr;
    if (numvoxs > 0) {
        voxels = static_cast<KV6Voxel*>(std::malloc(size_t(numvoxs) * sizeof(KV6Voxel)));
        if (!voxels)
            FATAL_ALLOC("kv6_load");
    }
    // Stored before any record is read, so refuse frees the buffer when a later check fails.
    model->voxels = voxels;

    for (uint64_t i = 0; i < numvoxs; i++) {
        const uint8_t* r = data + kHeaderBytes + i * kRecordBytes;
        uint16_t file_z = read_u16(r + 4);
        // A larger height would make the subtraction below wrap around to a huge value.
        if (file_z >= zsiz)
            return refuse(model, "KV6 voxel below the model's bottom");
        KV6Voxel& v = voxels[i];
        v.x = v.y = 0;
        // Heights in the file count down from the top and are flipped so that 0 is the bottom:
        // with zsiz 10, file height 0 becomes 9 and 9 becomes 0.
        v.z = uint16_t(zsiz - file_z - 1);
        v.visible = r[6];
        v.reserved = 0;
        // Red ends up in bits 16 to 23 and blue in the lowest byte, as the mesh builders unpack
        // them. The normal index takes the top byte.
        v.color = uint32_t(r[0]) | uint32_t(r[1]) << 8 | uint32_t(r[2]) << 16 | uint32_t(r[7]) << 24;
    }

    // The per-x counts are redundant with the column counts and are skipped.
    const uint8_t* columns = data + columns_at;
    uint64_t next = 0;
    for (uint32_t x = 0; x < xsiz; x++)
        for (uint32_t y = 0; y < ysiz; y++) {
            uint32_t n = read_u16(columns + 2 * (uint64_t(x) * ysiz + y));
            // Comparing with what is left keeps voxels[next] inside the buffer for the whole
            // column.
            if (n > numvoxs - next)
                return refuse(model, "KV6 column counts exceed the voxel count");
            // Equal heights are refused along with rising ones, so the finished list holds no
            // position twice and a search has at most one match.
            for (uint32_t k = 0; k < n; k++, next++) {
                KV6Voxel& v = voxels[next];
                // Top to bottom within a column: the face merger searches the list by bisection.
                if (k > 0 && v.z >= voxels[next - 1].z)
                    return refuse(model, "KV6 column out of order");
                v.x = uint16_t(x);
                v.y = uint16_t(y);
            }
        }
    // Voxels left over would still have x = y = 0 and break the sort order at the end of the list.
    if (next != numvoxs)
        return refuse(model, "KV6 column counts fall short of the voxel count");

    model->xsiz = uint16_t(xsiz);
    model->ysiz = uint16_t(ysiz);
    model->zsiz = uint16_t(zsiz);
    model->xpivot = xpivot;
    model->ypivot = ypivot;
    // The pivot is a position and not a cell, so it flips without the extra 1: with zsiz 10, a
    // file pivot of 10 becomes 0, the bottom edge.
    model->zpivot = float(zsiz) - zpivot;
    model->voxel_count = uint32_t(numvoxs);
    return true;
}

// kv6_parse keeps no pointer into the file data, so the buffer is freed here whether or not
// parsing worked.
bool kv6_load(KV6Model* model, const char* path, float scale) {
    size_t size = 0;
    char* data = file_load(path, &size);
    bool ok = kv6_parse(model, reinterpret_cast<const uint8_t*>(data), size, scale);
    std::free(data);
    if (!ok)
        log_error("Model '%s' left empty", path);
    return ok;
}

// Drops only the voxel list. Meshes already built belong to kv6_release.
void kv6_free(KV6Model* model) {
    std::free(model->voxels);
    model->voxels = nullptr;
    model->voxel_count = 0;
}

// An oversized model keeps its voxels but gets a count of 0, so it is not drawn. At scale 0.1 a
// longest side of 19 voxels measures 1.9 and fails a limit of 1.8.
void kv6_check_size(KV6Model* model, float limit) {
    uint16_t largest = model->xsiz;
    if (model->ysiz > largest)
        largest = model->ysiz;
    if (model->zsiz > largest)
        largest = model->zsiz;
    // Decimal limits are not exact in binary: 18 voxels of 0.1 against 1.8 are within it.
    if (double(largest) * double(model->scale) > double(limit) + 1e-4) {
        log_error("Model dimensions too large");
        model->voxel_count = 0;
    }
}

// [SECTION] Model table

const ModelTableEntry model_table[MODEL_COUNT] = {
    {"kv6/playerdead.kv6", 0.1f, 0.0f},      {"kv6/playerhead.kv6", 0.1f, 1.2f},
    {"kv6/playertorso.kv6", 0.1f, 1.8f},     {"kv6/playertorsoc.kv6", 0.1f, 1.6f},
    {"kv6/playerarms.kv6", 0.1f, 2.0f},      {"kv6/playerleg.kv6", 0.1f, 2.0f},
    {"kv6/playerlegc.kv6", 0.1f, 1.6f},      {"kv6/intel.kv6", 0.2f, 0.0f},
    {"kv6/cp.kv6", 0.278f, 0.0f},            {"kv6/semi.kv6", 0.05f, 2.25f},
    {"kv6/smg.kv6", 0.05f, 2.25f},           {"kv6/shotgun.kv6", 0.05f, 2.25f},
    {"kv6/spade.kv6", 0.05f, 2.25f},         {"kv6/block.kv6", 0.05f, 2.25f},
    {"kv6/grenade.kv6", 0.05f, 2.25f},       {"kv6/semitracer.kv6", 0.05f, 0.0f},
    {"kv6/smgtracer.kv6", 0.05f, 0.0f},      {"kv6/shotguntracer.kv6", 0.05f, 0.0f},
    {"kv6/semicasing.kv6", 0.0125f, 0.0f},   {"kv6/smgcasing.kv6", 0.0125f, 0.0f},
    {"kv6/shotguncasing.kv6", 0.0125f, 0.0f},
};

// Runs parallel to model_table: the same index gives a model's path, scale and limit. Static
// storage starts zeroed, so the first load frees a null pointer.
KV6Model models[MODEL_COUNT];

// A file that fails to load does not stop the loop; its model is left empty. A table limit of 0
// means the size is not checked.
void kv6_init() {
    for (int i = 0; i < MODEL_COUNT; i++)
        kv6_load(&models[i], model_table[i].path, model_table[i].scale);
    // This has to follow the loading, because kv6_parse clears the flag.
    models[MODEL_BLOCK].colorize = 1;
    for (int i = 0; i < MODEL_COUNT; i++)
        if (model_table[i].limit > 0.0f)
            kv6_check_size(&models[i], model_table[i].limit);
}

// [SECTION] Lighting

float kv6_sunlight(int x, int height, int y) {
    // Negative positions are not looked up and get the same 0.5 as a cell with nothing above it.
    if (x < 0 || height < 0 || y < 0)
        return 0.5f;
    int v = 127;
    // The chunk mesher's sunlight: cells up and toward -y shade, nearer ones more.
    for (int k = 1, step = 18; height + k - 1 <= 63 && step > 0; k++, step -= 2)
        if (map_is_solid(x, height + k, y - k))
            v -= step;
    // The nine steps 18, 16 .. 2 add up to 90, so v never drops below 37 and the result lies
    // between about 0.146 and 0.5. One solid cell at k = 1 gives 109 / 127 × 0.5, about 0.43.
    return float(v) / 127.0f * 0.5f;
}

// Light 0 keeps this value until it is set again, so the call has to come before the draw it is
// meant for. Ambient and diffuse are at most 0.5 each and together reach at most 1.
void kv6_light_at(int x, int height, int y) {
    float f = kv6_sunlight(x, height, y);
    const float light[4] = {f, f, f, 1.0f};
    glLightfv(GL_LIGHT0, GL_AMBIENT, light);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, light);
}

// [SECTION] Cube meshes

namespace {

// Per face: its bit, shade, and the merge directions in (x, y, height) voxel steps.
struct FaceRule {
    uint8_t bit;
    float shade;
    int inner[3];  // the first row runs this way
    int outer[3];  // further rows are added this way
};

// The index is the face number used by add_face, face_ranges and the draw masks, so all of them
// depend on this order. Directions follow the voxel list, x and y upwards and height downwards, so
// a rectangle grows from its first listed voxel towards later ones.
const FaceRule kFaceRules[6] = {
    {KV6_FACE_TOP, 1.0f, {0, 1, 0}, {1, 0, 0}},
    {KV6_FACE_BOTTOM, 0.6f, {0, 1, 0}, {1, 0, 0}},
    {KV6_FACE_NEG_Y, 0.95f, {0, 0, -1}, {1, 0, 0}},
    {KV6_FACE_POS_Y, 0.9f, {0, 0, -1}, {1, 0, 0}},
    {KV6_FACE_NEG_X, 0.85f, {0, 1, 0}, {0, 0, -1}},
    {KV6_FACE_POS_X, 0.8f, {0, 1, 0}, {0, 0, -1}},
};

// The voxel list runs x, then y ascending, then height descending (checked at load).
int find_voxel(const KV6Model* m, int x, int y, int h) {
    // The merger regularly steps past the model's edges, so positions out of range are an ordinary
    // miss.
    if (x < 0 || y < 0 || h < 0 || x >= m->xsiz || y >= m->ysiz || h >= m->zsiz)
        return -1;
    uint32_t lo = 0, hi = m->voxel_count;
    while (lo < hi) {
        uint32_t mid = lo + (hi - lo) / 2;
        const KV6Voxel& v = m->voxels[mid];
        // A higher voxel counts as earlier: looking for h = 5 in the same column, z = 7 is before
        // it and z = 4 is not. The loop leaves lo at the first voxel that is not before the
        // target.
        bool before = v.x != x ? v.x < x : v.y != y ? v.y < y : v.z > h;
        if (before)
            lo = mid + 1;
        else
            hi = mid;
    }
    // lo may be the end of the list or the voxel after a gap, so the match has to be confirmed.
    if (lo < m->voxel_count) {
        const KV6Voxel& v = m->voxels[lo];
        if (v.x == x && v.y == y && v.z == h)
            return int(lo);
    }
    return -1;
}

// Whether the voxel at (x, y, h) can join a merged face of this colour.
int mergeable(const KV6Model* m, const std::vector<uint8_t>& marks, int x, int y, int h, uint8_t bit,
              uint32_t rgb) {
    int i = find_voxel(m, x, y, h);
    if (i < 0)
        return -1;
    const KV6Voxel& v = m->voxels[i];
    // The face must be visible, of the same colour and not yet part of a rectangle. The normal
    // index is not compared, so a merged face carries the normal of its starting voxel.
    if (!(v.visible & bit) || (v.color & 0xFFFFFF) != rgb || (marks[size_t(i)] & bit))
        return -1;
    return i;
}

// Each direction has a single nonzero entry, and that entry names the axis.
int axis_size(const KV6Model* m, const int dir[3]) {
    return dir[0] ? m->xsiz : dir[1] ? m->ysiz : m->zsiz;
}

// Grows the face of voxel `start` into a rectangle: rows (a) in the outer direction of `width` (b)
// voxels in the inner one. Accepted voxels are marked.
void merge_face(const KV6Model* m, std::vector<uint8_t>& marks, int start, const FaceRule& rule, int* a, int* b) {
    const KV6Voxel& s = m->voxels[start];
    uint32_t rgb = s.color & 0xFFFFFF;
    int width = 0;
    int inner_max = axis_size(m, rule.inner);
    // The first pass tests the starting voxel itself, which the caller has found visible and
    // unmarked, so width ends at 1 or more.
    while (width < inner_max) {
        int i = mergeable(m, marks, s.x + rule.inner[0] * width, s.y + rule.inner[1] * width,
                          s.z + rule.inner[2] * width, rule.bit, rgb);
        if (i < 0)
            break;
        marks[size_t(i)] |= rule.bit;
        width++;
    }
    int rows = 1;
    int outer_max = axis_size(m, rule.outer);
    // Remembers the voxels of the row being tried, so that their marks can be taken back.
    int taken[KV6_MAX_SIZE];
    while (rows < outer_max) {
        int ox = s.x + rule.outer[0] * rows, oy = s.y + rule.outer[1] * rows, oh = s.z + rule.outer[2] * rows;
        int got = 0;
        for (; got < width; got++) {
            int i = mergeable(m, marks, ox + rule.inner[0] * got, oy + rule.inner[1] * got,
                              oh + rule.inner[2] * got, rule.bit, rgb);
            if (i < 0)
                break;
            marks[size_t(i)] |= rule.bit;
            taken[got] = i;
        }
        // A row joins whole or not at all. With width 4 and a third voxel of another colour, got
        // stops at 2 and those two marks are cleared, leaving the voxels for later rectangles.
        if (got < width) {
            for (int k = 0; k < got; k++)
                marks[size_t(taken[k])] &= uint8_t(~rule.bit);
            break;
        }
        rows++;
    }
    *a = rows;
    *b = width;
}

int8_t normal_byte(float v) {
    // 128 would wrap to -128 for a component of exactly 1.
    int n = int(v * 128.0f);
    // The lower end fits exactly: -1 gives -128, while 0.5 gives 64.
    return int8_t(n > 127 ? 127 : n < -128 ? -128 : n);
}

// Red goes into the lowest byte here, the reverse of the voxel's own colour word. Products are cut
// and not rounded: 255 at shade 0.85 gives 216.
uint32_t shaded(uint8_t r, uint8_t g, uint8_t b, float shade) {
    return uint32_t(uint8_t(r * shade)) | uint32_t(uint8_t(g * shade)) << 8 | uint32_t(uint8_t(b * shade)) << 16;
}

// Corners are written as (x, height, y) in whole voxels, starting from voxel (x, h, y). a counts
// rows and b is the row width, so the axis each one spans depends on the face. A top face at x =
// 0, h = 4, y = 0 with a = 3 and b = 2 covers x 0 to 3 and y 0 to 2 at height 5.
void add_face(Tesselator* t, int face, int x, int h, int y, int a, int b) {
    int16_t c[12];
    auto put = [&](int i, int px, int py, int pz) {
        c[i * 3 + 0] = int16_t(px);
        c[i * 3 + 1] = int16_t(py);
        c[i * 3 + 2] = int16_t(pz);
    };
    // In each case the corner order winds so that the quad's normal points out of the voxel.
    // face_range takes its sign from that winding, and back-face culling depends on it too.
    switch (face) {
    case 0:  // top
        put(0, x, h + 1, y), put(1, x, h + 1, y + b), put(2, x + a, h + 1, y + b), put(3, x + a, h + 1, y);
        break;
    case 1:  // bottom
        put(0, x, h, y), put(1, x + a, h, y), put(2, x + a, h, y + b), put(3, x, h, y + b);
        break;
    case 2:  // -y
        // Side faces grow downwards from the starting voxel: h = 5 with b = 3 covers voxels 5, 4
        // and 3, so the edges lie at 6 and 3.
        put(0, x, h + 1 - b, y), put(1, x, h + 1, y), put(2, x + a, h + 1, y), put(3, x + a, h + 1 - b, y);
        break;
    case 3:  // +y
        put(0, x, h + 1 - b, y + 1), put(1, x + a, h + 1 - b, y + 1), put(2, x + a, h + 1, y + 1),
            put(3, x, h + 1, y + 1);
        break;
    case 4:  // -x
        put(0, x, h + 1 - a, y), put(1, x, h + 1 - a, y + b), put(2, x, h + 1, y + b), put(3, x, h + 1, y);
        break;
    default:  // +x
        put(0, x + 1, h + 1 - a, y), put(1, x + 1, h + 1, y), put(2, x + 1, h + 1, y + b),
            put(3, x + 1, h + 1 - a, y + b);
        break;
    }
    tesselator_add_quad_int(t, c);
}

}  // namespace

// Appends coloured faces to out[0] and black ones to out[1], going through the whole voxel list
// once per direction. Without greedy each visible face becomes its own quad and the marks stay
// zero. The caller frees both tesselators; face_quads may be null.
void kv6_build_cubes(const KV6Model* model, bool greedy, Tesselator out[2], uint32_t (*face_quads)[6]) {
    tesselator_create(&out[0], VERTEX_INT, 1);
    tesselator_create(&out[1], VERTEX_INT, 1);
    std::vector<uint8_t> marks(model->voxel_count, 0);
    // Face-major, so each direction is one range a draw can leave out; merges of a face only
    // read and set that face's marks, so the order does not change them.
    for (int face = 0; face < 6; face++) {
        const FaceRule& rule = kFaceRules[face];
        const uint32_t first[2] = {out[0].quad_count, out[1].quad_count};
        for (uint32_t i = 0; i < model->voxel_count; i++) {
            const KV6Voxel& v = model->voxels[i];
            if (!(v.visible & rule.bit) || (marks[i] & rule.bit))
                continue;
            bool black = (v.color & 0xFFFFFF) == 0;
            Tesselator* t = &out[black ? 1 : 0];
            // Black voxels and tinted models stay white here, because draw_cubes multiplies in
            // their colour through the texture environment.
            uint8_t r = 255, g = 255, b = 255;
            if (!black && !model->colorize) {
                r = uint8_t(v.color >> 16);
                g = uint8_t(v.color >> 8);
                b = uint8_t(v.color);
            }
            const float* n = kv6_normals[v.color >> 24];
            // Mesh corners are (x, height, y) and the loader flipped the heights, so the normal's
            // third component moves to second place with its sign turned.
            tesselator_set_normal(t, normal_byte(n[0]), normal_byte(-n[2]), normal_byte(n[1]));
            int a = 1, w = 1;
            if (greedy)
                merge_face(model, marks, int(i), rule, &a, &w);
            tesselator_set_color(t, shaded(r, g, b, rule.shade));
            add_face(t, face, v.x, v.z, v.y, a, w);
        }
        if (face_quads)
            for (int k = 0; k < 2; k++)
                face_quads[k][face] = out[k].quad_count - first[k];
    }
}

namespace {

// Axis, side and plane span of quads [first, first + count) of one direction, from their corners:
// the normal of the first quad's winding, and each quad's coordinate on that axis.
Kv6FaceRange face_range(const Tesselator& t, uint32_t first, uint32_t count) {
    Kv6FaceRange r{0, 1, 0.0f, 0.0f};
    // Without quads there is no corner to read. The defaults do no damage, since the range they
    // describe has nothing to draw.
    if (!count)
        return r;
    // A quad takes 12 values, four corners of three coordinates.
    const int16_t* v = static_cast<const int16_t*>(t.vertices) + size_t(first) * 12;
    int e1[3], e2[3], n[3];
    for (int i = 0; i < 3; i++) {
        e1[i] = v[3 + i] - v[i];
        e2[i] = v[9 + i] - v[i];
    }
    // Cross product of the edges from corner 0 to corners 1 and 3. For a top face with a = 3 and b
    // = 2 the edges are (0, 0, 2) and (3, 0, 0), which gives (0, 6, 0): axis 1, sign 1.
    n[0] = e1[1] * e2[2] - e1[2] * e2[1];
    n[1] = e1[2] * e2[0] - e1[0] * e2[2];
    n[2] = e1[0] * e2[1] - e1[1] * e2[0];
    for (int i = 0; i < 3; i++)
        if (n[i] != 0) {
            r.axis = int8_t(i);
            r.sign = int8_t(n[i] > 0 ? 1 : -1);
        }
    r.low = r.high = float(v[r.axis]);
    for (uint32_t q = 1; q < count; q++) {
        // All corners of a quad share this coordinate, so the first one is enough.
        const float p = float(v[q * 12 + uint32_t(r.axis)]);
        r.low = std::min(r.low, p);
        r.high = std::max(r.high, p);
    }
    return r;
}

// The direction ranges of a cube mesh that can face the eye under the current matrices: a face
// is seen from the front only from the front side of its plane (its back is culled anyway);
// a mirroring placement swaps the sides. Outside the world pass the projection may be shifted
// (the view model), and everything is drawn.
uint32_t faces_towards_eye(const KV6Model* m, int k) {
    if (!render_world_pass || !state.culling)
        return 0x3F;
    // draw_cubes has already applied scale and pivot to matrix_model, so the inverse yields the
    // eye in voxel units, the same units as low and high.
    mat4 model_view, inverse;
    glm_mat4_mul(matrix_view, matrix_model, model_view);
    glm_mat4_inv(model_view, inverse);
    // The eye is the origin of view space, so its model position is the inverse's last column
    // divided by w.
    const float eye[3] = {inverse[3][0] / inverse[3][3], inverse[3][1] / inverse[3][3], inverse[3][2] / inverse[3][3]};
    mat3 linear;
    glm_mat4_pick3(model_view, linear);
    const bool mirrored = glm_mat3_det(linear) < 0.0f;
    constexpr float kMargin = 0.01f;  // voxel units: a plane through the eye keeps its faces
    uint32_t mask = 0;
    for (int f = 0; f < 6; f++) {
        const Kv6FaceRange& r = m->face_ranges[k][f];
        const bool towards_plus = (r.sign > 0) != mirrored;
        // A range stays if the eye is in front of at least one of its planes. For upward faces at
        // heights 2 to 9, an eye at 5 keeps the range and an eye at 1.5 drops it.
        if (towards_plus ? eye[r.axis] > r.low - kMargin : eye[r.axis] < r.high + kMargin)
            mask |= 1u << f;
    }
    return mask;
}

// The tesselator holds its quads in face order, so first moves along by each direction's count.
// face_range reads the tesselator's corners, which is why it runs before tesselator_free.
void build_cube_meshes(KV6Model* m) {
    Tesselator t[2];
    uint32_t face_quads[2][6];
    kv6_build_cubes(m, settings.greedy_meshing != 0, t, face_quads);
    for (int k = 0; k < 2; k++) {
        mesh_buffer_create_ranges(&m->meshes[k], 1, 1, 6);
        uint32_t range_vertices[6], first = 0;
        for (int f = 0; f < 6; f++) {
            range_vertices[f] = face_quads[k][f] * 4;
            m->face_ranges[k][f] = face_range(t[k], first, face_quads[k][f]);
            first += face_quads[k][f];
        }
        mesh_buffer_upload_ranges(&m->meshes[k], MESH_INT_QUADS, t[k].colors, t[k].vertices, t[k].normals,
                                  range_vertices);
        tesselator_free(&t[k]);
    }
}

// [SECTION] Point meshes and shader

const char* const kVertexShader =
    "uniform float size;\nuniform vec3 fog;\nuniform vec3 camera;\nuniform mat4 model;\nuniform float "
    "dist_factor;\nvoid main(void) {\n\tgl_Position = gl_ModelViewProjectionMatrix*gl_Vertex;\n\tfloat dist = "
    "length((model*gl_Vertex).xz-camera.xz)*dist_factor;\n\tvec3 N = "
    "normalize(model*vec4(gl_Normal,0)).xyz;\n\tvec3 L = normalize(vec3(0,-1,1));\n\tfloat d = "
    "clamp(dot(N,L),0.0,1.0)*0.5+0.5;\n\tgl_FrontColor = "
    "mix(vec4(d,d,d,1.0)*gl_Color,vec4(fog,1.0),min(dist,1.0));\n\tgl_PointSize = size/gl_Position.w;\n}\n";
// Shading and fog are already mixed into the colour per vertex, and a point has only one vertex.
const char* const kFragmentShader = "void main(void) {\n\tgl_FragColor = gl_Color;\n}\n";

void make_shader() {
    // Shaders need a 2.0 context; without one the point path uses fixed-function points.
    if (state.shader || !gl_buffers_usable || !glCreateShader)
        return;
    GLuint vs = glCreateShader(GL_VERTEX_SHADER);
    GLuint fs = glCreateShader(GL_FRAGMENT_SHADER);
    glShaderSource(vs, 1, &kVertexShader, nullptr);
    glShaderSource(fs, 1, &kFragmentShader, nullptr);
    glCompileShader(vs);
    glCompileShader(fs);
    // A nonzero name marks the program as made, both for the test above and for the choice of path
    // in draw_points.
    state.shader = glCreateProgram();
    glAttachShader(state.shader, vs);
    glAttachShader(state.shader, fs);
    glLinkProgram(state.shader);
}

// Parallel arrays with 3 floats, 4 colour bytes and 3 normal bytes for each point.
struct PointMesh {
    std::vector<float> positions;
    std::vector<uint8_t> colors;
    std::vector<int8_t> normals;
};

void build_point_meshes(KV6Model* m) {
    PointMesh p[2];
    for (uint32_t i = 0; i < m->voxel_count; i++) {
        const KV6Voxel& v = m->voxels[i];
        PointMesh& out = p[(v.color & 0xFFFFFF) == 0 ? 1 : 0];
        // The 0.5 puts the point at the voxel's centre. Scale and pivot are baked in, so a change
        // to either needs new meshes: at scale 0.1, x = 4 with pivot 2 gives 0.25.
        out.positions.push_back(m->scale * (float(v.x) - m->xpivot + 0.5f));
        out.positions.push_back(m->scale * (float(v.z) - m->zpivot + 0.5f));
        out.positions.push_back(m->scale * (float(v.y) - m->ypivot + 0.5f));
        out.colors.push_back(uint8_t(v.color >> 16));
        out.colors.push_back(uint8_t(v.color >> 8));
        out.colors.push_back(uint8_t(v.color));
        out.colors.push_back(255);
        const float* n = kv6_normals[v.color >> 24];
        out.normals.push_back(normal_byte(n[0]));
        out.normals.push_back(normal_byte(-n[2]));
        out.normals.push_back(normal_byte(n[1]));
    }
    // The last argument is 0 where draw_points sets one colour for the whole mesh: tinted models
    // and black voxels.
    mesh_buffer_create(&m->meshes[0], 1, m->colorize ? 0 : 1);
    mesh_buffer_create(&m->meshes[1], 1, 0);
    for (int k = 0; k < 2; k++)
        mesh_buffer_upload(&m->meshes[k], uint32_t(p[k].positions.size() / 3), MESH_FLOAT_POINTS,
                           p[k].colors.data(), p[k].positions.data(), p[k].normals.data());
    make_shader();
}

// [SECTION] Drawing

void team_rgb(int team, float* out) {
    // Any other team number gives black and does not index teams.
    if (team == 0 || team == 1)
        for (int c = 0; c < 3; c++)
            out[c] = float(teams[team].team_color[c]);
    else
        out[0] = out[1] = out[2] = 0.0f;
}

// The material mode is chosen before colour tracking is switched on, so the current colour does
// not reach the wrong material property. GL_NORMALIZE is needed because the model matrix scales
// the normals.
void enable_lighting() {
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glColorMaterial(GL_FRONT, GL_AMBIENT_AND_DIFFUSE);
    glEnable(GL_COLOR_MATERIAL);
    glEnable(GL_NORMALIZE);
}

void disable_lighting() {
    glDisable(GL_NORMALIZE);
    glDisable(GL_COLOR_MATERIAL);
    glDisable(GL_LIGHT0);
    glDisable(GL_LIGHTING);
}

void draw_cubes(KV6Model* m, int team) {
    enable_lighting();
    // The stage multiplies the lit vertex colour by the environment colour: tint or team colour.
    // It needs a bound texture, whose texel it never reads.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_MODULATE);
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_MODULATE);
    glTexEnvi(GL_TEXTURE_ENV, GL_SRC0_RGB, GL_CONSTANT);
    glTexEnvi(GL_TEXTURE_ENV, GL_SRC1_RGB, GL_PREVIOUS);
    glTexEnvi(GL_TEXTURE_ENV, GL_SRC0_ALPHA, GL_CONSTANT);
    glTexEnvi(GL_TEXTURE_ENV, GL_SRC1_ALPHA, GL_PREVIOUS);
    glBindTexture(GL_TEXTURE_2D, texture_dummy.name);
    // Untinted models do not switch texturing on for the first mesh, so the environment colour
    // leaves their vertex colours alone.
    if (m->colorize) {
        glEnable(GL_TEXTURE_2D);
        const float tint[4] = {m->red, m->green, m->blue, 1.0f};
        glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, tint);
    }

    matrix_push(matrix_model);
    // Scaling comes before the translation, so the pivot is given in voxels. Its y and height swap
    // places to match the mesh corners.
    glm_scale_uni(matrix_model, m->scale);
    vec3 pivot = {-m->xpivot, -m->zpivot, -m->ypivot};
    glm_translate(matrix_model, pivot);
    matrix_upload();
    const uint32_t faces[2] = {faces_towards_eye(m, 0), faces_towards_eye(m, 1)};
    // range_end holds running vertex totals, so a range's size is the difference from the end
    // before it: ends of 24 and 40 mean 6 and then 4 quads.
    for (int k = 0; k < 2; k++)
        for (int f = 0; f < 6; f++)
            if ((faces[k] >> f) & 1)
                state.quads_drawn += (m->meshes[k].range_end[f] - (f ? m->meshes[k].range_end[f - 1] : 0)) / 4;
    mesh_buffer_draw_ranges(&m->meshes[0], MESH_INT_QUADS, faces[0], true);

    // The black voxels were meshed white and need the environment colour, so texturing goes on
    // even for an untinted model.
    glEnable(GL_TEXTURE_2D);
    float rgb[3];
    team_rgb(team, rgb);
    const float team_color[4] = {0.75f * rgb[0] / 255.0f, 0.75f * rgb[1] / 255.0f, 0.75f * rgb[2] / 255.0f, 1.0f};
    glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, team_color);
    mesh_buffer_draw_ranges(&m->meshes[1], MESH_INT_QUADS, faces[1], true);

    matrix_pop(matrix_model);
    // Later draws of the caller see its own placement again.
    matrix_upload();
    glBindTexture(GL_TEXTURE_2D, 0);
    // Later textured draws would otherwise still be multiplied by the constant colour.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glDisable(GL_TEXTURE_2D);
    disable_lighting();
}

// Nothing is uploaded here, unlike in draw_cubes, so matrix_upload must have followed the caller's
// last change to matrix_model.
void draw_points(KV6Model* m, int team) {
    float size = kv6_point_size(m, settings.yres);
    bool program = gl_buffers_usable && state.shader;
    if (program) {
        glEnable(GL_VERTEX_PROGRAM_POINT_SIZE);
        glUseProgram(state.shader);
        // Fog grows linearly with horizontal distance and is full at render_distance; halfway
        // there the mix is 0.5. A factor of 0 turns it off outside the world pass.
        glUniform1f(glGetUniformLocation(state.shader, "dist_factor"),
                    render_world_pass ? 1.0f / settings.render_distance : 0.0f);
        glUniform1f(glGetUniformLocation(state.shader, "size"), size);
        glUniform3f(glGetUniformLocation(state.shader, "fog"), fog_color[0], fog_color[1], fog_color[2]);
        glUniform3f(glGetUniformLocation(state.shader, "camera"), camera.position[0], camera.position[1],
                    camera.position[2]);
        glUniformMatrix4fv(glGetUniformLocation(state.shader, "model"), 1, GL_FALSE, &matrix_model[0][0]);
    } else {
        // These factors make the point size fall with 1 / distance, the counterpart of the
        // shader's division by gl_Position.w.
        const float attenuation[3] = {0.0f, 0.0f, 1.0f};
        if (glPointParameterfv)
            glPointParameterfv(GL_POINT_DISTANCE_ATTENUATION, attenuation);
        glPointSize(size);
        enable_lighting();
    }
    bool multisample = settings.multisamples > 0;
    // OpenGL draws multisampled points as discs; without multisampling or smoothing they are
    // squares.
    if (multisample)
        glDisable(GL_MULTISAMPLE);

    if (m->colorize)
        glColor3f(m->red, m->green, m->blue);
    mesh_buffer_draw(&m->meshes[0], MESH_FLOAT_POINTS);
    float rgb[3];
    team_rgb(team, rgb);
    glColor3ub(uint8_t(0.75f * rgb[0]), uint8_t(0.75f * rgb[1]), uint8_t(0.75f * rgb[2]));
    mesh_buffer_draw(&m->meshes[1], MESH_FLOAT_POINTS);

    if (multisample)
        glEnable(GL_MULTISAMPLE);
    if (program) {
        glUseProgram(0);
        glDisable(GL_VERTEX_PROGRAM_POINT_SIZE);
    } else {
        disable_lighting();
    }
    // The current colour would carry over into later draws, so it goes back to white.
    glColor3f(1.0f, 1.0f, 1.0f);
}

}  // namespace

// Gives the size in pixels at distance 1. The mean length of matrix_model's first three columns
// stands for its scale. With matrix_projection[1][1] = 1 and a height of 600, pixels is 300, and a
// model scale of 0.1 under an unscaled matrix gives about 42.4.
float kv6_point_size(const KV6Model* model, int window_height) {
    float fovy = 2.0f * std::atan(1.0f / matrix_projection[1][1]);
    float pixels = float(window_height) / (2.0f * std::tan(fovy / 2.0f));
    float s = 0.0f;
    for (int c = 0; c < 3; c++)
        s += std::sqrt(matrix_model[c][0] * matrix_model[c][0] + matrix_model[c][1] * matrix_model[c][1] +
                       matrix_model[c][2] * matrix_model[c][2]);
    s /= 3.0f;
    return pixels * 1.414f * model->scale * s;
}

// When off, faces_towards_eye selects all six directions. Point drawing does not consult it.
void kv6_draw_culling(bool on) {
    state.culling = on;
}

// Reading clears the counter, so each call returns the quads selected since the last one. Points
// are not counted.
uint32_t kv6_take_quads_drawn() {
    const uint32_t n = state.quads_drawn;
    state.quads_drawn = 0;
    return n;
}

void kv6_draw(KV6Model* model, int team) {
    if (model->voxel_count == 0)
        return;
    bool points = settings.voxlap_models != 0;
    // Meshes made in the other style would be drawn as the wrong primitive.
    if (model->has_meshes && points != bool(model->points))
        kv6_release(model);
    // Building creates OpenGL buffers, so a context must be current. settings.greedy_meshing is
    // read at this moment, and a later change shows only after kv6_release.
    if (!model->has_meshes) {
        if (points)
            build_point_meshes(model);
        else
            build_cube_meshes(model);
        model->points = points ? 1 : 0;
        model->has_meshes = 1;
    }
    if (points)
        draw_points(model, team);
    else
        draw_cubes(model, team);
}

// The voxel list stays, so the next kv6_draw builds the meshes anew. Repeated calls do nothing.
void kv6_release(KV6Model* model) {
    if (!model->has_meshes)
        return;
    mesh_buffer_free(&model->meshes[0]);
    mesh_buffer_free(&model->meshes[1]);
    model->has_meshes = 0;
}

// Reaches only the models of the table; a KV6Model kept elsewhere needs its own kv6_release.
void kv6_release_all() {
    for (KV6Model& m : models)
        kv6_release(&m);
}
