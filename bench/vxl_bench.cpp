// vxl_bench.cpp — speed and memory of the map store on a generated terrain map and a worst case.
//
// The machines are shared and noisy, so the goals are checked as ratios against a reference
// timed in the same run: the paired benchmarks alternate reference and subject for 31 rounds
// and compare the minimum of each.
#include <benchmark/benchmark.h>
#include <libdeflate.h>
#include <linux/perf_event.h>
#include <malloc.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "world/vxl.h"
#include "../tests/world/vxl_whole_snapshot.h"

namespace {

constexpr unsigned W = 512, D = 64;
constexpr int kRounds = 31;

// ---- generated maps ---------------------------------------------------------------------

uint32_t hash3(int x, int y, int z, uint32_t seed) {
    uint32_t h = seed ^ uint32_t(x) * 0x27D4EB2Du ^ uint32_t(y) * 0x165667B1u ^ uint32_t(z) * 0x9E3779B9u;
    h ^= h >> 15;
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    h *= 0xC2B2AE35u;
    h ^= h >> 16;
    return h;
}

float lattice(int x, int y, int z, uint32_t seed) {
    return float(hash3(x, y, z, seed) & 0xFFFF) / 65535.0f;
}

float smooth(float t) {
    return t * t * (3 - 2 * t);
}

// Value noise in [0, 1] with lattice spacing `cell`, wrapping every 512 columns so the map
// has no seam of its own.
float noise3(float x, float y, float z, int cell, uint32_t seed) {
    float fx = x / float(cell), fy = y / float(cell), fz = z / float(cell);
    int ix = int(std::floor(fx)), iy = int(std::floor(fy)), iz = int(std::floor(fz));
    float tx = smooth(fx - float(ix)), ty = smooth(fy - float(iy)), tz = smooth(fz - float(iz));
    int period = int(W) / cell;
    auto at = [&](int dx, int dy, int dz) {
        return lattice((ix + dx) % period, (iy + dy) % period, iz + dz, seed);
    };
    auto lerp = [](float a, float b, float t) { return a + (b - a) * t; };
    float c00 = lerp(at(0, 0, 0), at(1, 0, 0), tx), c10 = lerp(at(0, 1, 0), at(1, 1, 0), tx);
    float c01 = lerp(at(0, 0, 1), at(1, 0, 1), tx), c11 = lerp(at(0, 1, 1), at(1, 1, 1), tx);
    return lerp(lerp(c00, c10, ty), lerp(c01, c11, ty), tz);
}

uint64_t column_bits(const VxlMap& map, unsigned x, unsigned y) {
    size_t c = x + size_t(W) * y;
    return map.geometry[2 * c] | uint64_t(map.geometry[2 * c + 1]) << 32;
}

void set_column_bits(VxlMap& map, unsigned x, unsigned y, uint64_t bits) {
    size_t c = x + size_t(W) * y;
    map.geometry[2 * c] = uint32_t(bits);
    map.geometry[2 * c + 1] = uint32_t(bits >> 32);
}

uint32_t jitter(uint32_t rgb, uint32_t h) {
    int r = int(rgb >> 16 & 255) + int(h & 31) - 16;
    int g = int(rgb >> 8 & 255) + int(h >> 5 & 31) - 16;
    int b = int(rgb & 255) + int(h >> 10 & 31) - 16;
    auto clamp = [](int v) { return uint32_t(std::clamp(v, 0, 255)); };
    return clamp(r) << 16 | clamp(g) << 8 | clamp(b);
}

// Gives every surface cell a colour from `paint`, appending in key order (the store's
// lists are plain sorted arrays, so this is what the reader itself would build).
template <class Paint>
void colour_surfaces(VxlMap& map, Paint paint) {
    for (unsigned y = 0; y < W; y++) {
        for (unsigned x = 0; x < W; x++) {
            uint64_t col = column_bits(map, x, y);
            uint64_t open = ~(col << 1) | ~(col >> 1 | uint64_t(1) << 63) |
                            ~column_bits(map, (x + 1) % W, y) | ~column_bits(map, (x + W - 1) % W, y) |
                            ~column_bits(map, x, (y + 1) % W) | ~column_bits(map, x, (y + W - 1) % W);
            VxlTile& tile = map.tiles[(y / 16) * (W / 16) + x / 16];
            for (uint64_t m = col & open; m; m &= m - 1) {
                unsigned z = unsigned(std::countr_zero(m));
                if (tile.count == tile.capacity) {
                    tile.capacity *= 2;
                    tile.blocks = static_cast<VxlBlock*>(std::realloc(tile.blocks, tile.capacity * sizeof(VxlBlock)));
                    if (!tile.blocks)
                        std::abort();
                }
                tile.blocks[tile.count++] = VxlBlock{y << 20 | x << 8 | z, paint(x, y, z, col)};
            }
        }
    }
}

void clear_colours(VxlMap& map) {
    for (unsigned i = 0; i < (W / 16) * (W / 16); i++)
        map.tiles[i].count = 0;
}

// Hills, caves, overhanging ledges, water on the bottom layer where the ground dips to it,
// and per-block colour noise.
void build_terrain(VxlMap& map) {
    vxl_create(&map, W, W, D, nullptr, 0);
    clear_colours(map);
    for (unsigned y = 0; y < W; y++) {
        for (unsigned x = 0; x < W; x++) {
            float fx = float(x), fy = float(y);
            float hills = 0.55f * noise3(fx, fy, 0, 128, 1) + 0.3f * noise3(fx, fy, 0, 32, 2) +
                          0.15f * noise3(fx, fy, 0, 8, 3);
            int height = int(hills * 70.0f) - 14;  // cells above the bottom layer
            height = std::clamp(height, 0, 52);
            unsigned top = 63 - unsigned(height);
            uint64_t col = ~uint64_t(0) << top;
            // Caves: a 3D noise band well under the surface.
            for (unsigned z = top + 5; z < 61; z++)
                if (noise3(fx, fy, float(z) * 2, 16, 4) > 0.68f)
                    col &= ~(uint64_t(1) << z);
            // Ledges: slabs hanging a few cells above lower ground, next to the hills.
            if (height > 4 && height < 40 && noise3(fx, fy, 0, 16, 5) > 0.62f) {
                unsigned gap = 3 + (hash3(int(x) / 4, int(y) / 4, 0, 6) & 3);
                unsigned thick = 1 + (hash3(int(x) / 4, int(y) / 4, 1, 6) & 1);
                for (unsigned z = top - gap - thick; z < top - gap; z++)
                    col |= uint64_t(1) << z;
            }
            set_column_bits(map, x, y, col | uint64_t(1) << 63);
        }
    }
    colour_surfaces(map, [](unsigned x, unsigned y, unsigned z, uint64_t col) {
        uint32_t h = hash3(int(x), int(y), int(z), 9);
        if (z == 63 && (col & (uint64_t(1) << 62)) == 0)
            return jitter(0x2050A0, h);  // water
        bool open_above = z == 0 || (col >> (z - 1) & 1) == 0;
        if (open_above)
            return jitter(z < 20 ? 0x8A8A80 : 0x3C8C30, h);  // rock on the peaks, grass below
        return jitter(z < 50 ? 0x7A5A3A : 0x605850, h);      // dirt, deep stone
    });
}

// A pillar on every other column in a checkerboard, the others down to the bottom layer:
// every cell of every pillar is a surface cell with a colour.
void build_worst(VxlMap& map) {
    vxl_create(&map, W, W, D, nullptr, 0);
    clear_colours(map);
    for (unsigned y = 0; y < W; y++)
        for (unsigned x = 0; x < W; x++)
            set_column_bits(map, x, y, (x + y) % 2 == 0 ? ~uint64_t(0) : uint64_t(1) << 63);
    colour_surfaces(map, [](unsigned x, unsigned y, unsigned z, uint64_t) {
        return jitter(0x808080, hash3(int(x), int(y), int(z), 11));
    });
}

uint64_t colored_cells(const VxlMap& map) {
    uint64_t n = 0;
    for (unsigned i = 0; i < (map.size_x / 16) * (map.size_y / 16); i++)
        n += map.tiles[i].count;
    return n;
}

struct Sample {
    VxlMap map{};
    std::vector<uint8_t> vxl;
    std::vector<uint8_t> zlib;
    uint64_t colored = 0;
};

Sample* make_sample(void (*build)(VxlMap&)) {
    Sample* s = new Sample;
    VxlMap generated{};
    build(generated);
    vxl_write_memory(&generated, &s->vxl);
    vxl_free(&generated);
    // The map as the client holds it: read back from its VXL bytes.
    if (!vxl_create(&s->map, W, W, D, s->vxl.data(), s->vxl.size()))
        std::abort();
    s->colored = colored_cells(s->map);
    libdeflate_compressor* c = libdeflate_alloc_compressor(6);
    s->zlib.resize(libdeflate_zlib_compress_bound(c, s->vxl.size()));
    s->zlib.resize(libdeflate_zlib_compress(c, s->vxl.data(), s->vxl.size(), s->zlib.data(), s->zlib.size()));
    libdeflate_free_compressor(c);
    std::fprintf(stderr, "map: %zu bytes of VXL (%zu zlib), %llu coloured cells\n", s->vxl.size(),
                 s->zlib.size(), static_cast<unsigned long long>(s->colored));
    return s;
}

Sample& terrain() {
    static Sample* s = make_sample(build_terrain);
    return *s;
}

Sample& worst() {
    static Sample* s = make_sample(build_worst);
    return *s;
}

Sample& sample_of(const benchmark::State& state) {
    return state.range(0) == 0 ? terrain() : worst();
}

const char* sample_name(const benchmark::State& state) {
    return state.range(0) == 0 ? "terrain" : "worst";
}

// ---- timing helpers ---------------------------------------------------------------------

double seconds_of(auto&& fn) {
    auto t0 = std::chrono::steady_clock::now();
    fn();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

struct Pair {
    double reference, subject;  // minimum seconds per call
};

// Alternates reference and subject `kRounds` times, `inner` calls each, keeping the minimum.
Pair interleave(int inner, auto&& reference, auto&& subject) {
    Pair best{1e30, 1e30};
    for (int r = 0; r < kRounds; r++) {
        best.reference = std::min(best.reference, seconds_of([&] { for (int i = 0; i < inner; i++) reference(); }) / inner);
        best.subject = std::min(best.subject, seconds_of([&] { for (int i = 0; i < inner; i++) subject(); }) / inner);
    }
    return best;
}

void inflate_once(const Sample& s, std::vector<uint8_t>& out) {
    size_t actual = 0;
    static libdeflate_decompressor* d = libdeflate_alloc_decompressor();
    if (libdeflate_zlib_decompress(d, s.zlib.data(), s.zlib.size(), out.data(), out.size(), &actual) !=
            LIBDEFLATE_SUCCESS || actual != s.vxl.size())
        std::abort();
    benchmark::DoNotOptimize(out.data());
}

void create_once(const Sample& s) {
    VxlMap map{};
    bool ok = vxl_create(&map, W, W, D, s.vxl.data(), s.vxl.size());
    benchmark::DoNotOptimize(ok);
    vxl_free(&map);
}

// User-space instructions retired, when the machine lets a process count its own.
struct InstructionCounter {
    int fd = -1;
    InstructionCounter() {
        perf_event_attr attr{};
        attr.type = PERF_TYPE_HARDWARE;
        attr.size = sizeof attr;
        attr.config = PERF_COUNT_HW_INSTRUCTIONS;
        attr.disabled = 1;
        attr.exclude_kernel = 1;
        attr.exclude_hv = 1;
        fd = int(syscall(SYS_perf_event_open, &attr, 0, -1, -1, 0));
    }
    ~InstructionCounter() {
        if (fd >= 0)
            close(fd);
    }
    // Instructions per call of fn run n times, or -1 without a counter.
    double per_call(int64_t n, auto&& fn) {
        if (fd < 0)
            return -1;
        ioctl(fd, PERF_EVENT_IOC_RESET, 0);
        ioctl(fd, PERF_EVENT_IOC_ENABLE, 0);
        fn();
        ioctl(fd, PERF_EVENT_IOC_DISABLE, 0);
        long long count = 0;
        if (read(fd, &count, sizeof count) != sizeof count)
            return -1;
        return double(count) / double(n);
    }
};

long minor_faults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// ---- reading ----------------------------------------------------------------------------

double cpu_seconds(bool system) {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const timeval& t = system ? usage.ru_stime : usage.ru_utime;
    return double(t.tv_sec) + double(t.tv_usec) * 1e-6;
}

void BM_vxl_create(benchmark::State& state) {
    Sample& s = sample_of(state);
    double user0 = cpu_seconds(false), sys0 = cpu_seconds(true);
    long faults0 = minor_faults();
    for (auto _ : state)
        create_once(s);
    double n = double(state.iterations());
    // The kernel's share is the page faults of fresh memory for the lists and the bit set.
    state.counters["user_ms"] = (cpu_seconds(false) - user0) * 1e3 / n;
    state.counters["system_ms"] = (cpu_seconds(true) - sys0) * 1e3 / n;
    state.counters["minor_faults"] = double(minor_faults() - faults0) / n;
    state.SetLabel(sample_name(state));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s.vxl.size()));
}
BENCHMARK(BM_vxl_create)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A new map over the old one, as the client loads the next map: decoded into the old map's
// memory (vxl_replace) against freeing it and decoding into fresh memory, in one run.
void BM_vxl_replace_vs_create(benchmark::State& state) {
    Sample& s = sample_of(state);
    VxlMap map{};
    vxl_create(&map, 512, 512, 64, s.vxl.data(), s.vxl.size());
    double fresh = 0, reused = 0;
    long fresh_faults = 0, reused_faults = 0;
    int rounds = 0;
    for (auto _ : state) {
        for (int r = 0; r < 5; r++, rounds++) {
            long f0 = minor_faults();
            auto t0 = std::chrono::steady_clock::now();
            vxl_free(&map);
            vxl_create(&map, 512, 512, 64, s.vxl.data(), s.vxl.size());
            auto t1 = std::chrono::steady_clock::now();
            long f1 = minor_faults();
            vxl_replace(&map, 512, 512, 64, s.vxl.data(), s.vxl.size());
            auto t2 = std::chrono::steady_clock::now();
            fresh += std::chrono::duration<double>(t1 - t0).count();
            reused += std::chrono::duration<double>(t2 - t1).count();
            fresh_faults += f1 - f0;
            reused_faults += minor_faults() - f1;
        }
        state.SetIterationTime(reused / rounds);
    }
    vxl_free(&map);
    state.counters["create_ms"] = fresh * 1e3 / rounds;
    state.counters["replace_ms"] = reused * 1e3 / rounds;
    state.counters["replace_over_create"] = reused / fresh;
    state.counters["create_faults"] = double(fresh_faults) / rounds;
    state.counters["replace_faults"] = double(reused_faults) / rounds;
    state.SetLabel(sample_name(state));
}
BENCHMARK(BM_vxl_replace_vs_create)->Arg(0)->Arg(1)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_inflate_reference(benchmark::State& state) {
    Sample& s = sample_of(state);
    std::vector<uint8_t> out(s.vxl.size());
    for (auto _ : state)
        inflate_once(s, out);
    state.SetLabel(sample_name(state));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s.vxl.size()));
}
BENCHMARK(BM_inflate_reference)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Goals: at most 1.5 x libdeflate's inflate of the same map's zlib stream, and at most
// 10 ns per column plus 3 ns per coloured cell (budget_ratio <= 1).
void BM_vxl_create_vs_inflate(benchmark::State& state) {
    Sample& s = sample_of(state);
    std::vector<uint8_t> out(s.vxl.size());
    Pair p{};
    for (auto _ : state) {
        p = interleave(2, [&] { inflate_once(s, out); }, [&] { create_once(s); });
        state.SetIterationTime(p.subject);
    }
    double columns = double(W) * W, cells = double(s.colored);
    double budget = (10e-9 * columns + 3e-9 * cells);
    state.counters["ratio_to_inflate"] = p.subject / p.reference;
    state.counters["budget_ratio"] = p.subject / budget;
    state.counters["ns_per_column"] = p.subject * 1e9 / columns;
    state.counters["ns_per_colored_cell"] = p.subject * 1e9 / cells;
    state.counters["inflate_ms"] = p.reference * 1e3;
    state.counters["create_ms"] = p.subject * 1e3;
    state.counters["colored_cells"] = cells;
    state.counters["vxl_mb"] = double(s.vxl.size()) / 1e6;
    state.SetLabel(sample_name(state));
}
BENCHMARK(BM_vxl_create_vs_inflate)->Arg(0)->Arg(1)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// ---- writing ----------------------------------------------------------------------------

void BM_vxl_write_memory(benchmark::State& state) {
    Sample& s = sample_of(state);
    std::vector<uint8_t> out;
    for (auto _ : state)
        benchmark::DoNotOptimize(vxl_write_memory(&s.map, &out));
    state.SetLabel(sample_name(state));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s.vxl.size()));
}
BENCHMARK(BM_vxl_write_memory)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Goal: writing into memory takes at most 2 x vxl_create of the same map.
void BM_vxl_write_vs_create(benchmark::State& state) {
    Sample& s = sample_of(state);
    std::vector<uint8_t> out;
    vxl_write_memory(&s.map, &out);
    Pair p{};
    for (auto _ : state) {
        p = interleave(2, [&] { create_once(s); }, [&] { benchmark::DoNotOptimize(vxl_write_memory(&s.map, &out)); });
        state.SetIterationTime(p.subject);
    }
    state.counters["ratio_to_create"] = p.subject / p.reference;
    state.counters["write_ms"] = p.subject * 1e3;
    state.counters["create_ms"] = p.reference * 1e3;
    state.SetLabel(sample_name(state));
}
BENCHMARK(BM_vxl_write_vs_create)->Arg(0)->Arg(1)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The file writer into a RAM-backed file (/dev/shm), for comparison with the memory one.
void BM_vxl_write_file(benchmark::State& state) {
    Sample& s = sample_of(state);
    char path[64];
    std::snprintf(path, sizeof path, "/dev/shm/vxl_bench_%d.vxl", int(getpid()));
    for (auto _ : state)
        benchmark::DoNotOptimize(vxl_write_file(&s.map, path));
    std::remove(path);
    state.SetLabel(sample_name(state));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s.vxl.size()));
}
BENCHMARK(BM_vxl_write_file)->Arg(0)->Unit(benchmark::kMillisecond);

// ---- queries ----------------------------------------------------------------------------

struct Query {
    int x, y, z;
};

// Random cells anywhere (range 0) or random coloured cells (range 1: every lookup is a
// binary search that finds its entry).
std::vector<Query> queries(const Sample& s, bool colored_only) {
    std::mt19937 rng(42);
    std::vector<Query> q(1 << 16);
    for (Query& c : q) {
        if (!colored_only) {
            c = {int(rng() % W), int(rng() % W), int(rng() % D)};
            continue;
        }
        const VxlTile& tile = s.map.tiles[rng() % ((W / 16) * (W / 16))];
        uint32_t key = tile.blocks[rng() % tile.count].key;
        c = {int(key >> 8 & 0xFFF), int(key >> 20), int(key & 0xFF)};
    }
    return q;
}

template <class Fn>
void query_bench(benchmark::State& state, bool colored_only, Fn fn) {
    Sample& s = terrain();
    std::vector<Query> q = queries(s, colored_only);
    uint64_t sink = 0;
    auto run_all = [&] {
        for (const Query& c : q)
            sink += fn(&s.map, c.x, c.y, c.z);
    };
    for (auto _ : state)
        run_all();
    benchmark::DoNotOptimize(sink);
    InstructionCounter counter;
    state.counters["instructions_per_query"] = counter.per_call(int64_t(q.size()), run_all);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(q.size()));
    state.SetLabel(colored_only ? "coloured cells" : "any cell");
}

void BM_vxl_is_solid(benchmark::State& state) {
    query_bench(state, state.range(0) == 1, vxl_is_solid);
}
BENCHMARK(BM_vxl_is_solid)->Arg(0);

void BM_vxl_get_color(benchmark::State& state) {
    query_bench(state, state.range(0) == 1, vxl_get_color);
}
BENCHMARK(BM_vxl_get_color)->Arg(0)->Arg(1);

// ---- snapshots --------------------------------------------------------------------------

// Goal: a snapshot costs at most 1.2 x a 2 MiB memcpy into the same reused buffer, and a
// warmed loop of snapshots takes no page faults. The snapshot walks all tiles in turn,
// as the mesh workers do after a map load.
void BM_vxl_snapshot_vs_memcpy(benchmark::State& state) {
    Sample& s = terrain();
    const size_t bytes = size_t(W) * W * D / 8;
    std::vector<uint8_t> from(bytes, 1), to(bytes, 2);
    VxlSnapshot snap{};
    unsigned next = 0;
    auto snapshot = [&] {
        unsigned tile = next++ % ((W / 16) * (W / 16));
        vxl_snapshot(&s.map, &snap, (tile % (W / 16)) * 16, (tile / (W / 16)) * 16);
        benchmark::DoNotOptimize(snap.blocks);
    };
    auto copy = [&] {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
    };
    for (int i = 0; i < 2048; i++)  // warm: every tile once, the largest list decides the buffer
        snapshot();
    long faults_before = minor_faults();
    for (int i = 0; i < 2048; i++)
        snapshot();
    long faults = minor_faults() - faults_before;
    Pair p{};
    for (auto _ : state) {
        p = interleave(20, copy, snapshot);
        state.SetIterationTime(p.subject);
    }
    state.counters["ratio_to_memcpy"] = p.subject / p.reference;
    state.counters["snapshot_us"] = p.subject * 1e6;
    state.counters["memcpy_us"] = p.reference * 1e6;
    state.counters["minor_faults_steady"] = double(faults);
    vxl_snapshot_free(&snap);
}
BENCHMARK(BM_vxl_snapshot_vs_memcpy)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

// ---- memory -----------------------------------------------------------------------------

// Heap held by a loaded map beyond its 2 MiB bit set, per coloured cell (goal: at most 16),
// measured from the allocator's own totals around vxl_create.
void BM_vxl_memory(benchmark::State& state) {
    Sample& s = sample_of(state);
    double per_cell = 0;
    for (auto _ : state) {
        malloc_trim(0);
        struct mallinfo2 before = mallinfo2();
        VxlMap map{};
        vxl_create(&map, W, W, D, s.vxl.data(), s.vxl.size());
        struct mallinfo2 after = mallinfo2();
        double held = double((after.uordblks + after.hblkhd) - (before.uordblks + before.hblkhd));
        per_cell = (held - double(W) * W * D / 8) / double(s.colored);
        vxl_free(&map);
    }
    state.counters["bytes_per_colored_cell"] = per_cell;
    state.SetLabel(sample_name(state));
}
BENCHMARK(BM_vxl_memory)->Arg(0)->Arg(1)->Iterations(1);

// Last, since it changes the allocator for the rest of the process: the same pairing with
// glibc told to keep freed memory (M_TRIM_THRESHOLD), as a client that frees the old map
// right before reading the new one would. The cold worst case above is mostly the kernel
// faulting in fresh pages for 67 MB of lists (see BM_vxl_create's system_ms); here the
// lists land in memory the previous map gave back.
void BM_vxl_create_vs_inflate_warm_heap(benchmark::State& state) {
    mallopt(M_TRIM_THRESHOLD, 512 << 20);
    BM_vxl_create_vs_inflate(state);
}
BENCHMARK(BM_vxl_create_vs_inflate_warm_heap)->Arg(1)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
