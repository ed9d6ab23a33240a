// sound_bench.cpp — what sound costs the client: decoding the 40-sound table at start-up
// against plainly reading the same files, and the per-frame update with many playing sources
// against the update with none.
//
// OpenAL Soft's null driver stands in for a sound card, so the numbers are the client's and
// OpenAL's bookkeeping without any device behind them.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "audio/sound.h"
#include "core/file.h"
#include "game/camera.h"
#include "game/player.h"
#include "game/player_sound.h"

namespace {

// Reading the table's files into memory: the floor any decoder stands on.
void BM_ReadTableFiles(benchmark::State& state) {
    for (auto _ : state) {
        size_t bytes = 0;
        for (int i = 0; i < SOUND_COUNT; i++) {
            size_t size = 0;
            void* data = file_try_load(sound_file(SoundId(i)), &size);
            bytes += size;
            std::free(data);
        }
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(BM_ReadTableFiles)->Unit(benchmark::kMillisecond);

// The same files decoded and folded to mono, as start-up does before the upload.
void BM_DecodeTable(benchmark::State& state) {
    for (auto _ : state) {
        size_t samples = 0;
        for (int i = 0; i < SOUND_COUNT; i++) {
            SoundSamples out;
            sound_decode_file(sound_file(SoundId(i)), &out);
            samples += out.samples.size();
        }
        benchmark::DoNotOptimize(samples);
    }
}
BENCHMARK(BM_DecodeTable)->Unit(benchmark::kMillisecond);

// One frame's sound_update with N sources each following its own walking player. "intro"
// plays 3.4 s, longer than a benchmark run, so the sources stay for the whole measurement.
void BM_SoundUpdate(benchmark::State& state) {
    static bool started = false;
    if (!started) {
        setenv("ALSOFT_DRIVERS", "null", 1);
        sound_init();
        started = true;
    }
    if (!sound_enabled) {
        state.SkipWithError("no sound device, not even the null driver");
        return;
    }
    players_reset();
    int sources = int(state.range(0));
    for (int i = 0; i < sources; i++) {
        Player& p = players[i];
        p.connected = 1;
        p.alive = 1;
        p.pos[0] = float(100 + i % 16);
        p.pos[1] = 40;
        p.pos[2] = float(100 + i / 16);
        p.velocity[0] = 0.2f;
        player_sound_play(SOUND_INTRO, i);
    }
    player_sound_update();
    float t = 0;
    for (auto _ : state) {
        camera.position[0] = 100 + t;
        for (int i = 0; i < sources; i++)
            players[i].pos[0] += 0.01f;
        player_sound_update();
        t += 0.01f;
    }
    state.counters["playing"] = sound_source_count();
    // Let the next run start from an empty list.
    for (int i = 0; i < sources; i++)
        players[i].connected = 0;
    player_sound_update();
}
BENCHMARK(BM_SoundUpdate)->Arg(0)->Arg(32)->Arg(255)->Unit(benchmark::kMicrosecond)->MinTime(0.3);

}  // namespace
