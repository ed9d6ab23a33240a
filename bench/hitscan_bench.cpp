// hitscan_bench.cpp — one shot's cost: the 128-cell grid walk alone, and a full hitscan
// against 32 players in range, with the walk as the reference in the same run.
#include <benchmark/benchmark.h>

#include "game/hitscan.h"
#include "game/player.h"
#include "world/map.h"

namespace {

void empty_world() {
    vxl_free(&map);
    vxl_create(&map, 512, 512, 64, nullptr, 0);
    players_reset();
}

// A walk through open air over its whole length, diagonally.
void grid_walk(benchmark::State& state) {
    empty_world();
    const float o[3] = {100.5f, 40.5f, 100.5f}, d[3] = {0.7f, 0.1f, 0.7f};
    TraceResult r;
    for (auto _ : state)
        benchmark::DoNotOptimize(trace_voxels(TRACE_HIT, o, d, &r));
}
BENCHMARK(grid_walk);

// The same ray with 32 players standing within range but off the line.
void hitscan_32_players(benchmark::State& state) {
    empty_world();
    for (int i = 0; i < 32; i++) {
        Player& p = players[i];
        p.connected = p.alive = 1;
        p.team = uint8_t(i & 1);
        p.pos[0] = p.eye[0] = 120.5f + float(i);
        p.pos[1] = p.eye[1] = 30.0f;
        p.pos[2] = p.eye[2] = 110.5f;
        p.orientation[0] = p.orientation_smooth[0] = 1.0f;
    }
    const float o[3] = {100.5f, 40.5f, 100.5f}, d[3] = {0.7f, 0.1f, 0.7f};
    HitResult hit;
    for (auto _ : state) {
        hitscan(-1, o, d, 128.0f, 0.0f, &hit);
        benchmark::DoNotOptimize(hit.type);
    }
}
BENCHMARK(hitscan_32_players);

}  // namespace
