// render_gl_bench.cpp — GL costs under the local OpenGL (llvmpipe on the build machines): mesh
// upload per chunk in both modes, and the frame time of a wide view with either mesher.
// Needs a display (run the benchmarks under xvfb-run); without one every case is skipped.
#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <mutex>
#include <shared_mutex>
#include <thread>
#include <vector>

#include "gl_bench.h"
#include "../tests/render/test_maps.h"
#include "../tests/common/frame_draw.h"
#include "../tests/common/gl_test_window.h"
#include "core/config.h"
#include "game/camera.h"
#include "render/chunk.h"
#include "render/chunk_mesh.h"
#include "render/mesh_snapshot.h"
#include "render/render.h"
#include "render/tesselator.h"
#include "render/texture.h"
#include "ui/hud.h"
#include "world/map.h"

namespace {

using Clock = std::chrono::steady_clock;

Hud world_hud = {};

// Window, context, map and chunk grid, made on first use; false without a display.
bool gl_ready() {
    static int state = 0;  // 0 not tried, 1 ready, -1 failed
    if (state)
        return state > 0;
    state = -1;
    if (!gl_bench_window("render bench"))
        return false;
    texture_init();
    test_maps::load(&map, test_maps::ISLAND);
    render_init(&map);
    chunk_init(&map);
    world_hud.shows_world = 1;
    set_hud(&world_hud);
    state = 1;
    return true;
}

// Puts the map of that kind in place (as a map load does) when another is loaded.
void use_map(int kind) {
    static int loaded = test_maps::ISLAND;
    if (kind == loaded)
        return;
    {
        std::unique_lock lock(map_lock);
        vxl_free(&map);
        test_maps::load(&map, test_maps::Kind(kind));
    }
    loaded = kind;
}

void mesh_everything() {
    chunk_rebuild_all();
    while (!chunk_idle()) {
        chunk_apply_results();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    chunk_apply_results();
}

// Uploading the naive meshes of all 1024 chunks of the island into their own objects, per
// iteration; items are chunks (arg: 0 buffer objects, 1 display lists).
void BM_UploadChunkMeshes(benchmark::State& state) {
    if (!gl_ready()) {
        state.SkipWithError("no display");
        return;
    }
    const bool lists = state.range(0) == 1;
    if (!lists && !gl_buffers_usable) {
        state.SkipWithError("no buffer objects");
        return;
    }
    use_map(test_maps::ISLAND);
    settings.force_displaylist = lists;
    std::vector<Tesselator> meshes(1024);
    std::vector<MeshBuffer> buffers(1024);
    MeshSnapshot s{};
    for (int i = 0; i < 1024; i++) {
        mesh_snapshot_take(&map, &s, i % 32, i / 32);
        tesselator_create(&meshes[size_t(i)], VERTEX_INT, 0);
        chunk_generate_naive(&s, &meshes[size_t(i)], false);
        mesh_buffer_create(&buffers[size_t(i)], 0, 1);
    }
    mesh_snapshot_free(&s);
    for (auto _ : state) {
        for (int i = 0; i < 1024; i++) {
            const Tesselator& t = meshes[size_t(i)];
            mesh_buffer_upload(&buffers[size_t(i)], t.quad_count * 4, MESH_INT_QUADS, t.colors, t.vertices, nullptr);
        }
        glFinish();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 1024);
    for (int i = 0; i < 1024; i++) {
        mesh_buffer_free(&buffers[size_t(i)]);
        tesselator_free(&meshes[size_t(i)]);
    }
    settings.force_displaylist = 0;
}
BENCHMARK(BM_UploadChunkMeshes)->ArgName("displaylist")->DenseRange(0, 1)->Unit(benchmark::kMillisecond);

// Frames of the view across the map at 800 × 600, naive meshes against greedy ones, in one
// run (arg: map kind 0 island, 1 flat, 2 town).
void BM_FrameNaiveAgainstGreedy(benchmark::State& state) {
    if (!gl_ready()) {
        state.SkipWithError("no display");
        return;
    }
    use_map(int(state.range(0)));
    settings.ambient_occlusion = 0;
    settings.smooth_fog = 0;
    auto frames = [](int count) {
        auto start = Clock::now();
        for (int i = 0; i < count; i++) {
            frame_draw();
            glFinish();
        }
        return std::chrono::duration<double>(Clock::now() - start).count() / count;
    };
    auto look_across = [] {
        camera.mode = CAMERA_FREE;
        camera.following = false;
        camera.position[0] = 256.0f;
        camera.position[1] = 70.0f;
        camera.position[2] = 420.0f;
        camera.yaw = 3.14159f;
        camera.pitch = 1.5708f + 0.25f;
        camera.fly_step[0] = camera.fly_step[1] = camera.fly_step[2] = 0.0f;
        camera_update(0.0f, 0.0f);
    };
    double naive = 0, greedy = 0;
    for (auto _ : state) {
        settings.greedy_meshing = 0;
        mesh_everything();
        look_across();
        frames(2);
        naive += frames(10);
        settings.greedy_meshing = 1;
        mesh_everything();
        frames(2);
        greedy += frames(10);
    }
    state.counters["naive_frame_ms"] = naive / double(state.iterations()) * 1e3;
    state.counters["greedy_frame_ms"] = greedy / double(state.iterations()) * 1e3;
    state.counters["greedy_over_naive"] = greedy / naive;
    settings.greedy_meshing = 0;
}
BENCHMARK(BM_FrameNaiveAgainstGreedy)->ArgName("map")->DenseRange(0, 2)->Iterations(2)->Unit(benchmark::kMillisecond);

}  // namespace
