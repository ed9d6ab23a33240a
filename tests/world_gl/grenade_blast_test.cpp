// grenade_blast_test.cpp — whole frames under X: a grenade's smoke looks the same whether the
// particle pool is empty or full of older particles (the blast takes the oldest slots).
#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "core/config.h"
#include "game/camera.h"
#include "game/grenade.h"
#include "game/particle.h"
#include "render/chunk.h"
#include "render/render.h"
#include "render/texture.h"
#include "ui/hud.h"
#include "world/map.h"
#include "world/map_changes.h"
#include "common/chunk_wait.h"
#include "common/frame_draw.h"
#include "common/gl_test_window.h"

namespace {

constexpr int kWidth = 800, kHeight = 600;
constexpr float kStep = 1.0f / 60.0f;
constexpr float kNow = 100.0f;

Hud world_hud = {};

std::vector<uint8_t> draw_and_read(const char* save_as) {
    frame_draw(kNow + 0.2f);
    return gl_test_read_rgb(kWidth, kHeight, save_as);
}

// Pixels that differ clearly between two frames.
int changed_pixels(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    int n = 0;
    for (size_t i = 0; i < a.size(); i += 3)
        n += std::abs(int(a[i]) - int(b[i])) + std::abs(int(a[i + 1]) - int(b[i + 1])) +
                 std::abs(int(a[i + 2]) - int(b[i + 2])) > 6;
    return n;
}

// A grenade with a spent fuse over the water in front of the camera: its tick makes the smoke,
// from the same random numbers each time; then 0.2 s of steps.
void blast() {
    std::srand(7);
    const float at[3] = {256.5f, 8.0f, 256.5f}, still[3] = {0, 0, 0};
    ASSERT_TRUE(grenade_add_at(0, 0.0f, at, still, kNow));
    grenades_tick_at(kNow + kStep);
    for (int i = 0; i < 12; i++)
        particles_step_at(kStep, kNow + kStep * float(i + 1));
}

TEST(GrenadeBlast, LooksTheSameInAnEmptyAndInAFullParticlePool) {
    config_defaults();
    settings.xres = kWidth;
    settings.yres = kHeight;
    GLFWwindow* window = gl_test_window(kWidth, kHeight, "grenade blast test");
    ASSERT_NE(window, nullptr);
    gl_test_world_state();
    texture_init();
    {
        std::unique_lock lock(map_lock);
        vxl_free(&map);
        vxl_create(&map, 512, 512, 64, nullptr, 0);  // the water layer only
    }
    render_init(&map);
    particles_init();
    grenade_init();
    chunk_init(&map, 2);
    world_hud.shows_world = 1;
    set_hud(&world_hud);
    map_changes_reset();
    chunk_rebuild_all();
    ASSERT_TRUE(test_chunks_meshed()) << "chunks never finished";

    // From the south-west, a little above, looking at the blast.
    camera.mode = CAMERA_FREE;
    camera.following = false;
    const float eye[3] = {248.0f, 14.0f, 244.0f};
    for (int k = 0; k < 3; k++) {
        camera.position[k] = eye[k];
        camera.fly_step[k] = 0.0f;
    }
    camera.yaw = std::atan2(8.5f, 12.5f);
    camera.pitch = 1.75f;
    camera_update(0.0f, 0.0f);

    const std::vector<uint8_t> nothing = draw_and_read(nullptr);
    blast();
    const int alone = entitylist_count(&particles);
    const std::vector<uint8_t> empty_pool = draw_and_read("grenade_blast_empty_pool.png");
    EXPECT_EQ(alone, 64);
    EXPECT_GT(changed_pixels(nothing, empty_pool), 2000) << "the smoke is on screen";

    // The pool full of particles made earlier, far behind the camera: the blast replaces the
    // oldest of them and shows whole.
    particles_clear();
    for (int i = 0; i < PARTICLE_LIMIT; i++) {
        Particle p{};
        p.pos[0] = 20.0f + float(i % 64);
        p.pos[1] = 40.0f;
        p.pos[2] = 20.0f + float(i / 64);
        p.kind = PARTICLE_CUBE;
        p.size = 0.2f;
        p.created_time = kNow;
        p.color = 0x00FF00;
        particle_add(&p);
    }
    blast();
    EXPECT_EQ(entitylist_count(&particles), PARTICLE_LIMIT);
    const std::vector<uint8_t> full_pool = draw_and_read("grenade_blast_full_pool.png");
    EXPECT_LT(changed_pixels(empty_pool, full_pool), 50) << "the same smoke, pixel for pixel";
}

}  // namespace
