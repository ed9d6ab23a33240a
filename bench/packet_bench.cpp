// packet_bench.cpp — decoding a 32-player world update, per entry: the cursor reader against a
// decoder by fixed offsets (the shape the reader had before its cursor) and a plain copy.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "net/packet.h"
#include "net/packet_read.h"

namespace {

// Times two decoders on the same made-up payloads, with entries of 24 bytes and of 25 bytes, where
// the extra byte is a leading player id. Each case builds its payload before the loop, writes into
// a static output that its iterations reuse, and reports through per_entry. The memcpy case uses
// the 24-byte form only.
constexpr int kPlayers = 32;

std::vector<uint8_t> world_update(size_t stride) {
    std::vector<uint8_t> payload(stride * kPlayers);
    for (int i = 0; i < kPlayers; i++) {
        uint8_t* p = payload.data() + stride * size_t(i);
        // The id shifts the six floats one byte on. Ids step by three, so entry 2 carries id 6 and
        // differs from its index.
        if (stride == 25)
            *p++ = uint8_t(i * 3);
        for (int f = 0; f < 6; f++)
            packet_put_f32(p + 4 * f, float(i * 7 + f) * 1.5f);
    }
    return payload;
}

void per_entry(benchmark::State& state) {
    // The rate is entries per second over all iterations, and kInvert turns it into time per
    // entry: an iteration of 320 ns shows as 10 ns.
    state.counters["per_entry"] = benchmark::Counter(
        kPlayers, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_WorldUpdateDecode24(benchmark::State& state) {
    std::vector<uint8_t> payload = world_update(24);
    static PacketWorldUpdate update;
    for (auto _ : state) {
        bool ok = packet_read_world_update(payload.data(), payload.size(), &update);
        benchmark::DoNotOptimize(ok);
        benchmark::ClobberMemory();
    }
    per_entry(state);
}
BENCHMARK(BM_WorldUpdateDecode24);

void BM_WorldUpdateDecode25(benchmark::State& state) {
    std::vector<uint8_t> payload = world_update(25);
    static PacketWorldUpdate update;
    for (auto _ : state) {
        bool ok = packet_read_world_update(payload.data(), payload.size(), &update);
        benchmark::DoNotOptimize(ok);
        benchmark::ClobberMemory();
    }
    per_entry(state);
}
BENCHMARK(BM_WorldUpdateDecode25);

// The reference decoder: the same checks and fields, addressed by fixed offsets.
bool decode_by_offsets(const uint8_t* payload, size_t length, PacketWorldUpdate* out) {
    const PacketLayout* layout = packet_layout(PACKET_TO_CLIENT, PACKET_WORLD_UPDATE);
    // Runs before any payload byte is decoded; on failure out is left untouched.
    if (!layout || !packet_length_ok(layout, payload, length))
        return false;
    // The length alone picks the form: 32 entries give 768 bytes, which 24 divides, or 800, which
    // leaves 8 and so means ids.
    out->has_ids = length % 24 != 0;
    size_t stride = out->has_ids ? 25 : 24;
    // Capped so that a longer payload cannot write past the player limit; entries beyond it are
    // ignored.
    size_t count = std::min(length / stride, size_t(PACKET_MAX_PLAYERS));
    out->count = uint32_t(count);
    for (size_t i = 0; i < count; i++) {
        const uint8_t* p = payload + i * stride;
        PacketWorldUpdateEntry* e = &out->entries[i];
        // Stepping past the id lets the float offsets below serve both forms; without ids the
        // entry's index is the player id.
        e->player_id = out->has_ids ? *p++ : uint8_t(i);
        for (int k = 0; k < 3; k++) {
            e->pos[k] = packet_get_f32(p + 4 * k);
            e->orientation[k] = packet_get_f32(p + 12 + 4 * k);
        }
    }
    return true;
}

void BM_WorldUpdateDecodeByOffsets24(benchmark::State& state) {
    std::vector<uint8_t> payload = world_update(24);
    static PacketWorldUpdate update;
    for (auto _ : state) {
        bool ok = decode_by_offsets(payload.data(), payload.size(), &update);
        benchmark::DoNotOptimize(ok);
        benchmark::ClobberMemory();
    }
    per_entry(state);
}
BENCHMARK(BM_WorldUpdateDecodeByOffsets24);

void BM_WorldUpdateDecodeByOffsets25(benchmark::State& state) {
    std::vector<uint8_t> payload = world_update(25);
    static PacketWorldUpdate update;
    for (auto _ : state) {
        bool ok = decode_by_offsets(payload.data(), payload.size(), &update);
        benchmark::DoNotOptimize(ok);
        benchmark::ClobberMemory();
    }
    per_entry(state);
}
BENCHMARK(BM_WorldUpdateDecodeByOffsets25);

// The floor: copying the same bytes into a float array, no field decoding at all.
void BM_WorldUpdateCopy(benchmark::State& state) {
    std::vector<uint8_t> payload = world_update(24);
    // Holds 32 * 6 floats, 768 bytes, exactly the 24-byte payload that memcpy writes here.
    static float floats[kPlayers * 6];
    for (auto _ : state) {
        std::memcpy(floats, payload.data(), payload.size());
        benchmark::ClobberMemory();
    }
    per_entry(state);
}
BENCHMARK(BM_WorldUpdateCopy);

}  // namespace
