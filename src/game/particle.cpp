// particle.cpp — the particle list: spawning, the per-step motion, the debris of broken clusters.
#include "game/particle.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <shared_mutex>
#include <vector>

#include "core/log.h"
#include "world/cluster.h"
#include "world/map.h"

EntityList particles;

namespace {

constexpr int kInitialCapacity = 256;
constexpr int kSpawnCount = 8;
constexpr int kDebrisCount = 4;
constexpr float kDebrisSpeed = 2.5f;
constexpr float kDebrisMaxSize = 0.25f;
constexpr float kMinSize = 0.1f;
// Particles shrink linearly to nothing over 2 s and go once their edge is below this.
constexpr float kShrinkPerSecond = 0.5f;
constexpr float kGoneSize = 0.01f;
constexpr float kGravity = 32.0f;
constexpr float kRebound = -0.6f;
constexpr float kRestSpeed = 0.1f;
constexpr int kClusterDebrisPerCell = 2;
constexpr float kClusterDebrisMinSize = 0.25f;
constexpr float kClusterDebrisSizeRange = 0.15f;

struct ParticleState {
    std::vector<ClusterDebris> broken;  // main-thread scratch
    // Under particles.lock: the slot of the oldest entry. The slots hold the particles in the
    // order they came, starting here and wrapping; it leaves 0 only while the pool is full (a
    // new particle then replaces the oldest and the next slot becomes the oldest).
    int oldest;
    int peak;  // under particles.lock: the most entries held at once since start-up
};

ParticleState state;

float random_unit() {
    return float(std::rand() % 32768) / 32767.0f;
}

// A random point of [-1, 1]^3, normalised.
void random_direction(float d[3]) {
    for (int k = 0; k < 3; k++)
        d[k] = random_unit() * 2.0f - 1.0f;
    float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    if (length < 1e-6f) {
        d[0] = d[2] = 0.0f;
        d[1] = 1.0f;
        return;
    }
    for (int k = 0; k < 3; k++)
        d[k] /= length;
}

// The caller holds the map's read lock for the whole step.
bool solid_at(float x, float y, float z) {
    return map_is_solid_locked(int(std::floor(x)), int(std::floor(y)), int(std::floor(z)));
}

// One step of one particle; true when it has shrunk away.
bool step_particle(Particle* p, float dt, float now) {
    if (particle_gone(p, now))
        return true;
    if (!solid_at(p->pos[0], p->pos[1] - p->size * 0.5f - kGravity * dt * dt, p->pos[2]))
        p->velocity[1] -= kGravity * dt;

    float d[3] = {p->velocity[0] * dt, p->velocity[1] * dt, p->velocity[2] * dt};
    bool collided = false;
    if (solid_at(p->pos[0] + d[0], p->pos[1], p->pos[2])) {
        p->velocity[0] *= kRebound;
        d[0] = 0.0f;
        collided = true;
    }
    if (solid_at(p->pos[0] + d[0], p->pos[1] + d[1], p->pos[2])) {
        p->velocity[1] *= kRebound;
        d[1] = 0.0f;
        collided = true;
    }
    if (solid_at(p->pos[0] + d[0], p->pos[1] + d[1], p->pos[2] + d[2])) {
        p->velocity[2] *= kRebound;
        d[2] = 0.0f;
        collided = true;
    }

    // Quadratic fits of 0.4^dt in the air and 0.1^dt on contact.
    if (!collided) {
        float a = 1.0f - 0.916185f * dt + 0.413432f * dt * dt;
        for (float& v : p->velocity)
            v *= a;
    } else {
        float g = 0.999991f - 2.30093f * dt + 2.55114f * dt * dt;
        for (float& v : p->velocity) {
            v *= g;
            if (std::fabs(v) < kRestSpeed)
                v = 0.0f;
        }
    }
    for (int k = 0; k < 3; k++)
        p->pos[k] += d[k];
    return false;
}

}  // namespace

void particles_init() {
    entitylist_create(&particles, sizeof(Particle), kInitialCapacity);
}

void particles_clear() {
    std::lock_guard guard(particles.lock);
    particles.count = 0;
    state.oldest = 0;
}

float particle_size(const Particle* p, float now) {
    return (1.0f - (now - p->created_time) * kShrinkPerSecond) * p->size;
}

bool particle_gone(const Particle* p, float now) {
    return particle_size(p, now) < kGoneSize;
}

void particle_add(const Particle* particle) {
    std::lock_guard guard(particles.lock);
    if (particles.count >= PARTICLE_LIMIT) {
        // Full: the newest takes the oldest's slot, which makes the next slot the oldest.
        std::memcpy(entitylist_get(&particles, state.oldest), particle, sizeof(Particle));
        state.oldest = (state.oldest + 1) % PARTICLE_LIMIT;
        return;
    }
    if (particles.count >= particles.capacity) {
        const int capacity = std::min(std::max(particles.capacity * 2, kInitialCapacity), PARTICLE_LIMIT);
        void* data = std::realloc(particles.data, size_t(capacity) * sizeof(Particle));
        if (!data)
            FATAL_ALLOC("particle_add");
        particles.data = data;
        particles.capacity = capacity;
    }
    assert(state.oldest == 0 && "particle: the pool wraps only while full");
    std::memcpy(entitylist_get(&particles, particles.count), particle, sizeof(Particle));
    particles.count++;
    state.peak = std::max(state.peak, particles.count);
}

int particles_peak() {
    std::lock_guard guard(particles.lock);
    return state.peak;
}

namespace {

void spawn_cubes(int count, uint32_t color, const float pos[3], float speed, float max_size, float now) {
    for (int i = 0; i < count; i++) {
        Particle p{};
        float d[3];
        random_direction(d);
        for (int k = 0; k < 3; k++) {
            p.pos[k] = pos[k];
            p.velocity[k] = d[k] * speed;
        }
        p.kind = PARTICLE_CUBE;
        p.size = kMinSize + random_unit() * (max_size - kMinSize);
        p.created_time = now;
        p.color = color & 0xFFFFFFu;
        particle_add(&p);
    }
}

}  // namespace

void spawn_particles_at(uint32_t color, const float pos[3], float speed, float max_size, float now) {
    spawn_cubes(kSpawnCount, color, pos, speed, max_size, now);
}

void spawn_debris_at(uint32_t color, const float pos[3], float now) {
    spawn_cubes(kDebrisCount, color, pos, kDebrisSpeed, kDebrisMaxSize, now);
}

void particles_step_at(float dt, float now) {
    std::lock_guard guard(particles.lock);
    auto* pool = static_cast<Particle*>(particles.data);
    // Oldest first again in slot 0, so that the survivors keep the order they came in.
    if (state.oldest != 0) {
        std::rotate(pool, pool + state.oldest, pool + particles.count);
        state.oldest = 0;
    }
    // One hold of the map for the whole pass: five cell queries per particle, and a pool of
    // thousands, would otherwise take and release it tens of thousands of times a step.
    std::shared_lock map_hold(map_lock);
    int kept = 0;
    for (int i = 0; i < particles.count; i++) {
        if (step_particle(&pool[i], dt, now))
            continue;
        if (kept != i)
            pool[kept] = pool[i];
        kept++;
    }
    particles.count = kept;
}

void particles_add_cluster_debris(float now) {
    clusters_take_debris(&state.broken);
    for (const ClusterDebris& d : state.broken)
        for (int i = 0; i < kClusterDebrisPerCell; i++) {
            Particle p{};
            float dir[3];
            random_direction(dir);
            for (int k = 0; k < 3; k++) {
                p.pos[k] = d.pos[k];
                p.velocity[k] = dir[k] * kDebrisSpeed;
            }
            p.kind = PARTICLE_CUBE;
            p.size = random_unit() * kClusterDebrisSizeRange + kClusterDebrisMinSize;
            p.created_time = now;
            p.color = d.color;
            particle_add(&p);
        }
}
