// particle_draw.cpp — the particles in the world pass: casing models, and the cubes built from the list and drawn in one call.
#include "render/particle_draw.h"

#include <algorithm>
#include <mutex>

#include "core/config.h"
#include "game/camera.h"
#include "game/particle.h"
#include "render/matrix.h"
#include "render/model.h"
#include "render/player_draw.h"

namespace {

// The casing models are drawn in their own colours: black voxels stay black.
constexpr int kUntinted = 255;
// A casing's tilt is gone this long after it was ejected.
constexpr float kLevelRate = 2.0f;

struct ParticleDrawState {
    std::vector<CasingPlacement> casings;  // main-thread scratch, reused every frame
};
ParticleDrawState draw;

bool within_reach(const float pos[3], const float camera_pos[3], float render_distance) {
    const float dx = pos[0] - camera_pos[0], dz = pos[2] - camera_pos[2];
    return dx * dx + dz * dz <= render_distance * render_distance;
}

}  // namespace

void particles_build_mesh(Tesselator* t, const float camera_pos[3], float render_distance, float now) {
    tesselator_clear(t);
    std::lock_guard guard(particles.lock);
    for (int i = 0; i < particles.count; i++) {
        const auto* p = static_cast<const Particle*>(entitylist_get(&particles, i));
        // Casings are drawn with their models; only the cubes go into this batch.
        if (p->kind != PARTICLE_CUBE || particle_gone(p, now) || !within_reach(p->pos, camera_pos, render_distance))
            continue;
        const float h = particle_size(p, now) * 0.5f;
        tesselator_set_color(t, 0xFF000000u | (p->color & 0xFFFFFFu));
        for (int face = 0; face < 6; face++)
            tesselator_add_cube_face_float(t, face, p->pos[0] - h, p->pos[1] - h, p->pos[2] - h, 2.0f * h);
    }
}

void particles_casings(std::vector<CasingPlacement>* out, const float camera_pos[3], float render_distance,
                       float now) {
    out->clear();
    std::lock_guard guard(particles.lock);
    for (int i = 0; i < particles.count; i++) {
        const auto* p = static_cast<const Particle*>(entitylist_get(&particles, i));
        if (p->kind > 2 || particle_gone(p, now) || !within_reach(p->pos, camera_pos, render_distance))
            continue;
        CasingPlacement c;
        c.model = MODEL_SEMICASING + p->kind;
        const float k = std::max(0.0f, 1.0f - (now - p->created_time) * kLevelRate);
        for (int a = 0; a < 3; a++)
            c.pos[a] = p->pos[a];
        c.facing[0] = p->orientation[0];
        c.facing[1] = k * p->orientation[1];
        c.facing[2] = p->orientation[2];
        out->push_back(c);
    }
}

void particles_draw(Tesselator* t, float now) {
    // The models are drawn outside the list's lock: copied placements first.
    particles_casings(&draw.casings, camera.position, settings.render_distance, now);
    for (const CasingPlacement& c : draw.casings) {
        matrix_push(matrix_model);
        vec3 at = {c.pos[0], c.pos[1], c.pos[2]};
        glm_translate(matrix_model, at);
        face_direction(c.facing);
        vec3 up = {0.0f, 1.0f, 0.0f};
        glm_rotate(matrix_model, glm_rad(90.0f), up);
        matrix_upload();
        kv6_draw(&models[c.model], kUntinted);
        matrix_pop(matrix_model);
    }
    particles_build_mesh(t, camera.position, settings.render_distance, now);
    matrix_upload();
    tesselator_draw(t);
}
