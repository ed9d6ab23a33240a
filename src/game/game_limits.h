// game_limits.h — the bounds of the game's short-lived objects, in one place.
#pragma once

// Particles, block debris and casings share one pool of this many entries; a new one takes the
// oldest's slot when it is full. A grenade's smoke is 64 cubes and a destroyed block's 8, so a
// dozen blasts at once and the digging of a full server stay far below it, while a flood of
// edits can no longer grow the list (and each step's and each frame's work) without end.
constexpr int PARTICLE_LIMIT = 4096;

// Grenades alive at once; a server that sends more (or fuses that never end) is refused
// past this rather than growing the list without limit.
constexpr int GRENADES_MAX = 1024;

// Tracers alive at once. Remote shots come from the server's input bits, so a hostile one
// could ask for any number; past this they are refused. 32 players firing the SMG (10 a
// second, each living at most 0.5 s) keep 160 alive; a full list costs a software-rendered
// frame about 8 ms (bench/world_objects_bench).
constexpr int TRACERS_MAX = 256;
