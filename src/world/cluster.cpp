// cluster.cpp — falling-block clusters: their outer faces, their flight and bounces, their break-up.
#include "world/cluster.h"

#include <cglm/cglm.h>

#include <atomic>
#include <cassert>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "audio/sound.h"
#include "core/log.h"
#include "world/map.h"
#include "world/support.h"

EntityList falling_clusters;

namespace {

// Faces in the order they are listed, with the neighbour that hides each.
struct FaceRule {
    int face;
    int dx, dy, dz;
};
constexpr FaceRule kFaces[6] = {
    {CUBE_FACE_BOTTOM, 0, -1, 0}, {CUBE_FACE_TOP, 0, 1, 0},   {CUBE_FACE_BACK, 0, 0, -1},
    {CUBE_FACE_FRONT, 0, 0, 1},   {CUBE_FACE_LEFT, -1, 0, 0}, {CUBE_FACE_RIGHT, 1, 0, 0},
};
// Positions advance by velocity × step × 32: one velocity unit is 32 blocks per second.
constexpr float kBlocksPerUnit = 32.0f;
constexpr float kBounce = 0.85f;
// A bounce that leaves less vertical speed than this breaks the cluster up.
constexpr float kBreakSpeed = 0.1f;
constexpr float kSpinDegreesPerSecond = 75.0f;

struct ClusterState {
    std::atomic<uint32_t> next_id{1};   // clusters are built on the support thread
    std::vector<ClusterDebris> debris;  // main thread
};

ClusterState& clusters = *new ClusterState();  // never destroyed: the support thread may build at exit

bool has_cell(const HashTable* cells, int x, int y, int z) {
    if (x < 0 || y < 0 || z < 0)
        return false;
    CellKey key = cell_key(x, y, z);
    return hashtable_get(cells, &key) != nullptr;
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

// Records every cell's place in the world and its colour for the debris.
void break_up(FallingCluster* c, mat4 m) {
    const float still[3] = {0.0f, 0.0f, 0.0f};
    hashtable_walk(&c->cells, [&](void* key_ptr, void* value) {
        CellKey key;
        ClusterDebris d;
        std::memcpy(&key, key_ptr, 4);
        std::memcpy(&d.color, value, 4);
        float local[3];
        cell_offset(c, key, still, local);
        transform_point(m, local, d.pos);
        clusters.debris.push_back(d);
        return false;
    });
}

// One cluster's step; true when it broke up (and is freed).
bool cluster_step(FallingCluster* c, float step) {
    c->velocity[1] -= step;  // 32 blocks per second squared
    mat4 m;
    cluster_transform(c, m);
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
            break_up(c, m);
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

// Centre, spin and id; room for face_room faces.
void cluster_start(FallingCluster* c, const double sum[3], int face_room) {
    c->cell_count = c->cells.count;
    for (int k = 0; k < 3; k++) {
        c->center[k] = float(sum[k] / double(c->cell_count)) + 0.5f;
        c->position[k] = c->center[k];
    }
    c->spin = std::rand() & 3;
    c->id = clusters.next_id.fetch_add(1, std::memory_order_relaxed);
    c->faces = static_cast<ClusterFace*>(std::malloc(size_t(std::max(face_room, 1)) * sizeof(ClusterFace)));
    if (!c->faces)
        FATAL_ALLOC("cluster_start");
    c->face_count = 0;
}

int open_faces(unsigned covered) {
    return 6 - __builtin_popcount(covered & 0x3Fu);
}

// The cell's faces that are not in covered (bits by CubeFace), in the order of kFaces.
void add_faces(FallingCluster* c, CellKey key, uint32_t color, unsigned covered) {
    if ((covered & 0x3Fu) == 0x3Fu)
        return;  // inside the cluster
    const auto x = int16_t(cell_key_x(key)), y = int16_t(cell_key_y(key)), z = int16_t(cell_key_z(key));
    for (const FaceRule& rule : kFaces)
        if (!(covered >> rule.face & 1))
            c->faces[c->face_count++] = ClusterFace{x, y, z, uint8_t(rule.face), color};
}

unsigned covered_in_table(const HashTable* table, CellKey key) {
    const int x = cell_key_x(key), y = cell_key_y(key), z = cell_key_z(key);
    unsigned covered = 0;
    for (const FaceRule& rule : kFaces)
        if (has_cell(table, x + rule.dx, y + rule.dy, z + rule.dz))
            covered |= 1u << rule.face;
    return covered;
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
    const HashTable* table = &c->cells;
    int room = 0;
    hashtable_walk(&c->cells, [&](void* key_ptr, void*) {
        CellKey key;
        std::memcpy(&key, key_ptr, 4);
        room += open_faces(covered_in_table(table, key));
        return false;
    });
    cluster_start(c, sum, room);
    hashtable_walk(&c->cells, [&](void* key_ptr, void* value) {
        CellKey key;
        uint32_t color;
        std::memcpy(&key, key_ptr, 4);
        std::memcpy(&color, value, 4);
        add_faces(c, key, color, covered_in_table(table, key));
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
    int room = 0;
    for (int i = 0; i < count; i++)
        room += open_faces(covered[i]);
    cluster_start(c, sum, room);
    for (int i = 0; i < count; i++)
        add_faces(c, keys[i], colors[i], covered[i]);
}

void cluster_free(FallingCluster* c) {
    hashtable_free(&c->cells);
    std::free(c->faces);
    c->faces = nullptr;
    c->face_count = 0;
}

void cluster_transform(const FallingCluster* c, mat4 m) {
    vec3 at = {c->position[0], c->position[1], c->position[2]};
    vec3 x_axis = {1.0f, 0.0f, 0.0f};
    vec3 y_axis = {0.0f, 1.0f, 0.0f};
    glm_translate_make(m, at);
    glm_rotate(m, glm_rad(c->angles[0]), x_axis);
    glm_rotate(m, glm_rad(c->angles[1]), y_axis);
}

void clusters_clear() {
    FallingCluster waiting;
    while (channel_try_take(&cluster_queue, &waiting))
        cluster_free(&waiting);
    clusters.debris.clear();
    std::lock_guard<std::mutex> guard(falling_clusters.lock);
    for (int i = 0; i < falling_clusters.count; i++)
        cluster_free(static_cast<FallingCluster*>(entitylist_get(&falling_clusters, i)));
    falling_clusters.count = 0;
}

void clusters_update(float step) {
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
        return cluster_step(static_cast<FallingCluster*>(element), step);
    });
}

void clusters_take_debris(std::vector<ClusterDebris>* out) {
    out->clear();
    out->swap(clusters.debris);
}
