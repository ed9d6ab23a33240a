// world_objects_bench.cpp — what the world's short-lived objects cost a frame under the local OpenGL (llvmpipe on
// the build machines): full tracer and grenade lists, a shower of casings and a full particle pool
// against none; and the step of a full pool.
// Needs a display (run the benchmarks under xvfb-run); without one every case is skipped.
#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "gl_bench.h"
#include "../tests/common/frame_draw.h"
#include "../tests/common/gl_test_window.h"
#include "../tests/render/test_maps.h"
#include "core/config.h"
#include "game/camera.h"
#include "game/grenade.h"
#include "game/particle.h"
#include "game/tracer.h"
#include "render/chunk.h"
#include "render/model.h"
#include "render/render.h"
#include "render/texture.h"
#include "ui/hud.h"
#include "world/map.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr float kNow = 10.0f;
constexpr int kCasingCount = 256;

Hud world_hud = {};

// Window, context, the flat map meshed, models loaded, made on first use; false without a display.
bool gl_ready() {
    static int state = 0;  // 0 not tried, 1 ready, -1 failed
    if (state)
        return state > 0;
    state = -1;
    if (!gl_bench_window("world objects bench"))
        return false;
    settings.smooth_fog = 0;
    texture_init();
    test_maps::load(&map, test_maps::FLAT);
    render_init(&map);
    chunk_init(&map);
    kv6_init();
    particles_init();
    grenade_init();
    world_hud.shows_world = 1;
    set_hud(&world_hud);
    chunk_rebuild_all();
    while (!chunk_idle()) {
        chunk_apply_results();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    chunk_apply_results();
    camera.mode = CAMERA_FREE;
    camera.following = false;
    camera.position[0] = 256.0f;
    camera.position[1] = 14.0f;
    camera.position[2] = 230.0f;
    camera.yaw = 0.0f;
    camera.pitch = 1.5708f + 0.2f;
    camera.fly_step[0] = camera.fly_step[1] = camera.fly_step[2] = 0.0f;
    camera_update(0.0f, 0.0f);
    state = 1;
    return true;
}

void clear_lists() {
    tracers_clear();
    particles_clear();
    std::lock_guard guard(grenades.lock);
    grenades.count = 0;
}

enum Fill : int { kTracers = 1, kGrenades = 2, kCasings = 4, kCubes = 8 };

// A particle pool's worth of debris cubes falling through the air over the view.
void fill_cubes() {
    for (int i = 0; i < PARTICLE_LIMIT; i++) {
        Particle p{};
        p.pos[0] = 240.0f + float(i % 32), p.pos[1] = 12.0f + float(i % 7), p.pos[2] = 240.0f + float(i / 32 % 32);
        p.velocity[1] = -1.0f;
        p.kind = PARTICLE_CUBE;
        p.size = 0.25f;
        p.created_time = kNow;
        p.color = 0x3050A0;
        particle_add(&p);
    }
}

// The chosen lists at their bounds, spread over the view 10 to 40 blocks ahead.
void fill_lists(int which) {
    for (int i = 0; (which & kTracers) && i < TRACERS_MAX; i++) {
        const float origin[3] = {240.0f + float(i % 32), 11.0f + float(i % 5), 240.0f + float(i / 16)};
        const float velocity[3] = {8.0f, 0.0f, 0.0f};
        tracer_add_at(i % 3, origin, velocity, kNow);
    }
    for (int i = 0; (which & kGrenades) && i < GRENADES_MAX; i++) {
        const float pos[3] = {240.0f + float(i % 32), 8.01f, 240.0f + float(i / 32)};
        const float velocity[3] = {0.5f, 0.0f, 0.0f};
        grenade_add_at(uint8_t(i & 1), 100.0f, pos, velocity, kNow);
    }
    for (int i = 0; (which & kCasings) && i < kCasingCount; i++) {
        Particle p{};
        p.pos[0] = 250.0f + float(i % 16) * 0.75f, p.pos[1] = 10.0f, p.pos[2] = 240.0f + float(i / 16);
        p.orientation[0] = 1.0f;
        p.kind = uint8_t(i % 3);
        p.size = 0.1f;
        p.created_time = kNow;
        particle_add(&p);
    }
    if (which & kCubes)
        fill_cubes();
}

// Frames of the flat map with nothing in the lists against the same with lists full (arg: bits
// 1 TRACERS_MAX tracers, 2 GRENADES_MAX grenades, 4 256 casings, 8 PARTICLE_LIMIT debris cubes;
// cube models).
void BM_FrameWithFullObjectLists(benchmark::State& state) {
    if (!gl_ready()) {
        state.SkipWithError("no display");
        return;
    }
    auto frames = [](int count) {
        auto start = Clock::now();
        for (int i = 0; i < count; i++) {
            frame_draw(kNow);
            glFinish();
        }
        return std::chrono::duration<double>(Clock::now() - start).count() / count;
    };
    double empty = 0, full = 0;
    for (auto _ : state) {
        clear_lists();
        frames(2);
        empty += frames(10);
        fill_lists(int(state.range(0)));
        frames(2);
        full += frames(10);
    }
    clear_lists();
    state.counters["empty_frame_ms"] = empty / double(state.iterations()) * 1e3;
    state.counters["full_frame_ms"] = full / double(state.iterations()) * 1e3;
    state.counters["full_over_empty"] = full / empty;
}
BENCHMARK(BM_FrameWithFullObjectLists)->ArgName("lists")->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Arg(15)->Iterations(2)->Unit(benchmark::kMillisecond);

// One variable step of a full particle pool over the flat map (the map's read lock taken once
// for the pass); no display needed.
void BM_ParticleStepFullPool(benchmark::State& state) {
    static bool made = false;
    if (!made) {
        test_maps::load(&map, test_maps::FLAT);
        particles_init();
        made = true;
    }
    particles_clear();
    fill_cubes();
    float now = kNow;
    for (auto _ : state) {
        particles_step_at(1.0f / 60.0f, now);
        now += 1e-6f;  // the pool stays alive and full
    }
    state.counters["particles"] = double(entitylist_count(&particles));
}
BENCHMARK(BM_ParticleStepFullPool)->Unit(benchmark::kMicrosecond);

}  // namespace
