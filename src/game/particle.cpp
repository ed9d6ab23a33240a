// particle.cpp — the particle list: spawning, the per-step motion and the batched cube drawing.
#include "game/particle.h"

#include <cmath>
#include <cstdlib>

#include "core/config.h"
#include "app/window.h"
#include "game/camera.h"
#include "render/matrix.h"
#include "world/map.h"

EntityList particles;
Tesselator particle_tesselator;

namespace {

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

float current_size(const Particle* p, float now) {
    return (1.0f - (now - p->created_time) * kShrinkPerSecond) * p->size;
}

bool solid_at(float x, float y, float z) {
    return map_is_solid(int(std::floor(x)), int(std::floor(y)), int(std::floor(z)));
}

// One step of one particle; true when it has shrunk away.
bool step_particle(Particle* p, float dt, float now) {
    if (current_size(p, now) < kGoneSize)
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
    entitylist_create(&particles, sizeof(Particle), 256);
    tesselator_create(&particle_tesselator, VERTEX_FLOAT, 0);
}

void particle_add(const Particle* particle) {
    entitylist_add(&particles, particle);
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

void spawn_debris(uint32_t color, const float pos[3]) {
    spawn_debris_at(color, pos, window_time());
}

void spawn_particles(uint32_t color, const float pos[3], float speed, float max_size) {
    spawn_particles_at(color, pos, speed, max_size, window_time());
}

void particles_step_at(float dt, float now) {
    entitylist_walk(&particles, [&](void* element) { return step_particle(static_cast<Particle*>(element), dt, now); });
}

void particles_step(float dt) {
    particles_step_at(dt, window_time());
}

void particles_build_mesh(const float camera_pos[3], float render_distance, float now) {
    tesselator_clear(&particle_tesselator);
    float reach = render_distance * render_distance;
    entitylist_walk(&particles, [&](void* element) {
        auto* p = static_cast<Particle*>(element);
        float size = current_size(p, now);
        if (size < kGoneSize)
            return true;
        float dx = p->pos[0] - camera_pos[0], dz = p->pos[2] - camera_pos[2];
        // Casings are drawn with their models; only the cubes go into this batch.
        if (p->kind != PARTICLE_CUBE || dx * dx + dz * dz > reach)
            return false;
        float h = size * 0.5f;
        tesselator_set_color(&particle_tesselator, 0xFF000000u | (p->color & 0xFFFFFFu));
        for (int face = 0; face < 6; face++)
            tesselator_add_cube_face_float(&particle_tesselator, face, p->pos[0] - h, p->pos[1] - h, p->pos[2] - h,
                                           2.0f * h);
        return false;
    });
}

void draw_particles() {
    particles_build_mesh(camera.position, settings.render_distance, window_time());
    matrix_upload();
    tesselator_draw(&particle_tesselator);
}
