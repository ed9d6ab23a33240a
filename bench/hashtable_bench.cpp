// hashtable_bench.cpp — integer-keyed tables at block-damage and support-check sizes, against std::unordered_map.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "core/hashtable.h"

namespace {

// Packed cells of a solid box around a point, in flood-fill order: the keys the support
// check's visited set and the damage table see (x 9 bits, y 9 bits, z 6 bits).
std::vector<uint32_t> cell_keys(int n) {
    std::vector<uint32_t> keys;
    keys.reserve(size_t(n));
    for (uint32_t z = 0; int(keys.size()) < n; z = (z + 1) % 64)
        for (uint32_t y = 200; y < 240 && int(keys.size()) < n; y++)
            for (uint32_t x = 300; x < 340 && int(keys.size()) < n; x++)
                keys.push_back(x << 15 | y << 6 | z);
    return keys;
}

// Two passes of 25 000 keys leave z wrapped; make the keys distinct anyway.
std::vector<uint32_t> distinct_keys(int n) {
    std::vector<uint32_t> keys = cell_keys(n);
    for (size_t i = 0; i < keys.size(); i++)
        keys[i] ^= uint32_t(i / 102400) << 24;
    return keys;
}

// The standard map with the table's own mixer, to tell the hash's share from the structure's.
struct MixedHash {
    size_t operator()(uint32_t k) const { return hash_int(k); }
};

void per_key(benchmark::State& state) {
    state.counters["per_key"] = benchmark::Counter(double(state.range(0)),
                                                   benchmark::Counter::kIsIterationInvariantRate |
                                                       benchmark::Counter::kInvert);
}

// Build and tear down a table per iteration, as one support check does.
void BM_HashTablePut(benchmark::State& state) {
    std::vector<uint32_t> keys = distinct_keys(int(state.range(0)));
    for (auto _ : state) {
        HashTable table;
        hashtable_create(&table, 4, 4, 16);
        hashtable_use_int_keys(&table);
        for (uint32_t k : keys)
            hashtable_put(&table, &k, &k);
        benchmark::DoNotOptimize(table.count);
        hashtable_free(&table);
    }
    per_key(state);
}

void BM_UnorderedMapPut(benchmark::State& state) {
    std::vector<uint32_t> keys = distinct_keys(int(state.range(0)));
    for (auto _ : state) {
        std::unordered_map<uint32_t, uint32_t> map(16);
        for (uint32_t k : keys)
            map[k] = k;
        benchmark::DoNotOptimize(map.size());
    }
    per_key(state);
}

// Lookups in a filled table, half of them misses (the damage table is asked about
// every block a tool touches).
void BM_HashTableGet(benchmark::State& state) {
    int n = int(state.range(0));
    std::vector<uint32_t> keys = distinct_keys(2 * n);
    HashTable table;
    hashtable_create(&table, 4, 4, 16);
    hashtable_use_int_keys(&table);
    for (int i = 0; i < n; i++)
        hashtable_put(&table, &keys[size_t(2 * i)], &keys[size_t(i)]);
    for (auto _ : state) {
        uint32_t found = 0;
        for (int i = 0; i < n; i++)
            found += hashtable_get(&table, &keys[size_t(i)]) != nullptr;
        benchmark::DoNotOptimize(found);
    }
    hashtable_free(&table);
    per_key(state);
}

void BM_UnorderedMapGet(benchmark::State& state) {
    int n = int(state.range(0));
    std::vector<uint32_t> keys = distinct_keys(2 * n);
    std::unordered_map<uint32_t, uint32_t> map(16);
    for (int i = 0; i < n; i++)
        map[keys[size_t(2 * i)]] = keys[size_t(i)];
    for (auto _ : state) {
        uint32_t found = 0;
        for (int i = 0; i < n; i++)
            found += map.find(keys[size_t(i)]) != map.end();
        benchmark::DoNotOptimize(found);
    }
    per_key(state);
}

void BM_UnorderedMapMixedGet(benchmark::State& state) {
    int n = int(state.range(0));
    std::vector<uint32_t> keys = distinct_keys(2 * n);
    std::unordered_map<uint32_t, uint32_t, MixedHash> map(16);
    for (int i = 0; i < n; i++)
        map[keys[size_t(2 * i)]] = keys[size_t(i)];
    for (auto _ : state) {
        uint32_t found = 0;
        for (int i = 0; i < n; i++)
            found += map.find(keys[size_t(i)]) != map.end();
        benchmark::DoNotOptimize(found);
    }
    per_key(state);
}

#define SIZES RangeMultiplier(8)->Range(64, 32768)->Arg(50000)
BENCHMARK(BM_HashTablePut)->SIZES;
BENCHMARK(BM_UnorderedMapPut)->SIZES;
BENCHMARK(BM_HashTableGet)->SIZES;
BENCHMARK(BM_UnorderedMapGet)->SIZES;
BENCHMARK(BM_UnorderedMapMixedGet)->SIZES;

}  // namespace
