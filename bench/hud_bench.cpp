// hud_bench.cpp — the in-game 2D layer's share of a frame at 800 × 600 under the local OpenGL
// (llvmpipe on the build machines): whole frames of the island with the HUD against the same
// frames without its 2D layer, in one run. Needs a display; without one every case is skipped.
#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "gl_bench.h"
#include "../tests/common/gl_test_window.h"
#include "../tests/render/test_maps.h"
#include "core/config.h"
#include "game/camera.h"
#include "game/messages.h"
#include "game/player.h"
#include "game/weapon.h"
#include "render/chunk.h"
#include "render/font.h"
#include "render/model.h"
#include "render/render.h"
#include "render/texture.h"
#include "ui/hud.h"
#include "ui/hud_ingame.h"
#include "world/map.h"

namespace {

using Clock = std::chrono::steady_clock;

bool gl_ready() {
    static int state = 0;  // 0 not tried, 1 ready, -1 failed
    if (state)
        return state > 0;
    state = -1;
    if (!gl_bench_window("hud bench"))
        return false;
    font_init();
    texture_init();
    kv6_init();
    test_maps::load(&map, test_maps::ISLAND);
    render_init(&map);
    chunk_init(&map);
    chunk_rebuild_all();
    while (!chunk_idle()) {
        chunk_apply_results();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    chunk_apply_results();
    set_hud(&hud_ingame);
    state = 1;
    return true;
}

// A joined player on the island holding the block tool (crosshair, health, counter, palette),
// with the chat and the kill feed full; arg 1 adds the network graph and the exit prompt; arg 2
// adds 31 more players across the map and holds Tab and the full map over all that.
void set_scene(int scene, float now) {
    const bool busy = scene >= 1, boards = scene >= 2;
    players_reset();
    local_player_id = 0;
    Player& p = players[0];
    p.connected = p.alive = 1;
    p.team = 0;
    p.held_tool = TOOL_BLOCK;
    // Over the south shore, looking north across the island (the frame benchmarks' view).
    p.pos[0] = p.eye[0] = 256.0f;
    p.pos[1] = p.eye[1] = 70.0f;
    p.pos[2] = p.eye[2] = 420.0f;
    local_inventory_spawn(WEAPON_RIFLE);
    camera.mode = CAMERA_FIRST_PERSON;
    camera.position[0] = 256.0f;
    camera.position[1] = 70.0f;
    camera.position[2] = 420.0f;
    camera.yaw = 3.14159f;
    camera.pitch = 1.5708f + 0.25f;
    game_hud_reset();
    char line[64];
    for (int i = 0; i < 9; i++) {
        std::snprintf(line, sizeof line, "Player%d: the bridge is down, take the left path", i);
        message_add(&game_hud.chat_lines, line, COLOUR_WHITE, now);
        std::snprintf(line, sizeof line, "Player%d killed Player%d (Headshot)", i, i + 1);
        message_add(&game_hud.kill_feed, line, COLOUR_RED, now);
    }
    settings.show_fps = 1;
    settings.chat_shadow = 1;
    ingame_state = IngameState{};
    ingame_state.exit_prompt = busy;
    key_state[int(KeyId::network_stats)] = busy ? 1 : 0;
    key_state[int(KeyId::view_score)] = boards ? 1 : 0;
    key_state[int(KeyId::view_map)] = boards ? 1 : 0;
    for (int id = 1; boards && id < 32; id++) {
        Player& other = players[id];
        std::snprintf(other.name, sizeof other.name, "Player%d", id);
        other.connected = other.alive = 1;
        other.team = uint8_t(id % 2);
        other.score = id * 7 % 13;
        other.pos[0] = float(16 * id);
        other.pos[1] = 40.0f;
        other.pos[2] = float(512 - 16 * id);
        other.orientation[0] = 1.0f;
    }
}

// One frame as the loop draws it; returns the seconds its 2D layer took (timed between two
// glFinish calls, so the world's drawing is done before and the layer's own after).
double draw_frame(float now) {
    const RenderView view{true, false, true, now, 800, 600};
    render_frame(view);
    hud_ingame.render_3d();
    render_begin_2d(view);
    glFinish();
    const auto start = Clock::now();
    hud_ingame.render_2d(nullptr, 1.0f, 1.0f);
    glFinish();
    const double layer = std::chrono::duration<double>(Clock::now() - start).count();
    render_end_2d();
    return layer;
}

// Whole frames with the HUD; the counters give the frame, the 2D layer and its share.
void BM_IngameHudShareOfFrame(benchmark::State& state) {
    if (!gl_ready()) {
        state.SkipWithError("no display");
        return;
    }
    float now = 10.0f;
    set_scene(int(state.range(0)), now);
    hud_frame.now = now;
    for (int i = 0; i < 5; i++)
        draw_frame(now);  // fonts baked, models built
    double frames = 0, layers = 0;
    int count = 0;
    for (auto _ : state) {
        for (int i = 0; i < 10; i++) {
            const auto start = Clock::now();
            layers += draw_frame(now);
            frames += std::chrono::duration<double>(Clock::now() - start).count();
            count++;
        }
    }
    state.counters["frame_ms"] = frames / count * 1e3;
    state.counters["hud_2d_ms"] = layers / count * 1e3;
    state.counters["hud_2d_share"] = layers / frames;
    key_state[int(KeyId::network_stats)] = 0;
    key_state[int(KeyId::view_score)] = 0;
    key_state[int(KeyId::view_map)] = 0;
}
BENCHMARK(BM_IngameHudShareOfFrame)->ArgName("busy")->DenseRange(0, 2)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
