// particle_draw.cpp — the cube batch of the particles: built from the list, drawn in one call.
#include "render/particle_draw.h"

#include <mutex>

#include "core/config.h"
#include "game/camera.h"
#include "game/particle.h"
#include "render/matrix.h"

void particles_build_mesh(Tesselator* t, const float camera_pos[3], float render_distance, float now) {
    tesselator_clear(t);
    const float reach = render_distance * render_distance;
    std::lock_guard guard(particles.lock);
    for (int i = 0; i < particles.count; i++) {
        const auto* p = static_cast<const Particle*>(entitylist_get(&particles, i));
        if (particle_gone(p, now))
            continue;
        const float dx = p->pos[0] - camera_pos[0], dz = p->pos[2] - camera_pos[2];
        // Casings are drawn with their models; only the cubes go into this batch.
        if (p->kind != PARTICLE_CUBE || dx * dx + dz * dz > reach)
            continue;
        const float h = particle_size(p, now) * 0.5f;
        tesselator_set_color(t, 0xFF000000u | (p->color & 0xFFFFFFu));
        for (int face = 0; face < 6; face++)
            tesselator_add_cube_face_float(t, face, p->pos[0] - h, p->pos[1] - h, p->pos[2] - h, 2.0f * h);
    }
}

void particles_draw(Tesselator* t, float now) {
    particles_build_mesh(t, camera.position, settings.render_distance, now);
    matrix_upload();
    tesselator_draw(t);
}
