// server_grenades.h — thrown grenades as the server follows them: the flight and bounces the
// clients draw, and the moment the fuse runs out, when the server blows the 3 × 3 × 3 cube.
#pragma once

#include <cstdint>

#include "world/vxl.h"

// Grenades a player holds at spawn.
constexpr int SERVER_GRENADES_MAX = 3;
// The flight's tick, as the clients step it.
constexpr float SERVER_GRENADE_TICK = 1.0f / 60.0f;

struct ServerGrenade {
    uint8_t thrower;
    float pos[3];       // wire frame
    float velocity[3];  // wire frame, 32 blocks a second per unit
    float fuse;         // seconds of flight left
};

// One tick of flight: gravity, the move, and a bounce off what it would enter (the velocity
// component of the face crossed flips and all lose 64 %). True when the fuse ran out before
// this tick: the grenade explodes where it is and did not move.
bool server_grenade_step(const VxlMap* world, ServerGrenade* grenade);
