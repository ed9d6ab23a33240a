// server_map_bench.cpp — what a join after map edits costs the server's loop: the new
// snapshot of the island (VXL writer, CRC-32, zlib stream) against the zlib stream of the
// same bytes at the level a map is loaded with (the reference of the same run), and one
// edit with its support check.
#include <benchmark/benchmark.h>

#include <libdeflate.h>

#include <vector>

#include "core/file.h"
#include "server_map.h"
#include "world/edit.h"
#include "world/floating.h"

namespace {

ServerMap* island() {
    static ServerMap map;
    static bool loaded = server_map_load(&map, "maps/island.vxl");
    return loaded ? &map : nullptr;
}

void BM_SnapshotAfterAnEdit(benchmark::State& state) {
    ServerMap* map = island();
    if (!map) {
        state.SkipWithError("maps/island.vxl missing: run from build/run");
        return;
    }
    for (auto _ : state) {
        map->edited = true;
        server_map_refresh(map);
        benchmark::DoNotOptimize(map->compressed->data());
    }
    state.counters["zlib_kb"] = double(map->compressed->size()) / 1024.0;
}
BENCHMARK(BM_SnapshotAfterAnEdit)->Unit(benchmark::kMillisecond);

void BM_ReferenceLoadCompression(benchmark::State& state) {
    ServerMap* map = island();
    if (!map) {
        state.SkipWithError("maps/island.vxl missing: run from build/run");
        return;
    }
    std::vector<uint8_t> vxl;
    vxl_write_memory(&map->world, &vxl);
    libdeflate_compressor* c = libdeflate_alloc_compressor(9);
    std::vector<uint8_t> out(libdeflate_zlib_compress_bound(c, vxl.size()));
    for (auto _ : state)
        benchmark::DoNotOptimize(libdeflate_zlib_compress(c, vxl.data(), vxl.size(), out.data(), out.size()));
    libdeflate_free_compressor(c);
}
BENCHMARK(BM_ReferenceLoadCompression)->Unit(benchmark::kMillisecond);

// A dig into the terrain and the build that fills it again: the support check runs on the
// dug cell's neighbours, all of which stand on the ground. The column is the first one east
// of the middle that rises 20 cells over the ground, so that the searches have a way down.
void BM_DigAndRefill(benchmark::State& state) {
    ServerMap* map = island();
    if (!map) {
        state.SkipWithError("maps/island.vxl missing: run from build/run");
        return;
    }
    int x = 256;
    while (x < SERVER_MAP_SIZE - 1 && server_map_top(map, x, 256) > FLOATING_GROUND_DEPTH - 20)
        x++;
    int z = server_map_top(map, x, 256);
    FloatingSearch search{};
    floating_create(&search);
    int checks = 0;
    for (auto _ : state) {
        EditResult r;
        edit_action(&map->world, EDIT_DESTROY, VxlCell{x, 256, z}, 0, &r);
        checks = r.check_count;
        benchmark::DoNotOptimize(floating_drop(&search, &map->world, r.checks, r.check_count));
        edit_action(&map->world, EDIT_BUILD, VxlCell{x, 256, z}, 0x808080, &r);
    }
    floating_free(&search);
    state.counters["depth"] = z;
    state.counters["checks"] = checks;
}
BENCHMARK(BM_DigAndRefill);

}  // namespace
