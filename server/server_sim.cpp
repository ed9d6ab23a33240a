// server_sim.cpp — the bodies of the playing slots, stepped with the shared walking tick.
#include "server_sim.h"

#include <cassert>
#include <cmath>
#include <cstring>

#include "game/physics.h"
#include "server_game.h"
#include "world/coords.h"

namespace {

struct SimState {
    Player bodies[SERVER_MAX_SLOTS];
    bool active[SERVER_MAX_SLOTS];
    bool walks[SERVER_MAX_SLOTS];
    double clock;  // time of the last tick; negative before the first step
};

SimState sim;

// The fall speed where a landing starts to hurt, and the damage per unit above it: a fall of
// some nine blocks starts to hurt, one of twenty kills (see the table test).
constexpr float kHurtSpeed = 0.58f;
constexpr float kDamagePerSpeed = 600.0f;

Player& body(int slot) {
    assert(slot >= 0 && slot < SERVER_MAX_SLOTS && "server_sim: slot out of range");
    return sim.bodies[slot];
}

}  // namespace

void server_sim_reset() {
    sim = SimState{};
    sim.clock = -1.0;
}

void server_sim_spawn(int slot, const float wire_pos[3], uint8_t team, bool walks) {
    Player& p = body(slot);
    p = Player{};
    coords_position_to_game(wire_pos, p.pos);
    std::memcpy(p.eye, p.pos, sizeof p.eye);
    float facing = team == 0 ? 1.0f : -1.0f;
    p.orientation[0] = p.orientation_smooth[0] = facing;
    p.team = team;
    p.weapon = 0;
    p.held_tool = TOOL_GUN;
    p.alive = p.connected = 1;
    sim.active[slot] = true;
    sim.walks[slot] = walks;
}

void server_sim_place(int slot, const float wire_pos[3], const float wire_orientation[3]) {
    Player& p = body(slot);
    coords_position_to_game(wire_pos, p.pos);
    std::memcpy(p.eye, p.pos, sizeof p.eye);
    server_sim_orientation(slot, wire_orientation);
}

void server_sim_remove(int slot) {
    body(slot).alive = 0;
    sim.active[slot] = false;
}

bool server_sim_active(int slot) { return sim.active[slot]; }

void server_sim_keys(int slot, uint8_t keys, const VxlMap* world) {
    Player& p = body(slot);
    bool was = p.input_keys & INPUT_CROUCH;
    bool now = keys & INPUT_CROUCH;
    p.input_keys = uint8_t((p.input_keys & INPUT_CROUCH) | (keys & ~INPUT_CROUCH));
    if (was && !now)
        physics_stand_up(p, world);
    else if (!was && now)
        physics_crouch(p);
}

void server_sim_buttons(int slot, uint8_t buttons) { body(slot).input_buttons = buttons & 3; }

void server_sim_tool(int slot, uint8_t tool) { body(slot).held_tool = tool; }

void server_sim_orientation(int slot, const float wire[3]) {
    Player& p = body(slot);
    coords_direction_to_game(wire, p.orientation);
    float len = std::sqrt(p.orientation[0] * p.orientation[0] + p.orientation[1] * p.orientation[1] +
                          p.orientation[2] * p.orientation[2]);
    for (int i = 0; i < 3; i++)
        p.orientation_smooth[i] = len > 0.0f ? p.orientation[i] / len : 0.0f;
}

int server_sim_step(const VxlMap* world, double now, ServerLanding* out, int max) {
    if (sim.clock < 0.0)
        sim.clock = now;
    if (now - sim.clock > 1.0)
        sim.clock = now - 1.0;  // a stalled loop catches up at most a second
    int n = 0;
    while (now - sim.clock >= SERVER_SIM_TICK) {
        sim.clock += SERVER_SIM_TICK;
        float t = float(sim.clock);
        for (int i = 0; i < SERVER_MAX_SLOTS; i++) {
            if (!sim.active[i] || !sim.walks[i])
                continue;
            Player& p = sim.bodies[i];
            // A held jump key jumps again on every landing, as the client's controls do.
            if ((p.input_keys & INPUT_JUMP) && !p.airborne)
                p.jump = 1;
            WalkEvents ev;
            physics_walk(p, world, t, &ev);
            if (ev.landed && ev.fall_speed > kHurtSpeed && n < max)
                out[n++] = {i, ev.fall_speed};
        }
    }
    return n;
}

void server_sim_position(int slot, float wire[3]) { coords_position_to_map(body(slot).pos, wire); }

bool server_sim_report(int slot, const float wire[3], float* drift) {
    Player& p = body(slot);
    float reported[3];
    coords_position_to_game(wire, reported);
    float d2 = 0;
    for (int i = 0; i < 3; i++)
        d2 += (reported[i] - p.pos[i]) * (reported[i] - p.pos[i]);
    *drift = std::sqrt(d2);
    if (*drift > SERVER_POSITION_TOLERANCE)
        return false;
    // The eye keeps its offset from the body (a step-up's dip, a crouch).
    for (int i = 0; i < 3; i++) {
        p.eye[i] += reported[i] - p.pos[i];
        p.pos[i] = reported[i];
    }
    return true;
}

const Player& server_sim_body(int slot) { return body(slot); }

int server_sim_fall_damage(float fall_speed) {
    if (!(fall_speed > kHurtSpeed))
        return 0;
    return int(std::ceil((fall_speed - kHurtSpeed) * kDamagePerSpeed));
}
