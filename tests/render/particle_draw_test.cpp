// particle_draw_test.cpp — the particles' cube batch: what is in it and the cubes' size and colour.
#include "render/particle_draw.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <mutex>

#include "game/particle.h"
#include "game/test_world.h"
#include "render/model.h"

namespace {

void reset() {
    static bool made = false;
    if (!made) {
        particles_init();
        made = true;
    }
    test_world::reset();
    particles_clear();
}

TEST(ParticlesBuildMesh, CubesWithinReachShrinkingWithAge) {
    reset();
    Particle near = test_world::cube_particle(100.0f, 20.0f, 100.0f, 0.4f, 10.0f);
    Particle far = test_world::cube_particle(300.0f, 20.0f, 100.0f, 0.4f, 10.0f);
    Particle casing = test_world::cube_particle(101.0f, 20.0f, 100.0f, 0.1f, 10.0f);
    casing.kind = 1;
    Particle gone = test_world::cube_particle(100.0f, 20.0f, 101.0f, 0.4f, 5.0f);
    particle_add(&near);
    particle_add(&far);
    particle_add(&casing);
    particle_add(&gone);
    const float eye[3] = {100.0f, 30.0f, 100.0f};
    Tesselator t;
    tesselator_create(&t, VERTEX_FLOAT, 0);
    particles_build_mesh(&t, eye, 128.0f, 11.0f);
    EXPECT_EQ(particles.count, 4) << "the drawing leaves the list to the steps";
    ASSERT_EQ(t.quad_count, 6u) << "one cube: far, shrunk-away ones and casings are not in the batch";
    // At 1 s the edge is half the size: 0.2, centred on the particle.
    const float* v = static_cast<const float*>(t.vertices);
    float lo = 1e9f, hi = -1e9f;
    for (int i = 0; i < 24; i++) {
        lo = std::min(lo, v[i * 3 + 1]);
        hi = std::max(hi, v[i * 3 + 1]);
    }
    EXPECT_NEAR(lo, 19.9f, 1e-4f);
    EXPECT_NEAR(hi, 20.1f, 1e-4f);
    EXPECT_EQ(t.colors[0], 0xFF112233u);
    tesselator_free(&t);
}

// Casings are placed with their weapon's model, facing the shooter's orientation, its height
// levelling out over 0.5 s; cubes, far ones and shrunk-away ones are not among them.
TEST(ParticlesCasings, ModelByWeaponAndTheTiltLevellingOut) {
    struct Case {
        uint8_t kind;
        float age;
        float want_k;  // the share of the orientation's height left
    };
    const Case cases[] = {{0, 0.0f, 1.0f}, {1, 0.25f, 0.5f}, {2, 0.5f, 0.0f}, {0, 1.0f, 0.0f}};
    reset();
    const float now = 20.0f;
    for (const Case& c : cases) {
        Particle p = test_world::cube_particle(100.0f + c.age, 20.0f, 100.0f, 0.1f, now - c.age);
        p.kind = c.kind;
        p.orientation[0] = 0.6f, p.orientation[1] = 0.8f, p.orientation[2] = 0.0f;
        particle_add(&p);
    }
    Particle cube = test_world::cube_particle(100.0f, 20.0f, 100.0f, 0.4f, now);
    Particle far = test_world::cube_particle(300.0f, 20.0f, 100.0f, 0.1f, now);
    far.kind = 0;
    Particle gone = test_world::cube_particle(100.0f, 20.0f, 100.0f, 0.1f, now - 1.9f);
    gone.kind = 1;
    particle_add(&cube);
    particle_add(&far);
    particle_add(&gone);

    const float eye[3] = {100.0f, 30.0f, 100.0f};
    std::vector<CasingPlacement> placed;
    particles_casings(&placed, eye, 128.0f, now);
    ASSERT_EQ(placed.size(), std::size(cases));
    for (size_t i = 0; i < placed.size(); i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(placed[i].model, MODEL_SEMICASING + cases[i].kind);
        EXPECT_FLOAT_EQ(placed[i].pos[0], 100.0f + cases[i].age);
        EXPECT_FLOAT_EQ(placed[i].facing[0], 0.6f);
        EXPECT_NEAR(placed[i].facing[1], 0.8f * cases[i].want_k, 1e-5f);
        EXPECT_FLOAT_EQ(placed[i].facing[2], 0.0f);
    }
}

}  // namespace
