// support_bench.cpp — the support check per visited cell, and the cluster step.
//
// The goal is at most 150 ns per visited cell. The machines are shared and noisy, so each
// round runs a sleep-free busy loop of 150 ns per cell of the same search in the same process,
// both in thread CPU time: the reference shows how much of that budget the core really gives
// us, the subject's best round what the search costs. A share of 1 or less meets the goal.
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <vector>

#include "core/channel.h"
#include "game/particle.h"
#include "world/cluster.h"
#include "world/map.h"
#include "world/support.h"

namespace {

constexpr int kRounds = 15;
constexpr double kGoalPerCell = 150e-9;

double thread_cpu_seconds() {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

void init_once() {
    static bool done = false;
    if (done)
        return;
    clusters_init();
    support_init();
    particles_init();
    done = true;
}

void empty_map() {
    init_once();
    vxl_free(&map);
    vxl_create(&map, 512, 512, 64, nullptr, 0);
}

// Client cells x0 <= x < x1 and so on become solid (straight into the store: set-up only).
void fill(int x0, int x1, int y0, int y1, int z0, int z1) {
    for (int x = x0; x < x1; x++)
        for (int y = y0; y < y1; y++)
            for (int z = z0; z < z1; z++)
                vxl_set(&map, x, z, 63 - y, 0x8899AA);
}

// A 20 × 10 × 10 box floating at heights 20..29: the search walks all 2,000 cells, then
// removes them and builds the cluster's mesh.
void build_floating() {
    fill(100, 120, 20, 30, 100, 110);
}

// A 224 × 224 slab at height 10 held by one pillar at its far corner: the search crosses
// the slab before it finds the way down.
void build_grounded() {
    fill(40, 264, 10, 11, 40, 264);
    fill(263, 264, 1, 10, 263, 264);
}
constexpr SupportCell kGroundedStart = {40, 10, 40};
constexpr SupportCell kFloatingStart = {100, 20, 100};

void drop_clusters() {
    clusters_clear();
}

void BM_support_check_floating_2000(benchmark::State& state) {
    empty_map();
    int visited = 0;
    for (auto _ : state) {
        state.PauseTiming();
        build_floating();
        state.ResumeTiming();
        visited = support_check(kFloatingStart, nullptr);
        state.PauseTiming();
        drop_clusters();
        state.ResumeTiming();
    }
    state.counters["visited"] = visited;
    state.counters["s_per_cell"] = benchmark::Counter(double(visited) * double(state.iterations()),
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_support_check_floating_2000)->Unit(benchmark::kMicrosecond);

// The part of the floating case that is the map store's: the same 2,000 cells removed one by
// one through map_set, in the order the search removes them.
void BM_map_set_remove_2000(benchmark::State& state) {
    empty_map();
    for (auto _ : state) {
        state.PauseTiming();
        build_floating();
        state.ResumeTiming();
        for (int z = 109; z >= 100; z--)
            for (int x = 119; x >= 100; x--)
                for (int y = 20; y < 30; y++)
                    map_set(x, y, z, MAP_REMOVE);
    }
    state.counters["s_per_cell"] = benchmark::Counter(2000.0 * double(state.iterations()),
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_map_set_remove_2000)->Unit(benchmark::kMicrosecond);

// The same removals as one batched edit with their colours, as the search now makes it.
void BM_map_remove_cells_2000(benchmark::State& state) {
    empty_map();
    std::vector<MapCell> cells;
    for (int z = 109; z >= 100; z--)
        for (int x = 119; x >= 100; x--)
            for (int y = 20; y < 30; y++)
                cells.push_back(MapCell{x, z, 63 - y});
    std::vector<uint32_t> colors(cells.size());
    for (auto _ : state) {
        state.PauseTiming();
        build_floating();
        state.ResumeTiming();
        map_remove_cells(cells.data(), int(cells.size()), colors.data());
    }
    state.counters["s_per_cell"] = benchmark::Counter(2000.0 * double(state.iterations()),
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_map_remove_cells_2000)->Unit(benchmark::kMicrosecond);

void BM_support_check_grounded_50000(benchmark::State& state) {
    empty_map();
    build_grounded();
    int visited = 0;
    for (auto _ : state)
        visited = support_check(kGroundedStart, nullptr);
    state.counters["visited"] = visited;
    state.counters["s_per_cell"] = benchmark::Counter(double(visited) * double(state.iterations()),
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_support_check_grounded_50000)->Unit(benchmark::kMillisecond);

// Best search against the CPU a busy loop of 150 ns per visited cell received.
template <bool kFloating>
void BM_support_check_vs_goal(benchmark::State& state) {
    empty_map();
    if (!kFloating)
        build_grounded();
    double best = 1e9, best_reference = 0;
    int visited = 0;
    for (auto _ : state) {
        for (int r = 0; r < kRounds; r++) {
            if (kFloating)
                build_floating();
            double cpu0 = thread_cpu_seconds();
            visited = support_check(kFloating ? kFloatingStart : kGroundedStart, nullptr);
            best = std::min(best, thread_cpu_seconds() - cpu0);
            drop_clusters();

            cpu0 = thread_cpu_seconds();
            auto budget = std::chrono::nanoseconds(int64_t(double(visited) * kGoalPerCell * 1e9));
            auto until = std::chrono::steady_clock::now() + budget;
            while (std::chrono::steady_clock::now() < until) {
            }
            best_reference = std::max(best_reference, thread_cpu_seconds() - cpu0);
        }
        state.SetIterationTime(best);
    }
    state.counters["visited"] = visited;
    state.counters["ns_per_cell"] = best / visited * 1e9;
    state.counters["budget_us"] = best_reference * 1e6;
    // Goal: at most 1.
    state.counters["share_of_goal"] = best / best_reference;
}
BENCHMARK(BM_support_check_vs_goal<true>)
    ->Name("BM_support_check_floating_vs_goal")
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_support_check_vs_goal<false>)
    ->Name("BM_support_check_grounded_vs_goal")
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// Ten 10 × 10 × 5 clusters high above a floor: every step tests all 5,000 turned cells and
// none hits, the costliest step short of a break-up.
void BM_clusters_update_10x500(benchmark::State& state) {
    empty_map();
    clusters_clear();
    for (int i = 0; i < 10; i++) {
        int x0 = 40 + i * 40;
        fill(x0, x0 + 10, 40, 45, 200, 210);
        support_check({x0, 40, 200}, nullptr);
    }
    fill(0, 512, 1, 2, 0, 512);
    constexpr float kStep = 1.0f / 60.0f;
    clusters_update(kStep);
    int cells = 0;
    for (int i = 0; i < falling_clusters.count; i++)
        cells += static_cast<FallingCluster*>(entitylist_get(&falling_clusters, i))->cell_count;
    for (auto _ : state) {
        // Hold them up: the step's cost, not their fall, is measured.
        for (int i = 0; i < falling_clusters.count; i++) {
            auto* c = static_cast<FallingCluster*>(entitylist_get(&falling_clusters, i));
            c->position[1] = c->center[1];
            c->velocity[1] = 0.0f;
        }
        clusters_update(kStep);
    }
    state.counters["clusters"] = falling_clusters.count;
    state.counters["cells"] = cells;
    state.counters["s_per_cell"] = benchmark::Counter(double(cells) * double(state.iterations()),
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // The step against a 1/60 s frame.
    state.counters["share_of_frame"] =
        benchmark::Counter(double(state.iterations()) / 60.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_clusters_update_10x500)->Unit(benchmark::kMicrosecond);

}  // namespace
