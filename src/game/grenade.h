// grenade.h — thrown grenades: flight, bounces, fuse and explosion.
#pragma once

#include <cstdint>

#include "core/entitylist.h"
#include "game/game_limits.h"

struct Grenade {
    uint8_t team;  // the thrower's team, for the model's colour
    float fuse;    // seconds from created_time
    float created_time;
    float pos[3];       // game frame
    float velocity[3];  // game frame, 32 blocks per second per unit
};
static_assert(sizeof(Grenade) == 36, "grenade: entries are 36 bytes");

// Guarded by its own mutex: the network handlers add while the simulation walks.
extern EntityList grenades;

// Past GRENADES_MAX (game/game_limits.h) a new grenade is refused.

// Start-up: the list with room for 32.
void grenade_init();

// Adds a grenade at a game-frame position with a game-frame velocity, created now. Refuses
// non-finite or absurd values (a packet's) and a full list.
bool grenade_add_at(uint8_t team, float fuse, const float pos[3], const float velocity[3], float now);

// Map frame (x, y horizontal, z depth), the frame its flight is worked out in: whether a
// grenade may not be in this cell. x and y wrap once into 0..511, above the map is free, the
// water layer counts as the layer above it, below is solid.
bool grenade_clip(int x, int y, int z);

// One step of dt seconds at time now; true when the grenade exploded (the caller removes it).
bool grenade_step(Grenade* grenade, float dt, float now);

// The fixed tick of the frame loop: one step of 1/60 s for every grenade, removing the
// exploded ones.
void grenades_tick_at(float now);
