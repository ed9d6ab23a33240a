// frame_bench.cpp — whole frames at 800 × 600 the way the client draws them: a player's view from
// the spawn area of the island and of the town, with no one and with 16 players in view.
// Needs a display (run the benchmarks under xvfb-run); without one every case is skipped.
#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <mutex>
#include <shared_mutex>
#include <thread>

#include "gl_bench.h"
#include "../tests/common/frame_draw.h"
#include "../tests/common/gl_test_window.h"
#include "../tests/render/test_maps.h"
#include "core/config.h"
#include "game/camera.h"
#include "game/player.h"
#include "game/gamemode.h"
#include "render/chunk.h"
#include "render/model.h"
#include "render/render.h"
#include "render/texture.h"
#include "ui/hud.h"
#include "world/map.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kBudget = 1.0 / 60.0;

Hud world_hud = {};

bool gl_ready() {
    static int state = 0;  // 0 not tried, 1 ready, -1 failed
    if (state)
        return state > 0;
    state = -1;
    if (!gl_bench_window("frame bench"))
        return false;
    texture_init();
    test_maps::load(&map, test_maps::ISLAND);
    render_init(&map);
    chunk_init(&map);
    kv6_init();
    teams[0].team_color[0] = 200, teams[0].team_color[1] = 40, teams[0].team_color[2] = 40;
    teams[1].team_color[0] = 40, teams[1].team_color[1] = 40, teams[1].team_color[2] = 200;
    world_hud.shows_world = 1;
    set_hud(&world_hud);
    state = 1;
    return true;
}

// Puts the map of that kind in place and meshes it whole, as after a map load.
void use_map(int kind) {
    static int loaded = -1;
    if (kind == loaded)
        return;
    if (loaded >= 0 || kind != test_maps::ISLAND) {  // the island is in place from the start
        std::unique_lock lock(map_lock);
        vxl_free(&map);
        test_maps::load(&map, test_maps::Kind(kind));
    }
    loaded = kind;
    chunk_rebuild_all();
    while (!chunk_idle()) {
        chunk_apply_results();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    chunk_apply_results();
}

// Height of the top face of column (x, y): where feet stand.
float ground(int x, int y) {
    std::shared_lock lock(map_lock);
    for (int z = 0; z < 64; z++)
        if (vxl_is_solid(&map, x, y, z))
            return float(64 - z);
    return 0.0f;
}

// Eye height in the west team's spawn area, looking east across the map's middle.
void view_from_spawn() {
    camera.mode = CAMERA_FREE;
    camera.following = false;
    camera.position[0] = 120.5f;
    camera.position[2] = 256.5f;
    camera.position[1] = ground(120, 256) + 1.6f;
    camera.yaw = 1.5708f;
    camera.pitch = 1.5708f + 0.05f;  // a little below the horizon, as a player looks
    camera.fly_step[0] = camera.fly_step[1] = camera.fly_step[2] = 0.0f;
    camera_update(0.0f, 0.0f);
}

// count players of both teams standing in the view, 8 to 40 blocks ahead.
void place_players(int count) {
    players_reset();
    local_player_id = 200;
    for (int i = 0; i < count; i++) {
        Player& p = players[i];
        const int x = 128 + 2 * i, y = 248 + (i % 5) * 4;
        p.connected = 1;
        p.alive = 1;
        p.team = uint8_t(i % 2);
        p.held_tool = TOOL_GUN;
        p.pos[0] = p.eye[0] = float(x) + 0.5f;
        p.pos[2] = p.eye[2] = float(y) + 0.5f;
        p.pos[1] = p.eye[1] = ground(x, y) + 1.25f;
        const float facing[3] = {-1.0f, 0.0f, 0.0f};
        for (int k = 0; k < 3; k++)
            p.orientation[k] = p.orientation_smooth[k] = facing[k];
        p.block_time = -10.0f;
    }
}

double frames(int count) {
    auto start = Clock::now();
    for (int i = 0; i < count; i++) {
        frame_draw();
        glFinish();
    }
    return std::chrono::duration<double>(Clock::now() - start).count() / count;
}

// Frame time of the default settings (naive meshes, texture fog); args: map kind 0 island,
// 2 town; players in view. The same frames with the chunk culling off, interleaved in the
// same run, give the ratio the culling brings.
void BM_FrameFromSpawn(benchmark::State& state) {
    if (!gl_ready()) {
        state.SkipWithError("no display");
        return;
    }
    settings.greedy_meshing = 0;
    settings.ambient_occlusion = 0;
    settings.smooth_fog = 0;
    use_map(int(state.range(0)));
    view_from_spawn();
    place_players(int(state.range(1)));
    frames(3);
    double culled = 0, whole = 0;
    uint32_t culled_quads = 0, whole_quads = 0;
    for (auto _ : state) {
        chunk_draw_culling(false);
        whole += frames(10);
        whole_quads = chunk_draw_stats().quads;
        chunk_draw_culling(true);
        culled += frames(10);
        culled_quads = chunk_draw_stats().quads;
    }
    const double frame = culled / double(state.iterations());
    state.counters["frame_ms"] = frame * 1e3;
    state.counters["over_budget"] = frame / kBudget;
    state.counters["unculled_ms"] = whole / double(state.iterations()) * 1e3;
    state.counters["culled_over_unculled"] = culled / whole;
    state.counters["quads"] = culled_quads;
    state.counters["unculled_quads"] = whole_quads;
    state.SetLabel(test_maps::name(test_maps::Kind(state.range(0))));
    players_reset();
}
BENCHMARK(BM_FrameFromSpawn)
    ->ArgNames({"map", "players"})
    ->ArgsProduct({{test_maps::ISLAND, test_maps::TOWN}, {0, 16}})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace
