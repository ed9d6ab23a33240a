// server_bots.h — server-side players that walk the map on their own, so that a lone client
// sees others move: a heading, a walk along it on the ground, a turn at walls, water and
// the map's edge, and now and then a new heading at random.
#pragma once

#include <cstdint>

#include "world/vxl.h"

struct ServerBot {
    float heading;     // radians in the wire x-y plane
    double next_turn;  // when a new heading is drawn
    uint32_t rng;
};

// Walking speed in blocks per second.
constexpr float SERVER_BOT_SPEED = 4.0f;

void server_bot_init(ServerBot* bot, uint32_t seed, double now);
// One step of dt seconds. pos is the wire eye position, kept 2.5 above the ground cell it
// stands on; orientation becomes the heading. Returns the key-state byte the bot holds.
uint8_t server_bot_walk(const VxlMap* world, ServerBot* bot, float pos[3], float orientation[3], double now, float dt);
