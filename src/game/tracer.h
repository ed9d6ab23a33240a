// tracer.h — bullet tracers: the streak of a shot, flying from the gun to what the shot hit.
#pragma once

#include "core/entitylist.h"
#include "game/game_limits.h"
#include "game/hitscan.h"

struct Tracer {
    HitResult hit;  // of a hitscan from start along the velocity, made when it was created
    float start[3];     // game frame
    float pos[3];       // game frame
    float velocity[3];  // game frame, 32 blocks per second per unit
    int weapon;         // 0-2 choose the model
    float created_time;
};

// Guarded by its own mutex. The list is created with the first tracer, so a program or test
// that never shoots needs no set-up.
extern EntityList tracers;

// Past TRACERS_MAX (game/game_limits.h) a new tracer is refused.

// How long a tracer flies before it goes, whether or not it reached its target.
constexpr float TRACER_LIFETIME = 0.5f;

// A tracer of the weapon from origin with the velocity (game frame), created now: it starts
// at origin + 0.25 * velocity and holds the hitscan (no shooter, range 128) from there along
// the velocity. Refuses non-finite, zero or absurd values and a full list.
bool tracer_add_at(int weapon, const float origin[3], const float velocity[3], float now);

enum TracerStepResult : int {
    TRACER_FLYING = 0,
    TRACER_IMPACT = 1,  // gone with the impact sound: at its target, or expired with a hit
    TRACER_GONE = 2,    // gone silently: expired without a hit
};
// One variable step of dt seconds of one tracer at time now; no sound is played here.
TracerStepResult tracer_step(Tracer* tracer, float dt, float now);

// One variable step of every tracer: those gone are removed, and each impact plays
// "wav/impact.wav" where the tracer was (after the list is unlocked). Returns the impacts.
int tracers_step_at(float dt, float now);

// Drops every tracer (a new map, a new connection, the tests).
void tracers_clear();
