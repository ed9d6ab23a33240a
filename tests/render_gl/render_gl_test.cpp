// render_gl_test.cpp — whole frames under X: a map meshed by the workers, drawn, read back.
#include "render/render.h"

#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <lodepng.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <shared_mutex>
#include <vector>

#include "core/config.h"
#include "game/camera.h"
#include "render/chunk.h"
#include "render/chunk_mesh.h"
#include "render/mesh_snapshot.h"
#include "render/matrix.h"
#include "render/tesselator.h"
#include "render/texture.h"
#include "render/test_maps.h"
#include "net/map_transfer.h"
#include "ui/hud.h"
#include "world/map.h"
#include "common/chunk_wait.h"
#include "common/frame_draw.h"
#include "common/gl_test_window.h"

namespace {

constexpr int kWidth = 800, kHeight = 600;

Hud world_hud = {};

struct Frame {
    std::vector<uint8_t> rgb;  // rows from the top
    std::vector<float> depth;
    uint8_t* at(int x, int y_from_top) { return &rgb[(size_t(y_from_top) * kWidth + size_t(x)) * 3]; }
    float depth_at(int x, int y_from_top) { return depth[size_t(y_from_top) * kWidth + size_t(x)]; }
};

// One process-wide GL context, map and chunk grid for every test of this file.
class RenderGl : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        config_defaults();
        settings.xres = kWidth;
        settings.yres = kHeight;
        window = gl_test_window(kWidth, kHeight, "render test");
        ASSERT_NE(window, nullptr);
        gl_test_world_state();
        texture_init();
        ASSERT_TRUE(test_maps::load(&map, test_maps::ISLAND, &map_source));
        render_init(&map);
        chunk_init(&map, 2);
        world_hud.shows_world = 1;
        set_hud(&world_hud);
    }

    // Remeshes the whole map with the current settings and applies every result.
    static void mesh_all(bool recreate) {
        map_changes_reset();  // every chunk is meshed anew: what was recorded is covered
        if (recreate)
            chunk_recreate_meshes();
        else
            chunk_rebuild_all();
        ASSERT_TRUE(test_chunks_meshed()) << "chunks never finished";
    }

    static Frame frame(const char* save_as = nullptr) {
        frame_draw();
        Frame f;
        f.rgb = gl_test_read_rgb(kWidth, kHeight, save_as);
        f.depth.resize(size_t(kWidth) * kHeight);
        std::vector<float> depth_rows(f.depth.size());
        glReadPixels(0, 0, kWidth, kHeight, GL_DEPTH_COMPONENT, GL_FLOAT, depth_rows.data());
        for (int y = 0; y < kHeight; y++)
            std::copy_n(&depth_rows[size_t(kHeight - 1 - y) * kWidth], kWidth, &f.depth[size_t(y) * kWidth]);
        return f;
    }

    // Above the island's south coast, higher than any cell, looking north and a little down.
    static void look_across() {
        camera.mode = CAMERA_FREE;
        camera.following = false;
        camera.position[0] = 256.0f;
        camera.position[1] = 70.0f;
        camera.position[2] = 420.0f;
        camera.yaw = 3.14159f;  // forward (sin yaw, ., cos yaw) = -z: north
        camera.pitch = 1.5708f + 0.25f;
        camera.fly_step[0] = camera.fly_step[1] = camera.fly_step[2] = 0.0f;
        camera_update(0.0f, 0.0f);
    }

    static GLFWwindow* window;
    static std::string map_source;
};

GLFWwindow* RenderGl::window = nullptr;
std::string RenderGl::map_source;

bool near_color(const uint8_t* p, const float c[3], int tolerance = 2) {
    for (int i = 0; i < 3; i++)
        if (std::abs(int(p[i]) - int(std::lround(c[i] * 255.0f))) > tolerance)
            return false;
    return true;
}

TEST_F(RenderGl, TerrainInItsColoursSkyInFogAndNothingBeyondTheRenderDistance) {
    settings.greedy_meshing = 0;
    settings.ambient_occlusion = 0;
    settings.smooth_fog = 0;
    mesh_all(false);
    look_across();
    Frame f = frame("render_naive.png");

    // The top rows look above the horizon: only the clear (fog) colour.
    for (int x = 0; x < kWidth; x += 7)
        ASSERT_TRUE(near_color(f.at(x, 5), fog_color, 0)) << "sky at x " << x;
    // The bottom rows are near terrain: greens and browns, not the sky.
    int green = 0, terrain = 0;
    for (int x = 0; x < kWidth; x += 5) {
        const uint8_t* p = f.at(x, kHeight - 10);
        if (!near_color(p, fog_color, 6))
            terrain++;
        if (p[1] > p[0] && p[1] > p[2])
            green++;
    }
    EXPECT_GT(terrain, 150) << map_source;
    EXPECT_GT(green, 40) << map_source;
    // Depth: nothing is drawn where the ground would be farther than the render distance plus
    // a chunk's reach. A view ray through a row meets the map (no cell reaches above 64) no
    // nearer than where it falls below 64; rows whose rays stay above it that far are empty.
    const float limit = settings.render_distance + 23.0f;
    const float fov = glm_rad(settings.camera_fov);
    for (int row = 0; row < kHeight; row++) {
        float angle = (camera.pitch - 1.5707963f) + std::atan((float(row) + 0.5f - kHeight / 2.0f) / (kHeight / 2.0f) * std::tan(fov / 2));
        // angle > 0: the ray goes downward by that angle.
        float drop = camera.position[1] - 64.0f;
        bool beyond = angle <= 0 || drop / std::tan(angle) > limit * 1.2f;
        if (!beyond)
            continue;
        for (int x = 0; x < kWidth; x += 3)
            ASSERT_EQ(f.depth_at(x, row), 1.0f) << "drawn beyond the render distance at row " << row;
    }
}

// Flat-shaded quads: with per-corner colours the split of a quad into triangles is the
// implementation's choice and differs between its two paths.
TEST_F(RenderGl, DisplayListsAndBufferObjectsDrawTheSamePicture) {
    if (!gl_buffers_usable)
        GTEST_SKIP() << "no buffer objects on this OpenGL";
    settings.greedy_meshing = 0;
    settings.ambient_occlusion = 0;
    settings.smooth_fog = 0;
    settings.force_displaylist = 0;
    mesh_all(true);
    look_across();
    Frame buffers = frame();
    EXPECT_TRUE(chunk_get(16, 16)->mesh.uses_buffer);
    settings.force_displaylist = 1;
    mesh_all(true);
    EXPECT_FALSE(chunk_get(16, 16)->mesh.uses_buffer);
    Frame lists = frame();
    // The same quads through either path; rasterisation may round a few values by one.
    size_t different = 0;
    int worst = 0;
    for (size_t i = 0; i < buffers.rgb.size(); i++) {
        different += buffers.rgb[i] != lists.rgb[i];
        worst = std::max(worst, std::abs(int(buffers.rgb[i]) - int(lists.rgb[i])));
    }
    EXPECT_LE(worst, 1);
    EXPECT_LT(different, buffers.rgb.size() / 2000);
    settings.force_displaylist = 0;
}

// Leaving out the face directions that face away from the eye, the top faces above the eye and
// the bottom faces below it, and, with the fog texture, the chunks wholly past the fog: the same
// frame as with the culling off, from views that see the map from above, from the ground, from
// below the hills, across the seam and from under a roof, in both GL object modes and with
// every mesher. The one change: terrain past the fog drew the fog colour one
// step darker in a channel (the texture stage's blend at a factor of 1.0) than the clear
// colour, which now shows there.
TEST_F(RenderGl, CullingChangesNoPixel) {
    struct View {
        const char* what;
        float x, z, above_ground, yaw, pitch;
    };
    const View views[] = {
        {"above, looking north and down", 256.0f, 420.0f, 40.0f, 3.14159f, 1.5708f + 0.25f},
        {"on the ground, looking east", 120.5f, 256.5f, 1.6f, 1.5708f, 1.5708f + 0.05f},
        {"at the shore, looking up at the hills", 40.5f, 256.5f, 1.6f, 1.5708f, 1.5708f - 0.3f},
        {"straight down", 300.0f, 200.0f, 20.0f, 0.0f, 3.1f},
        {"across the west seam", 5.5f, 256.5f, 12.0f, 4.71239f, 1.5708f + 0.2f},
        // Under the roof put up below: its bottom faces above the eye, its top faces not seen.
        {"under a roof, looking up", 300.5f, 300.5f, -3.5f, 0.0f, 1.5708f - 0.6f},
    };
    struct Mode {
        const char* what;
        int greedy, ambient_occlusion, smooth_fog, displaylist;
    };
    const Mode modes[] = {
        {"naive, fog texture, buffers", 0, 0, 0, 0},
        {"naive, fog texture, display lists", 0, 0, 0, 1},
        {"greedy, fog texture", 1, 0, 0, 0},
        {"naive with occlusion, smooth fog", 0, 1, 1, 0},
    };
    auto ground = [](int x, int y) {
        std::shared_lock lock(map_lock);
        for (int z = 0; z < 64; z++)
            if (vxl_is_solid(&map, x, y, z))
                return float(64 - z);
        return 0.0f;
    };
    const uint8_t clear[3] = {uint8_t(std::lround(fog_color[0] * 255.0f)), uint8_t(std::lround(fog_color[1] * 255.0f)),
                              uint8_t(std::lround(fog_color[2] * 255.0f))};
    // A roof one cell thick, 40 × 40 cells, five cells over the ground at (300, 300): the
    // ground of that view is its top, at six over the ground.
    const int roof_height = int(ground(300, 300)) + 5;
    ASSERT_LT(roof_height, 60);
    auto roof = [&](bool put) {
        std::unique_lock lock(map_lock);
        for (int y = 280; y < 320; y++)
            for (int x = 280; x < 320; x++) {
                if (put)
                    vxl_set(&map, x, y, 63 - roof_height, 0x808080);
                else
                    vxl_remove(&map, x, y, 63 - roof_height);
            }
    };
    roof(true);
    for (const Mode& m : modes) {
        if (!m.displaylist && !gl_buffers_usable)
            continue;
        settings.greedy_meshing = m.greedy;
        settings.ambient_occlusion = m.ambient_occlusion;
        settings.smooth_fog = m.smooth_fog;
        settings.force_displaylist = m.displaylist;
        mesh_all(true);
        for (const View& v : views) {
            camera.mode = CAMERA_FREE;
            camera.following = false;
            camera.position[0] = v.x;
            camera.position[1] = ground(int(v.x), int(v.z)) + v.above_ground;
            camera.position[2] = v.z;
            camera.yaw = v.yaw;
            camera.pitch = v.pitch;
            camera.fly_step[0] = camera.fly_step[1] = camera.fly_step[2] = 0.0f;
            camera_update(0.0f, 0.0f);
            chunk_draw_culling(false);
            Frame whole = frame();
            const ChunkDrawStats all = chunk_draw_stats();
            chunk_draw_culling(true);
            Frame culled = frame();
            const ChunkDrawStats fewer = chunk_draw_stats();
            EXPECT_LT(fewer.quads, all.quads * 9 / 10) << m.what << ", " << v.what << ": faces are left out";
            int different = 0, past_fog = 0, drawn = 0;
            for (size_t i = 0; i < whole.rgb.size(); i += 3) {
                const uint8_t* a = &whole.rgb[i];
                const uint8_t* b = &culled.rgb[i];
                drawn += whole.depth[i / 3] < 1.0f;
                if (a[0] == b[0] && a[1] == b[1] && a[2] == b[2])
                    continue;
                const bool fog_step = !m.smooth_fog && std::equal(b, b + 3, clear) &&
                                      std::abs(a[0] - b[0]) <= 1 && std::abs(a[1] - b[1]) <= 1 && std::abs(a[2] - b[2]) <= 1;
                (fog_step ? past_fog : different)++;
            }
            EXPECT_GT(drawn, kWidth * kHeight / 10) << m.what << ", " << v.what << ": the view shows terrain";
            EXPECT_EQ(different, 0) << m.what << ", " << v.what;
            EXPECT_LT(past_fog, kWidth * kHeight / 100) << m.what << ", " << v.what;
        }
    }
    chunk_draw_culling(true);
    roof(false);
    map_changes_reset();  // the next test meshes the map anew
    settings.greedy_meshing = settings.ambient_occlusion = settings.smooth_fog = settings.force_displaylist = 0;
}

TEST_F(RenderGl, CameraInsideABlockShowsOnlyTheClearColour) {
    settings.greedy_meshing = 0;
    settings.smooth_fog = 0;
    mesh_all(false);
    camera.mode = CAMERA_FREE;
    camera.position[0] = 256.5f;
    camera.position[1] = 0.5f;  // the bottom layer, solid everywhere
    camera.position[2] = 256.5f;
    camera.pitch = 1.0f;
    camera_update(0.0f, 0.0f);
    Frame f = frame();
    for (int y = 0; y < kHeight; y += 11)
        for (int x = 0; x < kWidth; x += 13)
            ASSERT_TRUE(near_color(f.at(x, y), fog_color, 0)) << x << "," << y;
}

TEST_F(RenderGl, ChunksNearTheEdgeAreDrawnAgainAcrossTheSeam) {
    settings.greedy_meshing = 0;
    settings.smooth_fog = 0;
    mesh_all(false);
    // Five columns east of the west edge, looking west and down: all ground in view lies
    // beyond x = 0 and is the east edge's chunks drawn shifted by -512.
    camera.mode = CAMERA_FREE;
    camera.following = false;
    camera.position[0] = 5.0f;
    camera.position[1] = 70.0f;
    camera.position[2] = 256.0f;
    camera.yaw = 4.71239f;  // forward -x
    camera.pitch = 1.5708f + 0.45f;
    camera_update(0.0f, 0.0f);
    Frame f = frame("render_west_seam.png");
    int drawn = 0, total = 0;
    for (int y = kHeight / 2; y < kHeight; y += 4)
        for (int x = 0; x < kWidth; x += 4) {
            total++;
            drawn += f.depth_at(x, y) < 1.0f;
        }
    EXPECT_GT(drawn, total * 9 / 10);
}

TEST_F(RenderGl, OnlyTheNewestOfTwoWaitingResultsIsUploaded) {
    settings.greedy_meshing = 0;
    settings.ambient_occlusion = 0;
    mesh_all(false);
    // Two remeshes of chunk (5, 5) wait together: the first with a pillar up to height 60,
    // the second after the pillar is gone again.
    auto remesh_and_wait = [](int waiting) {
        chunk_mark_changes();
        int marked = chunk_pending_count();
        chunk_update_all();
        test_wait_until([&] { return chunk_results_waiting() >= waiting + marked; },
                        [] { glfwWaitEventsTimeout(0.001); });
        EXPECT_EQ(chunk_results_waiting(), waiting + marked);
        return marked;
    };
    std::vector<int> added;
    for (int y = 1; y <= 60; y++)
        if (!map_is_solid(88, y, 88)) {
            map_set(88, y, 88, 0x0000FF);
            added.push_back(y);
        }
    ASSERT_FALSE(added.empty());
    int first = remesh_and_wait(0);
    for (int y : added)
        map_set(88, y, 88, MAP_REMOVE);
    remesh_and_wait(first);
    chunk_apply_results();
    EXPECT_EQ(chunk_results_waiting(), 0);
    MeshSnapshot s{};
    mesh_snapshot_take(&map, &s, 5, 5);
    Tesselator t;
    tesselator_create(&t, VERTEX_INT, 0);
    int height = chunk_generate_naive(&s, &t, false);
    EXPECT_EQ(chunk_get(5, 5)->max_height, height);
    EXPECT_LT(height, 61);
    EXPECT_EQ(chunk_get(5, 5)->mesh.size, t.quad_count * 4);
    tesselator_free(&t);
    mesh_snapshot_free(&s);
}

TEST_F(RenderGl, MinimapHoldsEveryColumnsTopColour) {
    mesh_all(false);
    std::vector<uint32_t> texels(512 * 512);
    glBindTexture(GL_TEXTURE_2D, texture_minimap.name);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    // Row y of the texture is map row y; compare a spread of columns with the map's top cells.
    int checked = 0;
    for (int y = 1; y < 512; y += 37)
        for (int x = 1; x < 512; x += 41) {
            if (x % 64 == 0 || y % 64 == 0)
                continue;
            int z = 0;
            while (!vxl_is_solid(&map, x, y, z))
                z++;
            uint32_t c = vxl_get_color(&map, x, y, z);
            uint32_t want = 0xFF000000u | (c & 0xFFFFFF);  // the store's order is the texture's RGBA
            ASSERT_EQ(texels[size_t(y) * 512 + size_t(x)], want) << x << "," << y;
            checked++;
        }
    EXPECT_GT(checked, 100);
    EXPECT_EQ(texels[64 * 512 + 5], 0xFFFFFFFFu);  // grid line at y = 64
}

TEST_F(RenderGl, BufferObjectsKeepTheirLargestStoreAndAttributeBlocks) {
    if (!gl_buffers_usable)
        GTEST_SKIP() << "no buffer objects on this OpenGL";
    settings.force_displaylist = 0;
    MeshBuffer b;
    mesh_buffer_create(&b, 0, 1);
    ASSERT_TRUE(b.uses_buffer);
    std::vector<int16_t> positions(400 * 3);
    std::vector<uint32_t> colors(400);
    for (size_t i = 0; i < positions.size(); i++)
        positions[i] = int16_t(i);
    for (size_t i = 0; i < colors.size(); i++)
        colors[i] = 0xFF000000u | uint32_t(i);
    auto store_size = [&] {
        GLint size = 0;
        glBindBuffer(GL_ARRAY_BUFFER, b.buffer);
        glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        return size;
    };
    mesh_buffer_upload(&b, 400, MESH_INT_QUADS, colors.data(), positions.data(), nullptr);
    EXPECT_EQ(store_size(), 400 * 10);
    mesh_buffer_upload(&b, 100, MESH_INT_QUADS, colors.data() + 7, positions.data() + 3, nullptr);
    EXPECT_EQ(store_size(), 400 * 10);  // kept, only overwritten
    EXPECT_EQ(b.size, 100u);
    EXPECT_EQ(b.max, 400u);
    // Positions first, then the colours right after the 100 positions.
    std::vector<uint8_t> back(100 * 10);
    glBindBuffer(GL_ARRAY_BUFFER, b.buffer);
    glGetBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(back.size()), back.data());
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    int16_t first_position;
    uint32_t first_color;
    std::memcpy(&first_position, back.data(), 2);
    std::memcpy(&first_color, back.data() + 100 * 6, 4);
    EXPECT_EQ(first_position, 3);
    EXPECT_EQ(first_color, 0xFF000007u);
    mesh_buffer_upload(&b, 0, MESH_INT_QUADS, nullptr, nullptr, nullptr);
    EXPECT_EQ(store_size(), 400 * 10);
    EXPECT_EQ(b.size, 0u);
    mesh_buffer_free(&b);

    // Forced display lists: no buffer object is made.
    settings.force_displaylist = 1;
    MeshBuffer l;
    mesh_buffer_create(&l, 0, 1);
    EXPECT_FALSE(l.uses_buffer);
    EXPECT_EQ(l.buffer, 0u);
    EXPECT_TRUE(glIsList(l.list));
    mesh_buffer_free(&l);
    settings.force_displaylist = 0;
}

int layers_drawn = 0;
void count_layer(UiContext*, float, float) {
    layers_drawn++;
}

TEST_F(RenderGl, WhileAMapLoadsTheFrameIsBlackButTheLayerIsDrawn) {
    mesh_all(false);
    look_across();
    world_hud.render_2d = count_layer;
    map_transfer.map_loading = true;
    layers_drawn = 0;
    Frame f = frame();
    map_transfer.map_loading = false;
    world_hud.render_2d = nullptr;
    EXPECT_EQ(layers_drawn, 1);
    const float black[3] = {0, 0, 0};
    for (int y = 0; y < kHeight; y += 11)
        for (int x = 0; x < kWidth; x += 13)
            ASSERT_TRUE(near_color(f.at(x, y), black, 0)) << x << "," << y;
}

// Pictures of every mesher and fog method for looking at; each must show terrain.
TEST_F(RenderGl, ScreenshotsOfMeshersAndFogMethods) {
    struct Shot {
        const char* file;
        int greedy, ao, smooth;
    };
    const Shot shots[] = {
        {"render_greedy.png", 1, 0, 0},
        {"render_ao.png", 0, 1, 0},
        {"render_smooth_fog.png", 0, 0, 1},  // render_naive.png has the fog texture
    };
    for (const Shot& s : shots) {
        settings.greedy_meshing = s.greedy;
        settings.ambient_occlusion = s.ao;
        settings.smooth_fog = s.smooth;
        mesh_all(false);
        look_across();
        Frame f = frame(s.file);
        int terrain = 0;
        for (int x = 0; x < kWidth; x += 5)
            terrain += !near_color(f.at(x, kHeight - 10), fog_color, 6);
        EXPECT_GT(terrain, 150) << s.file;
    }
    // The overview camera straight down over the map centre.
    camera.mode = CAMERA_OVERVIEW;
    camera_update(0.0f, 0.0f);
    settings.smooth_fog = 0;
    frame("render_overview.png");
}

}  // namespace
