// game_limits.h — the bounds of the game's short-lived objects, in one place.
#pragma once

// Particles, block debris and casings share one pool of this many entries; a new one takes the
// oldest's slot when it is full. A grenade's smoke is 64 cubes and a destroyed block's 8, so a
// dozen blasts at once and the digging of a full server stay far below it, while a flood of
// edits can no longer grow the list (and each step's and each frame's work) without end.
constexpr int PARTICLE_LIMIT = 4096;
