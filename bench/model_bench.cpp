// model_bench.cpp — KV6 parsing and the cube mesh build of the shipped models, plain and merged.
//
// The counters give the quads each build makes, so the merge's saving reads as a ratio.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "core/log.h"
#include "render/model.h"

namespace {

struct Files {
    std::vector<std::vector<uint8_t>> bytes;
    Files() {
        for (const ModelTableEntry& e : model_table) {
            std::vector<uint8_t> d;
            if (FILE* f = std::fopen(e.path, "rb")) {
                int c;
                while ((c = std::fgetc(f)) != EOF)
                    d.push_back(uint8_t(c));
                std::fclose(f);
            }
            bytes.push_back(std::move(d));
        }
    }
};

const Files& files() {
    static Files f;
    return f;
}

void BM_Kv6ParseAll(benchmark::State& state) {
    KV6Model m[MODEL_COUNT] = {};
    size_t total = 0;
    for (auto _ : state)
        for (int i = 0; i < MODEL_COUNT; i++) {
            const std::vector<uint8_t>& d = files().bytes[size_t(i)];
            benchmark::DoNotOptimize(kv6_parse(&m[i], d.data(), d.size(), model_table[i].scale));
            total += d.size();
        }
    state.SetBytesProcessed(int64_t(total));
    for (KV6Model& k : m)
        kv6_free(&k);
}
BENCHMARK(BM_Kv6ParseAll);

// Arg 0: one quad per visible face; arg 1: equal faces merged.
void BM_Kv6CubesAll(benchmark::State& state) {
    KV6Model m[MODEL_COUNT] = {};
    for (int i = 0; i < MODEL_COUNT; i++) {
        const std::vector<uint8_t>& d = files().bytes[size_t(i)];
        kv6_parse(&m[i], d.data(), d.size(), model_table[i].scale);
    }
    bool greedy = state.range(0) != 0;
    uint64_t quads = 0;
    for (auto _ : state) {
        quads = 0;
        for (KV6Model& k : m) {
            Tesselator t[2];
            kv6_build_cubes(&k, greedy, t);
            quads += t[0].quad_count + t[1].quad_count;
            tesselator_free(&t[0]);
            tesselator_free(&t[1]);
        }
    }
    state.counters["quads"] = double(quads);
    for (KV6Model& k : m)
        kv6_free(&k);
}
BENCHMARK(BM_Kv6CubesAll)->Arg(0)->Arg(1);

}  // namespace
