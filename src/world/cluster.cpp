// cluster.cpp — falling-block clusters: their meshes, their flight and bounces, their break-up.
#include "world/cluster.h"

#include <GL/glew.h>
#include <cglm/cglm.h>

#include <cassert>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "app/window.h"
#include "audio/sound.h"
#include "core/log.h"
#include "game/particle.h"
#include "render/matrix.h"
#include "world/map.h"
#include "world/support.h"

EntityList falling_clusters;

namespace {

// Faces in the order they are meshed, with the neighbour that hides each and its shade.
struct FaceRule {
    int face;
    int dx, dy, dz;
    float shade;
};
constexpr FaceRule kFaces[6] = {
    {CUBE_FACE_BOTTOM, 0, -1, 0, 0.5f}, {CUBE_FACE_TOP, 0, 1, 0, 1.0f},
    {CUBE_FACE_BACK, 0, 0, -1, 0.7f},   {CUBE_FACE_FRONT, 0, 0, 1, 0.6f},
    {CUBE_FACE_LEFT, -1, 0, 0, 0.9f},   {CUBE_FACE_RIGHT, 1, 0, 0, 0.8f},
};

constexpr uint32_t kClusterAlpha = 0xCCu;
// Positions advance by velocity × step × 32: one velocity unit is 32 blocks per second.
constexpr float kBlocksPerUnit = 32.0f;
constexpr float kBounce = 0.85f;
// A bounce that leaves less vertical speed than this breaks the cluster up.
constexpr float kBreakSpeed = 0.1f;
constexpr float kSpinDegreesPerSecond = 75.0f;
constexpr float kDebrisSpeed = 2.5f;
constexpr int kParticlesPerCell = 2;

uint32_t shade_color(uint32_t color, float shade) {
    uint32_t r = uint32_t(float(color & 0xFFu) * shade);
    uint32_t g = uint32_t(float(color >> 8 & 0xFFu) * shade);
    uint32_t b = uint32_t(float(color >> 16 & 0xFFu) * shade);
    return kClusterAlpha << 24 | b << 16 | g << 8 | r;
}

bool has_cell(const HashTable* cells, int x, int y, int z) {
    if (x < 0 || y < 0 || z < 0)
        return false;
    CellKey key = cell_key(x, y, z);
    return hashtable_get(cells, &key) != nullptr;
}

// Pivot translation, then the turn about x, then about y.
void cluster_matrix(const FallingCluster* c, mat4 m) {
    vec3 at = {c->position[0], c->position[1], c->position[2]};
    vec3 x_axis = {1.0f, 0.0f, 0.0f};
    vec3 y_axis = {0.0f, 1.0f, 0.0f};
    glm_translate_make(m, at);
    glm_rotate(m, glm_rad(c->angles[0]), x_axis);
    glm_rotate(m, glm_rad(c->angles[1]), y_axis);
}

void transform_point(mat4 m, const float p[3], float out[3]) {
    vec4 in = {p[0], p[1], p[2], 1.0f};
    vec4 r;
    glm_mat4_mulv(m, in, r);
    float w = r[3] != 0.0f ? r[3] : 1.0f;
    out[0] = r[0] / w;
    out[1] = r[1] / w;
    out[2] = r[2] / w;
}

// Toward zero like a C cast, but a runaway coordinate stays a far-off cell instead of an
// out-of-range conversion.
int cell_of(float v) {
    if (!(v > -1e6f))
        return -1000000;
    if (v > 1e6f)
        return 1000000;
    return int(v);
}

// The cell's centre relative to the pivot, moved by offset (before the turn).
void cell_offset(const FallingCluster* c, CellKey key, const float offset[3], float out[3]) {
    out[0] = float(cell_key_x(key)) + offset[0] - c->center[0] + 0.5f;
    out[1] = float(cell_key_y(key)) + offset[1] - c->center[1] + 0.5f;
    out[2] = float(cell_key_z(key)) + offset[2] - c->center[2] + 0.5f;
}

bool hits_map(const FallingCluster* c, mat4 m, const float move[3]) {
    const HashTable* cells = &c->cells;
    for (int b = 0; b < cells->bucket_count; b++) {
        for (const HashNode* node = cells->buckets[b]; node; node = node->next) {
            CellKey key;
            std::memcpy(&key, node->key, 4);
            float local[3], world[3];
            cell_offset(c, key, move, local);
            transform_point(m, local, world);
            if (map_is_solid(cell_of(world[0]), cell_of(world[1]), cell_of(world[2])))
                return true;
        }
    }
    return false;
}

float random_unit() {
    return float(std::rand() % 32768) / 32767.0f;
}

void break_up(FallingCluster* c, mat4 m, float now) {
    const float still[3] = {0.0f, 0.0f, 0.0f};
    hashtable_walk(&c->cells, [&](void* key_ptr, void* value) {
        CellKey key;
        uint32_t color;
        std::memcpy(&key, key_ptr, 4);
        std::memcpy(&color, value, 4);
        float local[3], world[3];
        cell_offset(c, key, still, local);
        transform_point(m, local, world);
        for (int i = 0; i < kParticlesPerCell; i++) {
            Particle p{};
            float d[3] = {random_unit() * 2.0f - 1.0f, random_unit() * 2.0f - 1.0f, random_unit() * 2.0f - 1.0f};
            float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
            if (length < 1e-6f) {
                d[0] = d[2] = 0.0f;
                d[1] = length = 1.0f;
            }
            for (int k = 0; k < 3; k++) {
                p.pos[k] = world[k];
                p.velocity[k] = d[k] / length * kDebrisSpeed;
            }
            p.kind = PARTICLE_CUBE;
            p.size = random_unit() * 0.15f + 0.25f;
            p.created_time = now;
            p.color = color;
            particle_add(&p);
        }
        return false;
    });
}

// One cluster's step; true when it broke up (and is freed).
bool cluster_step(FallingCluster* c, float step, float now) {
    c->velocity[1] -= step;  // 32 blocks per second squared
    mat4 m;
    cluster_matrix(c, m);
    float move[3];
    for (int k = 0; k < 3; k++)
        move[k] = c->velocity[k] * step * kBlocksPerUnit;

    if (hits_map(c, m, move)) {
        c->spin = (c->spin + 1) & 3;
        c->velocity[0] *= kBounce;
        c->velocity[1] *= -kBounce;
        c->velocity[2] *= kBounce;
        if (sound_enabled)
            sound_play_at(SOUND_BOUNCE, c->position[0], c->position[1], c->position[2]);
        if (c->velocity[1] > -kBreakSpeed && c->velocity[1] < kBreakSpeed) {
            break_up(c, m, now);
            cluster_free(c);
            return true;
        }
    } else {
        for (int k = 0; k < 3; k++)
            c->position[k] += move[k];
    }
    c->angles[0] += ((c->spin & 1) ? 1.0f : -1.0f) * step * kSpinDegreesPerSecond;
    c->angles[1] += ((c->spin & 2) ? 1.0f : -1.0f) * step * kSpinDegreesPerSecond;
    return false;
}

}  // namespace

void clusters_init() {
    entitylist_create(&falling_clusters, sizeof(FallingCluster), 32);
}

namespace {

void cluster_start(FallingCluster* c, const double sum[3]) {
    c->cell_count = c->cells.count;
    for (int k = 0; k < 3; k++) {
        c->center[k] = float(sum[k] / double(c->cell_count)) + 0.5f;
        c->position[k] = c->center[k];
    }
    c->spin = std::rand() & 3;
    c->uploaded = 0;
    tesselator_create(&c->mesh, VERTEX_FLOAT, 0);
}

// The cell's faces that are not in covered (bits by CubeFace), in the order of kFaces.
void add_faces(FallingCluster* c, CellKey key, uint32_t color, unsigned covered) {
    if (covered == 0x3Fu)
        return;  // inside the cluster
    int x = cell_key_x(key), y = cell_key_y(key), z = cell_key_z(key);
    float ox = float(x) - c->center[0], oy = float(y) - c->center[1], oz = float(z) - c->center[2];
    for (const FaceRule& rule : kFaces) {
        if (covered >> rule.face & 1)
            continue;
        tesselator_set_color(&c->mesh, shade_color(color, rule.shade));
        tesselator_add_cube_face_float(&c->mesh, rule.face, ox, oy, oz, 1.0f);
    }
}

// The smallest bucket count a table growing from 256 by doubling reaches with count entries.
int bucket_count_for(int count) {
    int buckets = 256;
    while (buckets < count && buckets <= INT_MAX / 2)
        buckets *= 2;
    return buckets;
}

}  // namespace

void cluster_build(FallingCluster* c, HashTable* cells, const double sum[3]) {
    assert(cells->count > 0 && "cluster: built from no cells");
    std::memset(c, 0, sizeof *c);
    c->cells = *cells;
    std::memset(cells, 0, sizeof *cells);
    cluster_start(c, sum);
    const HashTable* table = &c->cells;
    hashtable_walk(&c->cells, [&](void* key_ptr, void* value) {
        CellKey key;
        uint32_t color;
        std::memcpy(&key, key_ptr, 4);
        std::memcpy(&color, value, 4);
        int x = cell_key_x(key), y = cell_key_y(key), z = cell_key_z(key);
        unsigned covered = 0;
        for (const FaceRule& rule : kFaces)
            if (has_cell(table, x + rule.dx, y + rule.dy, z + rule.dz))
                covered |= 1u << rule.face;
        add_faces(c, key, color, covered);
        return false;
    });
}

void cluster_build_list(FallingCluster* c, const CellKey* keys, const uint32_t* colors, const uint8_t* covered,
                        int count) {
    assert(count > 0 && "cluster: built from no cells");
    std::memset(c, 0, sizeof *c);
    hashtable_create(&c->cells, sizeof(CellKey), sizeof(uint32_t), bucket_count_for(count));
    hashtable_use_int_keys(&c->cells);
    hashtable_reserve_nodes(&c->cells, count);  // without the block the puts allocate singly
    double sum[3] = {0.0, 0.0, 0.0};
    for (int i = 0; i < count; i++) {
        if (!hashtable_put_new(&c->cells, &keys[i], &colors[i]))
            FATAL_ALLOC("hashtable_put");
        sum[0] += cell_key_x(keys[i]);
        sum[1] += cell_key_y(keys[i]);
        sum[2] += cell_key_z(keys[i]);
    }
    cluster_start(c, sum);
    for (int i = 0; i < count; i++)
        add_faces(c, keys[i], colors[i], covered[i]);
}

void cluster_free(FallingCluster* c) {
    hashtable_free(&c->cells);
    if (c->uploaded)
        mesh_buffer_free(&c->buffer);
    else
        tesselator_free(&c->mesh);
}

void clusters_clear() {
    FallingCluster waiting;
    while (channel_try_take(&cluster_queue, &waiting))
        cluster_free(&waiting);
    std::lock_guard<std::mutex> guard(falling_clusters.lock);
    for (int i = 0; i < falling_clusters.count; i++)
        cluster_free(static_cast<FallingCluster*>(entitylist_get(&falling_clusters, i)));
    falling_clusters.count = 0;
}

void clusters_update_at(float step, float now) {
    // Only what is there now: the main thread must not wait for the support thread.
    int waiting = channel_count(&cluster_queue);
    for (int i = 0; i < waiting; i++) {
        FallingCluster c;
        channel_take(&cluster_queue, &c);
        if (sound_enabled)
            sound_play_at(SOUND_DEBRIS, c.position[0], c.position[1], c.position[2]);
        entitylist_add(&falling_clusters, &c);
    }
    entitylist_walk(&falling_clusters, [&](void* element) {
        return cluster_step(static_cast<FallingCluster*>(element), step, now);
    });
}

void clusters_update(float step) {
    clusters_update_at(step, window_time());
}

void clusters_draw() {
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    matrix_push(matrix_model);
    {
        std::lock_guard<std::mutex> guard(falling_clusters.lock);
        for (int i = 0; i < falling_clusters.count; i++) {
            auto* c = static_cast<FallingCluster*>(entitylist_get(&falling_clusters, i));
            if (!c->uploaded) {
                mesh_buffer_create(&c->buffer, 0, 1);
                mesh_buffer_upload(&c->buffer, c->mesh.quad_count * 4, MESH_FLOAT_QUADS, c->mesh.colors,
                                   c->mesh.vertices, nullptr);
                tesselator_free(&c->mesh);
                c->uploaded = 1;
            }
            cluster_matrix(c, matrix_model);
            matrix_upload();
            // Depth first, so the translucent faces behind the front ones are not blended in.
            glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
            mesh_buffer_draw(&c->buffer, MESH_FLOAT_QUADS);
            glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
            mesh_buffer_draw(&c->buffer, MESH_FLOAT_QUADS);
        }
    }
    matrix_pop(matrix_model);
    glDisable(GL_BLEND);
    matrix_upload();
}
