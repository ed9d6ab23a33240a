// bridge_fall_test.cpp — whole frames under X: a town bridge loses both ends, its middle falls
// as one cluster, bounces on the river bed and breaks into particles, read back from the frame.
#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <lodepng.h>

#include <cglm/cglm.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/config.h"
#include "core/file.h"
#include "game/camera.h"
#include "game/particle.h"
#include "render/chunk.h"
#include "render/matrix.h"
#include "render/render.h"
#include "render/tesselator.h"
#include "render/texture.h"
#include "ui/hud.h"
#include "world/cluster.h"
#include "world/map.h"
#include "world/support.h"
#include "common/chunk_wait.h"
#include "common/frame_draw.h"
#include "common/gl_test_window.h"

namespace {

constexpr int kWidth = 800, kHeight = 600;
constexpr float kStep = 1.0f / 60.0f;

Hud world_hud = {};

struct Frame {
    std::vector<uint8_t> rgb;  // rows from the top
    const uint8_t* at(int x, int y_from_top) const { return &rgb[(size_t(y_from_top) * kWidth + size_t(x)) * 3]; }
};

// One frame as the loop draws it: the chunks of the changed columns go to the workers (the
// client's loop does that after the network step), then the frame.
Frame read_frame(const char* save_as = nullptr) {
    chunk_update_changes();
    frame_draw();
    Frame f;
    f.rgb = gl_test_read_rgb(kWidth, kHeight, save_as);
    return f;
}

// Pixels that differ by more than a rounding step between two frames.
int changed_pixels(const Frame& a, const Frame& b) {
    int n = 0;
    for (size_t i = 0; i < a.rgb.size(); i += 3) {
        int d = std::abs(int(a.rgb[i]) - int(b.rgb[i])) + std::abs(int(a.rgb[i + 1]) - int(b.rgb[i + 1])) +
                std::abs(int(a.rgb[i + 2]) - int(b.rgb[i + 2]));
        n += d > 6;
    }
    return n;
}

// Draws the frame once as it is and once with the list emptied for the moment: what the
// list's entries put on screen.
template <typename F>
int pixels_drawn_by(EntityList* list, F&& draw) {
    Frame with = draw();
    int count;
    {
        std::lock_guard guard(list->lock);
        count = list->count;
        list->count = 0;
    }
    Frame without = draw();
    {
        std::lock_guard guard(list->lock);
        list->count = count;
    }
    return changed_pixels(with, without);
}

void mesh_all() {
    map_changes_reset();  // every chunk is meshed anew: what was recorded is covered
    chunk_rebuild_all();
    ASSERT_TRUE(test_chunks_meshed()) << "chunks never finished";
}

// Map frame (x, y horizontal, z depth): the deck of a stone bridge is solid at depth 50 with
// nothing under it down to the river. Its streets run north-south at x = 88 + 48 k, 6 wide.
struct Bridge {
    int x0, x1;    // the street's columns
    int y0, y1;    // the deck's run over open water
};

bool over_water(int x, int y) {
    return vxl_is_solid(&map, x, y, 50) && !vxl_is_solid(&map, x, y, 54) && !vxl_is_solid(&map, x, y, 60);
}

// The river crosses the streets at a slant: only rows open below across the whole street
// are free of the embankment.
bool row_over_water(int x0, int y) {
    for (int x = x0; x <= x0 + 5; x++)
        if (!over_water(x, y))
            return false;
    return true;
}

bool find_bridge(Bridge* out) {
    for (int k = 0; k <= 7; k++) {
        int x0 = 88 + 48 * k;
        int run = 0;
        for (int y = 0; y < 511; y++) {
            run = row_over_water(x0, y) ? run + 1 : 0;
            if (run >= 8 && !row_over_water(x0, y + 1)) {
                *out = Bridge{x0, x0 + 5, y - run + 1, y};
                return true;
            }
        }
    }
    return false;
}

// Cuts the deck across at map row y: every cell of the street and its parapets, the way a
// block-action handler removes them, each followed by the support check of its neighbours.
void cut_across(const Bridge& b, int y) {
    for (int x = b.x0 - 1; x <= b.x1 + 1; x++)
        for (int z = 44; z <= 53; z++) {
            int cy = 63 - z;  // client frame (x, Y, Z) = map (x, Z, 63 - Y)
            if (map_is_solid(x, cy, y)) {
                map_set(x, cy, y, MAP_REMOVE);
                support_queue_around(x, cy, y);
            }
        }
}

// Where a client-frame point lands on the screen (pixels from the top-left), with the
// projection and view render_frame uses.
bool project(const float p[3], float* sx, float* sy) {
    mat4 projection, mvp;
    glm_perspective(glm_rad(settings.camera_fov), float(kWidth) / float(kHeight), 0.1f, settings.render_distance + 64.0f,
                    projection);
    camera_view(matrix_view);
    glm_mat4_mul(projection, matrix_view, mvp);
    vec4 in = {p[0], p[1], p[2], 1.0f}, out;
    glm_mat4_mulv(mvp, in, out);
    if (out[3] <= 0.0f)
        return false;
    *sx = (out[0] / out[3] * 0.5f + 0.5f) * kWidth;
    *sy = (0.5f - out[1] / out[3] * 0.5f) * kHeight;
    return true;
}

void aim_camera(const float eye[3], const float target[3]) {
    camera.mode = CAMERA_FREE;
    camera.following = false;
    float d[3] = {target[0] - eye[0], target[1] - eye[1], target[2] - eye[2]};
    float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    for (int k = 0; k < 3; k++) {
        camera.position[k] = eye[k];
        camera.fly_step[k] = 0.0f;
    }
    camera.yaw = std::atan2(d[0], d[2]);  // forward is (sin pitch sin yaw, cos pitch, sin pitch cos yaw)
    if (camera.yaw < 0.0f)
        camera.yaw += 6.2831853f;
    camera.pitch = std::acos(d[1] / length);
    camera_update(0.0f, 0.0f);
}

TEST(BridgeFall, MiddleFallsAsOneClusterAndBreaksIntoParticles) {
    config_defaults();
    settings.xres = kWidth;
    settings.yres = kHeight;
    GLFWwindow* window = gl_test_window(kWidth, kHeight, "bridge test");
    ASSERT_NE(window, nullptr);
    gl_test_world_state();
    texture_init();

    size_t size = 0;
    char* data = file_try_load("maps/town.vxl", &size);
    ASSERT_NE(data, nullptr) << "the generated town map belongs in the run folder";
    {
        std::unique_lock lock(map_lock);
        vxl_free(&map);
        ASSERT_TRUE(vxl_create(&map, 512, 512, 64, data, size));
    }
    std::free(data);
    render_init(&map);
    clusters_init();
    support_init();
    particles_init();
    support_start_thread();
    chunk_init(&map, 2);
    world_hud.shows_world = 1;
    set_hud(&world_hud);

    Bridge bridge;
    ASSERT_TRUE(find_bridge(&bridge));
    mesh_all();

    // From above the east bank, looking down at the middle of the deck.
    const float deck[3] = {float(bridge.x0 + bridge.x1 + 1) * 0.5f, 63.0f - 50.0f + 0.5f,
                           float(bridge.y0 + bridge.y1 + 1) * 0.5f};
    const float eye[3] = {deck[0] + 24.0f, deck[1] + 16.0f, deck[2] + 6.0f};
    aim_camera(eye, deck);
    Frame before = read_frame("bridge_before.png");

    cut_across(bridge, bridge.y0);
    cut_across(bridge, bridge.y1);
    chunk_update_changes();

    // The support thread finds the middle; the steps take it over.
    int cells = 0;
    float start_y = 0.0f;
    test_wait_until([&] {
        clusters_update(kStep);
        std::lock_guard guard(falling_clusters.lock);
        for (int c = 0; c < falling_clusters.count; c++) {
            auto* f = static_cast<FallingCluster*>(entitylist_get(&falling_clusters, c));
            if (f->cell_count > cells) {
                cells = f->cell_count;
                start_y = f->position[1];
            }
        }
        return cells != 0;
    }, [] { glfwWaitEventsTimeout(0.005); });
    ASSERT_GT(cells, 8 * 8) << "the deck between the cuts fell as one piece";
    EXPECT_FALSE(map_is_solid(bridge.x0 + 2, 63 - 50, (bridge.y0 + bridge.y1) / 2)) << "its cells left the map";

    // A few steps into the fall: the cluster is on screen below where the deck was.
    auto biggest = [&]() -> FallingCluster* {
        for (int c = 0; c < falling_clusters.count; c++) {
            auto* f = static_cast<FallingCluster*>(entitylist_get(&falling_clusters, c));
            if (f->cell_count == cells)
                return f;
        }
        return nullptr;
    };
    for (int i = 0; i < 20; i++)
        clusters_update(kStep);
    float falling_at[3];
    {
        std::lock_guard guard(falling_clusters.lock);
        FallingCluster* f = biggest();
        ASSERT_NE(f, nullptr) << "still whole after 20 steps";
        EXPECT_LT(f->position[1], start_y - 1.0f) << "it fell";
        for (int k = 0; k < 3; k++)
            falling_at[k] = f->position[k];
    }
    int cluster_pixels = pixels_drawn_by(&falling_clusters, [] { return read_frame(); });
    read_frame("bridge_falling.png");
    EXPECT_GT(cluster_pixels, 2000) << "the falling cluster is drawn";
    float sx, sy, dx, dy;
    ASSERT_TRUE(project(falling_at, &sx, &sy));
    ASSERT_TRUE(project(deck, &dx, &dy));
    EXPECT_GT(sy, dy + 10.0f) << "below the deck on screen";

    // Bounces until it breaks: two particles per cell, drawn while they last.
    int steps = 0;
    for (; steps < 3000 && particles.count == 0; steps++) {
        clusters_update(kStep);
        particles_add_cluster_debris(window_time());  // as the client's step does
    }
    ASSERT_GT(particles.count, 0) << "broke up";
    EXPECT_EQ(particles.count % 2, 0);
    EXPECT_GE(particles.count, 2 * cells);
    {
        std::lock_guard guard(falling_clusters.lock);
        EXPECT_EQ(biggest(), nullptr) << "the cluster went when it broke";
    }
    for (int i = 0; i < 5; i++)
        particles_step_at(kStep, window_time());
    int particle_pixels = pixels_drawn_by(&particles, [] { return read_frame(); });
    read_frame("bridge_broken.png");
    EXPECT_GT(particle_pixels, 200) << "the debris is drawn";

    // Where the deck's middle was drawn, the river now shows once the chunks are remeshed.
    Frame after;
    chunk_update_changes();
    ASSERT_TRUE(test_chunks_idle()) << "the remeshing never finished";
    particles_clear();
    after = read_frame("bridge_after.png");
    const uint8_t* was = before.at(int(dx), int(dy));
    const uint8_t* now = after.at(int(dx), int(dy));
    EXPECT_GT(std::abs(int(was[0]) - int(now[0])) + std::abs(int(was[1]) - int(now[1])) + std::abs(int(was[2]) - int(now[2])), 20)
        << "the deck is gone from the picture";
    support_stop_thread();
}

}  // namespace
