// particle.h — short-lived coloured cubes and casings: spawning and motion (the drawing reads them).
#pragma once

#include <cstdint>

#include "core/entitylist.h"
#include "game/game_limits.h"

// kind of a coloured cube; 0-2 are the casings of weapons 0-2.
constexpr uint8_t PARTICLE_CUBE = 255;

struct Particle {
    float pos[3];          // client frame
    float velocity[3];     // blocks per second
    float orientation[3];  // casings only
    uint8_t kind;
    float size;            // edge length
    float created_time;    // window clock
    uint32_t color;        // red, green, blue in the low three bytes, in that memory order
};
static_assert(sizeof(Particle) == 52, "particle: entries are 52 bytes");

// Guarded by its own mutex: network handlers and the cluster update add to it. A pool of at
// most PARTICLE_LIMIT entries in slots 0 .. count - 1; readers visit those slots, in any order.
extern EntityList particles;

// Start-up: the list with room for 256, growing to PARTICLE_LIMIT.
void particles_init();
// Drops every particle (a new map, a new connection, the tests).
void particles_clear();

// The particle's edge at time now: it shrinks linearly to nothing over 2 s.
float particle_size(const Particle* particle, float now);
// Shrunk away at time now: the next step drops it, and it is no longer drawn.
bool particle_gone(const Particle* particle, float now);

// Appends one particle (under the list's mutex); with PARTICLE_LIMIT entries in the pool it
// takes the slot of the oldest one instead.
void particle_add(const Particle* particle);
// The most particles the pool held at once since start-up (never above PARTICLE_LIMIT).
int particles_peak();
// 8 cubes of the colour at pos, flying off in random directions at speed, sizes uniform in
// 0.1 .. max_size, created now.
void spawn_particles_at(uint32_t color, const float pos[3], float speed, float max_size, float now);
// Block debris: 4 cubes of the colour at pos, speed 2.5, sizes 0.1 .. 0.25, created now.
void spawn_debris_at(uint32_t color, const float pos[3], float now);

// One variable step of every particle: shrinking away over 2 s, gravity, bouncing off cells,
// air and ground damping. dt in seconds. The map's read lock is held once for the whole pass.
void particles_step_at(float dt, float now);

// The cells of the falling clusters that broke up since the last call (world/cluster.h)
// become debris: two cubes each, flying off at 2.5 in random directions, edges 0.25 .. 0.4,
// created now. Main thread, after the clusters' steps.
void particles_add_cluster_debris(float now);
