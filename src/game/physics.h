// physics.h — movement of every player in fixed ticks and the local player's controls.
#pragma once

// Advances all connected players by one tick of 1/60 s at time now (seconds of the frame
// clock): the walking physics for the living, the fall of dead bodies.
void physics_tick_players_at(float now);

// The local player's per-step control while the camera is in first-person mode, from the
// frame's intent.held: key bits, crouching and standing up, sprint lowering the tool,
// buttons, and the view direction following the camera. step in seconds.
void local_player_control_at(float step, float now);

// Blends every connected remote player's smoothed view direction toward its orientation.
void smooth_orientations(float step);

// Server frame (x, y horizontal, z down): true where a body may not be. Outside 0..512
// horizontally is solid, above the map is air, depth 63 counts as 62, below the map is solid.
bool clip_point(float x, float y, float z);
// Client frame: true when a solid cell overlaps the box from min to max (touching counts).
bool box_hits_map(const float min[3], const float max[3]);
