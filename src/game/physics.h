// physics.h — movement of every player in fixed ticks and the local player's controls.
#pragma once

struct Player;
struct VxlMap;

// What one walking tick did that its caller may play or act on.
struct WalkEvents {
    float from[3];     // the position where the tick began (client frame)
    bool jumped;       // a jump started
    bool jump_wade;    // ... from the water
    bool landed;       // a fall ended this tick faster than 0.24 (fall_speed, units of 32 blocks a second)
    float fall_speed;  // above 0.58 the landing hurts
    bool climb_dip;    // the eye is below its rest after a step-up (eye holds it)
    bool footstep;     // a footstep is due
};

// One tick of 1/60 s of a living player's walk on a map in the map frame, which the caller
// holds locked: keys, jump, gravity, drag, the box clip with stepping up, swimming. The
// client and the server both move players with it.
void physics_walk(Player& p, const VxlMap* world, float now, WalkEvents* events);
// Crouching starts: the bit, and the body lowered unless airborne; returns the drop (0 or 0.9).
float physics_crouch(Player& p);
// Standing up where there is room (the caller holds the map locked): the bit cleared, and
// the body raised by 0.9 unless it is airborne with room below; returns the rise (0 or 0.9).
float physics_stand_up(Player& p, const VxlMap* world);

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
