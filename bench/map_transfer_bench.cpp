// map_transfer_bench.cpp — the cost of putting a received map in place: inflate plus the VXL
// reader, against a plain inflate of the same stream (the reference of the same run).
#include <benchmark/benchmark.h>

#include <libdeflate.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "core/file.h"
#include "world/vxl.h"

namespace {

// Deflates the island map once per process and times two ways of unpacking it. One case inflates
// only, the other runs the same inflate and then builds and frees a VxlMap from the bytes, so the
// gap between their times is what the map work adds. Both take their input from island(), where an
// empty compressed buffer means the map file could not be loaded and the case is skipped.
struct Stream {
    std::vector<uint8_t> compressed;
    size_t inflated = 0;
};

const Stream& island() {
    // Built on the first call, which both cases make before their timed loop, so loading and
    // deflating are not measured.
    static Stream s = [] {
        Stream out;
        size_t size = 0;
        char* data = file_try_load("maps/island.vxl", &size);
        if (!data)
            return out;
        // compressBound gives the worst-case size; compress2 then overwrites bound with the real
        // length, and the second resize trims to it.
        uLongf bound = compressBound(uLong(size));
        out.compressed.resize(bound);
        compress2(out.compressed.data(), &bound, reinterpret_cast<const Bytef*>(data), uLong(size), 9);
        out.compressed.resize(bound);
        out.inflated = size;
        std::free(data);
        return out;
    }();
    return s;
}

void BM_inflate(benchmark::State& state) {
    const Stream& s = island();
    if (s.compressed.empty()) {
        state.SkipWithError("maps/island.vxl not found (run from build/run)");
        return;
    }
    std::vector<uint8_t> out(s.inflated);
    libdeflate_decompressor* d = libdeflate_alloc_decompressor();
    for (auto _ : state) {
        size_t actual = 0;
        libdeflate_zlib_decompress(d, s.compressed.data(), s.compressed.size(), out.data(), out.size(), &actual);
        benchmark::DoNotOptimize(actual);
    }
    libdeflate_free_decompressor(d);
    // Counts inflated bytes, not compressed ones, as the other case does, so the two rates compare
    // directly.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s.inflated));
}

void BM_inflate_and_create(benchmark::State& state) {
    const Stream& s = island();
    if (s.compressed.empty()) {
        state.SkipWithError("maps/island.vxl not found (run from build/run)");
        return;
    }
    std::vector<uint8_t> out(s.inflated);
    libdeflate_decompressor* d = libdeflate_alloc_decompressor();
    for (auto _ : state) {
        size_t actual = 0;
        libdeflate_zlib_decompress(d, s.compressed.data(), s.compressed.size(), out.data(), out.size(), &actual);
        VxlMap m{};
        vxl_create(&m, 512, 512, 64, out.data(), actual);
        benchmark::DoNotOptimize(m.geometry);
        // Freed inside the loop, so the timing includes the release as well as the build.
        vxl_free(&m);
    }
    libdeflate_free_decompressor(d);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s.inflated));
}

}  // namespace

BENCHMARK(BM_inflate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_inflate_and_create)->Unit(benchmark::kMillisecond);
