// server_game_bench.cpp — the server's game with 32 players on the town: a 1/60 s of their
// packets (every player turns, half of them fire with hits claimed on an enemy) and the ticks
// of that time (the shared movement of every body, rounds, reloads, world updates), against
// a 1/60 s busy loop of the same process (thread CPU time, as in physics_bench); the same for
// 32 bots in a match; and one hit check alone, taken and refused.
//
// Goal: the game's 1/60 s at most 5 % of a core's 1/60 s; a hit check taken under 10 us, one
// refused after all its tests under 25 us.
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include "game/hitscan.h"
#include "net/packet.h"
#include "server_combat.h"
#include "server_game.h"
#include "server_inventory.h"
#include "server_map.h"
#include "server_sim.h"
#include "world/coords.h"

namespace {

constexpr int kPlayers = 32;
constexpr double kTick = 1.0 / 60.0;
constexpr int kRounds = 21;

double thread_cpu_seconds() {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

ServerMap* town() {
    static ServerMap map;
    static bool loaded = server_map_load(&map, "maps/town.vxl");
    return loaded ? &map : nullptr;
}

size_t packets_out = 0;
void count_send(void*, int, const uint8_t*, size_t) { packets_out++; }
void no_kick(void*, int, uint32_t) {}

ServerVerdict receive(int slot, std::vector<uint8_t> packet, double now) {
    return server_game_receive(slot, packet.data(), packet.size(), now);
}

std::vector<uint8_t> direction(const float wire[3]);

std::vector<uint8_t> orientation(float angle, float pitch) {
    const float wire[3] = {std::cos(angle), std::sin(angle), pitch};
    return direction(wire);
}

std::vector<uint8_t> direction(const float wire[3]) {
    std::vector<uint8_t> b = {PACKET_ORIENTATION_DATA};
    for (int k = 0; k < 3; k++) {
        float v = wire[k];
        uint8_t f[4];
        packet_put_f32(f, v);
        b.insert(b.end(), f, f + 4);
    }
    return b;
}

// The first row from y on where the seven columns from x east are level land with air above:
// a clear line between the pair.
int pair_row(const ServerMap* map, int x, int y) {
    for (; y < 500; y++) {
        int top = server_map_top(map, x, y);
        bool level = top < 62;
        for (int k = 1; k <= 6 && level; k++)
            level = server_map_top(map, x + k, y) == top;
        if (level)
            return y;
    }
    return y;
}

// 32 players in pairs of enemies six blocks apart on the town's ground, walking slowly forward,
// the even ones holding the SMG's trigger.
struct Game {
    double now = 1.0;
    int tick = 0;
    int hits_claimed = 0, hits_taken = 0;
    float posts[kPlayers][3];

    bool start() {
        ServerMap* map = town();
        if (!map)
            return false;
        ServerGameConfig config = {map, PACKET_MODE_CTF, kPlayers, "bench", 4, 0, 10, 0xD8A880, false, false, 0};
        ServerOutbox outbox = {nullptr, count_send, no_kick, nullptr};
        server_game_init(&config, &outbox);
        for (int i = 0; i < kPlayers; i++) {
            server_game_join(i, 0.0);
            receive(i, {PACKET_MAP_CACHED, 1}, 0.0);
            uint8_t team = uint8_t(i & 1);
            receive(i, {PACKET_EXISTING_PLAYER, uint8_t(i), team, 1, 2, 0, 0, 0, 0, 0, 0, 0, 'B', 0}, 0.0);
            int x = 140 + (i / 2 % 8) * 30 + (i & 1) * 6, y = pair_row(map, 140 + (i / 2 % 8) * 30, 100 + (i / 16) * 150);
            float* pos = posts[i];
            pos[0] = float(x) + 0.5f;
            pos[1] = float(y) + 0.5f;
            pos[2] = float(server_map_top(map, x, y)) - 2.25f;
            server_game_move(i, pos);
            receive(i, orientation(team ? 3.14159f : 0.0f, 0.05f), now);
            receive(i, {PACKET_INPUT_DATA, uint8_t(i), uint8_t(i % 4 == 0 ? INPUT_FORWARD | INPUT_SNEAK : 0)}, now);
            if (!(i & 1))
                receive(i, {PACKET_WEAPON_INPUT, uint8_t(i), 1}, now);
        }
        for (int i = 0; i < 60; i++)
            step();
        return true;
    }

    // One 1/60 s: every player turns a little, each shooter claims a hit on its pair's enemy
    // every sixth tick (the SMG's rate), then the game ticks twice (the loop runs at least
    // 200 times a second; two ticks of 1/120 s here).
    void step() {
        tick++;
        for (int i = 0; i < kPlayers; i++) {
            // A victim back from the dead is brought back to its post, as a mode may move it.
            if ((i & 1) && server_game_alive(i)) {
                float at[3];
                server_sim_position(i, at);
                if (std::fabs(at[0] - posts[i][0]) + std::fabs(at[1] - posts[i][1]) > 3.0f)
                    server_game_move(i, posts[i]);
            }
            if (i & 1) {
                receive(i, orientation(3.14159f + 0.02f * std::sin(float(tick) * 0.05f + float(i)), 0.05f), now);
                continue;
            }
            // The shooters keep their view on the enemy's torso.
            const Player& me = server_sim_body(i);
            const Player& enemy = server_sim_body(i + 1);
            float d[3] = {enemy.pos[0] - me.eye[0], enemy.pos[1] - 0.4f - (me.eye[1] + 1.1f), enemy.pos[2] - me.eye[2]};
            float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
            for (float& v : d)
                v /= len;
            float wire[3];
            coords_direction_to_map(d, wire);
            receive(i, direction(wire), now);
            if (!(i & 1) && tick % 6 == i % 6) {
                hits_taken += receive(i, {PACKET_HIT, uint8_t(i + 1), uint8_t(BODY_TORSO)}, now) == SERVER_PACKET_OK;
                hits_claimed++;
                if (server_inventory_ammo(i) == 0)
                    receive(i, {PACKET_WEAPON_RELOAD, uint8_t(i), 0, 0}, now);
            }
        }
        now += kTick * 0.5;
        server_game_tick(now);
        now += kTick * 0.5;
        server_game_tick(now);
    }
};

struct Sixtieth {
    double tick;       // thread CPU seconds of the fastest 1/60 s of the game
    double reference;  // thread CPU seconds of a 1/60 s busy loop
};

// The fastest of kRounds rounds of 60 sixtieths against the slowest 1/60 s busy loop beside
// them, the best of both so that a loaded machine's preemptions drop out.
template <class Step>
Sixtieth best_sixtieth(benchmark::State& state, Step step) {
    Sixtieth best = {1e9, 0};
    for (auto _ : state) {
        for (int r = 0; r < kRounds; r++) {
            double cpu0 = thread_cpu_seconds();
            auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(16667);
            while (std::chrono::steady_clock::now() < until) {
            }
            best.reference = std::max(best.reference, thread_cpu_seconds() - cpu0);
            cpu0 = thread_cpu_seconds();
            for (int i = 0; i < 60; i++)
                step();
            best.tick = std::min(best.tick, (thread_cpu_seconds() - cpu0) / 60);
        }
        state.SetIterationTime(best.tick);
    }
    return best;
}

void BM_ServerGameSixtiethVsBusyTick(benchmark::State& state) {
    Game game;
    if (!game.start()) {
        state.SkipWithError("maps/town.vxl missing: run from build/run");
        return;
    }
    Sixtieth best = best_sixtieth(state, [&game] { game.step(); });
    double best_tick = best.tick, best_reference = best.reference;
    int alive = 0;
    for (int i = 0; i < kPlayers; i++)
        alive += server_game_alive(i);
    state.counters["tick_us"] = best_tick * 1e6;
    state.counters["busy_tick_ms"] = best_reference * 1e3;
    state.counters["alive"] = alive;
    state.counters["hits_taken_share"] = double(game.hits_taken) / std::max(1, game.hits_claimed);
    state.counters["kills"] = [] {
        uint32_t k = 0;
        for (int i = 0; i < kPlayers; i++)
            k += server_game_kills(i);
        return double(k);
    }();
    // Goal: at most 0.05.
    state.counters["share_of_tick"] = best_tick / best_reference;
}
BENCHMARK(BM_ServerGameSixtiethVsBusyTick)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

// 32 bots on the town playing capture the flag (sight, aim, the walk past walls, rounds and
// their hits through the rules, the shared movement): a 1/60 s of the game against a 1/60 s
// busy loop, after the first 20 s of the match so that the teams have met.
void BM_ServerBotsSixtiethVsBusyTick(benchmark::State& state) {
    ServerMap* map = town();
    if (!map) {
        state.SkipWithError("maps/town.vxl missing: run from build/run");
        return;
    }
    ServerGameConfig config = {map, PACKET_MODE_CTF, kPlayers, "bench", 4, 0, 10, 0xD8A880, false, false, 0};
    ServerOutbox outbox = {nullptr, count_send, no_kick, nullptr};
    server_game_init(&config, &outbox);
    for (int i = 0; i < kPlayers; i++)
        server_game_add_bot(0.0);
    double now = 0.0;
    auto sixtieth = [&now] {
        now += kTick * 0.5;
        server_game_tick(now);
        now += kTick * 0.5;
        server_game_tick(now);
    };
    for (int i = 0; i < 20 * 60; i++)
        sixtieth();
    Sixtieth best = best_sixtieth(state, sixtieth);
    double best_tick = best.tick, best_reference = best.reference;
    uint32_t kills = 0;
    for (int i = 0; i < kPlayers; i++)
        kills += server_game_kills(i);
    state.counters["tick_us"] = best_tick * 1e6;
    state.counters["kills"] = kills;
    // Goal: at most 0.05, as for 32 clients.
    state.counters["share_of_tick"] = best_tick / best_reference;
}
BENCHMARK(BM_ServerBotsSixtiethVsBusyTick)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Two standing bodies six blocks apart on the town's ground, the shooter's view at the
// victim's torso (taken at the first test) or a block beside it (refused after every test).
void hit_check(benchmark::State& state, bool beside) {
    ServerMap* map = town();
    if (!map) {
        state.SkipWithError("maps/town.vxl missing: run from build/run");
        return;
    }
    Player shooter{}, victim{};
    float wire[3] = {200.5f, 200.5f, float(server_map_top(map, 200, 200)) - 2.25f};
    coords_position_to_game(wire, shooter.pos);
    wire[0] += 6.0f;
    coords_position_to_game(wire, victim.pos);
    for (Player* p : {&shooter, &victim}) {
        std::copy(p->pos, p->pos + 3, p->eye);
        p->alive = p->connected = 1;
    }
    victim.orientation[0] = victim.orientation_smooth[0] = -1.0f;
    float d[3] = {victim.pos[0] - shooter.pos[0], victim.pos[1] - 0.4f - (shooter.pos[1] + 1.1f),
                  victim.pos[2] + (beside ? 1.5f : 0.0f) - shooter.pos[2]};
    float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    for (int i = 0; i < 3; i++)
        shooter.orientation[i] = shooter.orientation_smooth[i] = d[i] / len;
    ServerHitGeometry result = SERVER_HIT_PLAUSIBLE;
    for (auto _ : state) {
        result = server_combat_geometry(&map->world, shooter, victim, BODY_TORSO, 1.0f);
        benchmark::DoNotOptimize(result);
    }
    state.counters["taken"] = result == SERVER_HIT_PLAUSIBLE;
}

void BM_HitCheckTaken(benchmark::State& state) { hit_check(state, false); }
void BM_HitCheckRefused(benchmark::State& state) { hit_check(state, true); }
BENCHMARK(BM_HitCheckTaken)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HitCheckRefused)->Unit(benchmark::kMicrosecond);

}  // namespace
