// game_limits.h — the bounds of the game's short-lived objects, in one place.
#pragma once

// Particles, block debris and casings share one pool of this many entries; a new one takes the
// oldest's slot when it is full (the oldest have shrunk the most: they live 2 s at most). A
// grenade's smoke is 64 cubes and a destroyed block's 8: thirty players digging keep some 1,500
// alive and 32 blasts at once fill it, while a flood of edits can no longer grow the list, nor
// each step's and each frame's work with it (a full pool costs a software-rendered frame a few
// milliseconds: bench/world_objects_bench).
constexpr int PARTICLE_LIMIT = 2048;

// Grenades alive at once; a server that sends more (or fuses that never end) is refused
// past this rather than growing the list without limit.
constexpr int GRENADES_MAX = 1024;

// Tracers alive at once. Remote shots come from the server's input bits, so a hostile one
// could ask for any number; past this they are refused. 32 players firing the SMG (10 a
// second, each living at most 0.5 s) keep 160 alive; a full list costs a software-rendered
// frame about 8 ms (bench/world_objects_bench).
constexpr int TRACERS_MAX = 256;
