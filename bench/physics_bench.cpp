// physics_bench.cpp — one physics tick of 32 walking players on a town map, against its share of a 1/60 s tick.
//
// The goal is at most 2 % of one 1/60 s tick on one core. The machines are shared and noisy,
// so the tick is compared with a sleep-free busy loop of 1/60 s run in the same process, both
// in thread CPU time: the reference shows how much of a tick the core really gives us, the
// subject's best round what the tick costs.
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "core/file.h"
#include "game/physics.h"
#include "game/player.h"
#include "world/map.h"

namespace {

constexpr int kWalkers = 32;
constexpr float kTick = 1.0f / 60.0f;
constexpr int kRounds = 31;

double thread_cpu_seconds() {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

void set_solid(unsigned x, unsigned y, unsigned z) {
    size_t bit = z + size_t(64) * (x + size_t(512) * y);
    map.geometry[bit / 32] |= uint32_t(1) << (bit % 32);
}

// Without the generated town: rolling ground with a street grid of walled houses, made in
// the bit set directly (colours do not matter to the physics).
void build_fallback_town() {
    vxl_create(&map, 512, 512, 64, nullptr, 0);
    for (unsigned y = 0; y < 512; y++) {
        for (unsigned x = 0; x < 512; x++) {
            unsigned ground = 52 + unsigned(2.5f + 2.5f * std::sin(float(x) * 0.05f) * std::cos(float(y) * 0.04f));
            for (unsigned z = ground; z < 64; z++)
                set_solid(x, y, z);
            // Houses of 12 x 12 on a 20-block grid, walls 6 high with a door gap.
            unsigned hx = x % 20, hy = y % 20;
            bool wall = hx < 12 && hy < 12 && (hx == 0 || hx == 11 || hy == 0 || hy == 11);
            bool door = hy == 0 && (hx == 5 || hx == 6);
            if (wall && !door)
                for (unsigned z = ground - 6; z < ground; z++)
                    set_solid(x, y, z);
        }
    }
}

const char* load_map() {
    size_t size = 0;
    char* data = file_try_load("maps/town.vxl", &size);
    vxl_free(&map);
    if (data && vxl_create(&map, 512, 512, 64, data, size)) {
        std::free(data);
        return "maps/town.vxl";
    }
    std::free(data);
    vxl_free(&map);
    build_fallback_town();
    return "generated";
}

unsigned surface_depth(int x, int y) {
    for (int z = 0; z < 64; z++)
        if (vxl_is_solid(&map, x, y, z))
            return unsigned(z);
    return 63;
}

void aim(Player& p, float angle) {
    p.orientation[0] = p.orientation_smooth[0] = std::sin(angle);
    p.orientation[1] = p.orientation_smooth[1] = 0.0f;
    p.orientation[2] = p.orientation_smooth[2] = std::cos(angle);
}

// The walkers keep walking: a new direction every 1.5 s, a jump every 0.75 s, a mix of
// plain, sprinting and diagonal walking.
struct Walk {
    float now = 100.0f;
    int tick = 0;

    void start() {
        players_reset();
        for (int i = 0; i < kWalkers; i++) {
            Player& p = players[i];
            int x = 160 + (i % 6) * 37, y = 160 + (i / 6) * 37;
            p.connected = 1;
            p.alive = 1;
            p.team = uint8_t(i & 1);
            p.pos[0] = p.eye[0] = float(x) + 0.5f;
            p.pos[2] = p.eye[2] = float(y) + 0.5f;
            p.pos[1] = p.eye[1] = 63.0f - (float(surface_depth(x, y)) - 2.3f);
            aim(p, float(i) * 0.19634954f);
            p.input_keys = i % 4 == 1 ? INPUT_FORWARD | INPUT_SPRINT
                           : i % 4 == 2 ? INPUT_FORWARD | INPUT_LEFT
                                        : INPUT_FORWARD;
            p.last_climb_time = p.footstep_time = p.walk_cycle_time = -100.0f;
        }
        for (int i = 0; i < 120; i++)
            step();
    }

    void step() {
        tick++;
        if (tick % 90 == 0)
            for (int i = 0; i < kWalkers; i++)
                aim(players[i], float(i) * 0.19634954f + float(tick / 90) * 0.7f);
        if (tick % 45 == 0)
            for (int i = 0; i < kWalkers; i++)
                if (!players[i].airborne)
                    players[i].jump = 1;
        now += kTick;
        physics_tick_players_at(now);
    }
};

// How many walkers are moving at least a block per second: the bench measures walking, not
// players stuck in walls or falling.
int moving_walkers() {
    int n = 0;
    for (int i = 0; i < kWalkers; i++)
        if (std::hypot(players[i].velocity[0], players[i].velocity[2]) > 1.0f / 32.0f)
            n++;
    return n;
}

void BM_physics_tick_players(benchmark::State& state) {
    const char* source = load_map();
    Walk walk;
    walk.start();
    for (auto _ : state)
        walk.step();
    state.SetLabel(source);
    state.counters["players"] = kWalkers;
    state.counters["moving"] = moving_walkers();
}
BENCHMARK(BM_physics_tick_players)->Unit(benchmark::kMicrosecond);

// The goal as a ratio: the best tick against the CPU time a 1/60 s busy loop received.
void BM_physics_tick_vs_busy_tick(benchmark::State& state) {
    const char* source = load_map();
    Walk walk;
    walk.start();
    constexpr int kTicksPerRound = 60;
    double best_tick = 1e9, best_reference = 0;
    for (auto _ : state) {
        for (int r = 0; r < kRounds; r++) {
            double cpu0 = thread_cpu_seconds();
            auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(16667);
            while (std::chrono::steady_clock::now() < until) {
            }
            best_reference = std::max(best_reference, thread_cpu_seconds() - cpu0);

            cpu0 = thread_cpu_seconds();
            for (int i = 0; i < kTicksPerRound; i++)
                walk.step();
            best_tick = std::min(best_tick, (thread_cpu_seconds() - cpu0) / kTicksPerRound);
        }
        state.SetIterationTime(best_tick);
    }
    state.SetLabel(source);
    state.counters["tick_us"] = best_tick * 1e6;
    state.counters["moving"] = moving_walkers();
    state.counters["busy_tick_ms"] = best_reference * 1e3;
    // Goal: at most 0.02 (333 us of a 1/60 s tick).
    state.counters["share_of_tick"] = best_tick / best_reference;
}
BENCHMARK(BM_physics_tick_vs_busy_tick)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
