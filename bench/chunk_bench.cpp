// chunk_bench.cpp — chunk meshing: per-chunk cost of both meshers, quad counts, snapshot share
// and a full rebuild through the real queues with one and with two workers.
#include <benchmark/benchmark.h>
#include <sys/prctl.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "../tests/render/test_maps.h"
#include "../tests/world/vxl_whole_snapshot.h"
#include "core/config.h"
#include "render/chunk.h"
#include "render/chunk_mesh.h"
#include "render/mesh_snapshot.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A map and the column snapshots of all its 1024 chunks, made once per map kind.
struct MapData {
    VxlMap map{};
    std::vector<MeshSnapshot> snapshots;
    std::string source;  // the generated map's file, or the built map's name
};

MapData& map_data(int kind) {
    // Kept to the end of the process: the chunk workers read the island map until then.
    static MapData* maps[3];
    if (!maps[kind]) {
        maps[kind] = new MapData();
        MapData& d = *maps[kind];
        test_maps::load(&d.map, test_maps::Kind(kind), &d.source);
        d.snapshots.resize(1024);
        for (int i = 0; i < 1024; i++) {
            d.snapshots[size_t(i)] = MeshSnapshot{};
            mesh_snapshot_take(&d.map, &d.snapshots[size_t(i)], i % 32, i / 32);
        }
    }
    return *maps[kind];
}

void label(benchmark::State& state, int kind) {
    state.SetLabel(map_data(kind).source);
}

// Every chunk of the map once per iteration (args: map kind 0 island, 1 flat, 2 town;
// mesher 0 naive, 1 naive with ambient occlusion, 2 greedy). Items are chunks.
void BM_MeshMap(benchmark::State& state) {
    const int kind = int(state.range(0)), mesher = int(state.range(1));
    MapData& d = map_data(kind);
    Tesselator t;
    tesselator_create(&t, VERTEX_INT, 0);
    double quads = 0;
    for (auto _ : state) {
        for (const MeshSnapshot& s : d.snapshots) {
            tesselator_clear(&t);
            int h = mesher == 2 ? chunk_generate_greedy(&s, &t) : chunk_generate_naive(&s, &t, mesher == 1);
            benchmark::DoNotOptimize(h);
            quads += t.quad_count;
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 1024);
    state.counters["quads_per_chunk"] = quads / 1024.0 / double(state.iterations());
    state.counters["ns_per_quad"] = benchmark::Counter(quads, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    tesselator_free(&t);
    label(state, kind);
}
BENCHMARK(BM_MeshMap)->ArgNames({"map", "mesher"})->ArgsProduct({{0, 1, 2}, {0, 1, 2}})->Unit(benchmark::kMillisecond);

// Both meshers over the whole map in one run: time and quad ratios greedy / naive.
void BM_GreedyAgainstNaive(benchmark::State& state) {
    const int kind = int(state.range(0));
    MapData& d = map_data(kind);
    Tesselator t;
    tesselator_create(&t, VERTEX_INT, 0);
    double naive_time = 0, greedy_time = 0, naive_quads = 0, greedy_quads = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        for (const MeshSnapshot& s : d.snapshots) {
            tesselator_clear(&t);
            chunk_generate_naive(&s, &t, false);
            naive_quads += t.quad_count;
        }
        naive_time += seconds_since(start);
        start = Clock::now();
        for (const MeshSnapshot& s : d.snapshots) {
            tesselator_clear(&t);
            chunk_generate_greedy(&s, &t);
            greedy_quads += t.quad_count;
        }
        greedy_time += seconds_since(start);
    }
    state.counters["greedy_over_naive_time"] = greedy_time / naive_time;
    state.counters["greedy_over_naive_quads"] = greedy_quads / naive_quads;
    state.counters["naive_quads_per_chunk"] = naive_quads / 1024.0 / double(state.iterations());
    state.counters["greedy_quads_per_chunk"] = greedy_quads / 1024.0 / double(state.iterations());
    tesselator_free(&t);
    label(state, kind);
}
BENCHMARK(BM_GreedyAgainstNaive)->ArgName("map")->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// Share of a single-threaded rebuild (snapshot, naive mesh, top colours per chunk) spent in
// copying the snapshot: the column copy against the whole-bit-set copy.
void BM_SnapshotShare(benchmark::State& state) {
    const int kind = int(state.range(0));
    MapData& d = map_data(kind);
    Tesselator t;
    tesselator_create(&t, VERTEX_INT, 0);
    uint32_t top[256];
    MeshSnapshot columns{};
    VxlSnapshot whole{};
    double column_time = 0, whole_time = 0, mesh_time = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        for (int i = 0; i < 1024; i++)
            mesh_snapshot_take(&d.map, &d.snapshots[size_t(i)], i % 32, i / 32);
        column_time += seconds_since(start);
        start = Clock::now();
        for (int i = 0; i < 64; i++)  // 64 of them: each is a 2 MiB copy
            vxl_snapshot(&d.map, &whole, unsigned(i % 32) * 16, unsigned(i / 2) * 16);
        whole_time += seconds_since(start) * 16;
        start = Clock::now();
        for (const MeshSnapshot& s : d.snapshots) {
            tesselator_clear(&t);
            chunk_generate_naive(&s, &t, false);
            chunk_top_colors(s.blocks, s.count, s.origin_x, s.origin_y, top);
        }
        mesh_time += seconds_since(start);
    }
    benchmark::DoNotOptimize(columns);
    state.counters["column_share"] = column_time / (column_time + mesh_time);
    state.counters["whole_share"] = whole_time / (whole_time + mesh_time);
    state.counters["column_us_per_chunk"] = column_time / 1024.0 / double(state.iterations()) * 1e6;
    state.counters["whole_us_per_chunk"] = whole_time / 1024.0 / double(state.iterations()) * 1e6;
    state.counters["mesh_us_per_chunk"] = mesh_time / 1024.0 / double(state.iterations()) * 1e6;
    vxl_snapshot_free(&whole);
    tesselator_free(&t);
    label(state, kind);
}
BENCHMARK(BM_SnapshotShare)->ArgName("map")->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// chunk_rebuild_all through the job queue, the workers and the result queue until the last
// result is taken; the same rebuilds with one worker and with two.
double timed_rebuild() {
    auto start = Clock::now();
    chunk_rebuild_all();
    int taken = 0;
    // Checked right after each take: the last result ends the rebuild, not the sleep after it.
    for (;;) {
        taken += chunk_discard_results();
        if (taken >= 1088 && chunk_idle())
            break;
        std::this_thread::sleep_for(std::chrono::microseconds(20));
    }
    return seconds_since(start);
}

void BM_RebuildWorkers(benchmark::State& state) {
    config_defaults();
    settings.greedy_meshing = 0;
    settings.ambient_occlusion = 0;
    MapData& d = map_data(test_maps::ISLAND);
    static bool started = false;
    if (!started) {
        started = true;
        chunk_init(&d.map, 2);
    }
    // One rebuild with one worker, then one with two, ten times: a shared machine's load drifts
    // over the seconds, and both counts meet the same stretch of it. Means over the rebuilds,
    // and the best of each count: the rebuild that other processes disturbed least.
    constexpr int kPairs = 10;
    // Short and exact sleeps while the results are taken (no timer slack): the end of a
    // rebuild is seen within 20 µs.
    prctl(PR_SET_TIMERSLACK, 1000UL);
    double one = 0, two = 0, best_one = 1e9, best_two = 1e9;
    for (auto _ : state) {
        for (int i = 0; i < kPairs; i++) {
            // Each timed rebuild right after an untimed one with the same workers, as a burst
            // after a burst: the worker that the limit let go is running again, not waking.
            chunk_limit_workers(1);
            timed_rebuild();
            const double t1 = timed_rebuild();
            chunk_limit_workers(2);
            timed_rebuild();
            const double t2 = timed_rebuild();
            one += t1;
            two += t2;
            best_one = std::min(best_one, t1);
            best_two = std::min(best_two, t2);
        }
    }
    state.counters["one_worker_ms"] = one / kPairs * 1e3;
    state.counters["two_workers_ms"] = two / kPairs * 1e3;
    state.counters["two_over_one"] = two / one;
    state.counters["best_two_over_one"] = best_two / best_one;
    state.counters["processors"] = double(std::thread::hardware_concurrency());
    label(state, test_maps::ISLAND);
}
BENCHMARK(BM_RebuildWorkers)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
