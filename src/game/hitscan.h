// hitscan.h — rays through the voxel grid and against the players' body-part hit boxes.
#pragma once

#include <cstdint>

enum BodyPart : uint8_t { BODY_TORSO = 0, BODY_HEAD = 1, BODY_ARMS = 2, BODY_LEGS = 3 };
// The hit type sent for a spade strike.
constexpr uint8_t HIT_MELEE = 4;

enum TraceMode : int {
    TRACE_PLACE = 0,  // the empty cell in front of the first solid cell that follows an empty one
    TRACE_HIT = 1,    // the first solid cell and the cell before it
};

// Cells of one grid walk, client frame.
struct TraceResult {
    int cell[3];    // TRACE_PLACE: the empty cell; TRACE_HIT: the solid cell
    int before[3];  // TRACE_HIT: the cell visited just before the solid one (itself at the start)
};

enum HitType : int { HIT_NOTHING = 0, HIT_BLOCK = 1, HIT_PLAYER = 2 };

struct HitResult {
    int type;        // HitType
    float distance;  // along the ray, in blocks
    int block[3];    // HIT_BLOCK: the solid cell
    int before[3];   // HIT_BLOCK: the cell in front of it
    int player_id;   // HIT_PLAYER
    int part;        // HIT_PLAYER: BodyPart
};

// Distances per body part (BodyPart index); a part not hit has a negative distance.
struct BodyHits {
    float distance[4];
};

// How far the traces reach: origin + TRACE_LENGTH * direction.
constexpr float TRACE_LENGTH = 128.0f;

// Walks the cells the segment origin .. origin + 128 * direction crosses (client frame),
// starting at the origin's cell, until a cell leaves 0..511 horizontally, goes below 0 in
// height, or the end cell is reached. False when no solid cell is met.
// The map's read lock is held once for the whole walk.
bool trace_voxels(int mode, const float origin[3], const float direction[3], TraceResult* out);
struct VxlMap;
// The same walk through a given map (map frame), which the caller holds locked.
bool trace_voxels_in(const VxlMap* world, int mode, const float origin[3], const float direction[3],
                     TraceResult* out);
// The place trace from the camera along its forward vector.
bool block_target(TraceResult* out);

struct Player;
// The walk swing of the first leg (degrees about x and about z); the second leg takes the
// negated angles. Shared by the drawn body and its hit boxes so both move alike.
void body_leg_swing(const Player& p, float now, float* about_x, float* about_z);
// The spade's swing about x (degrees) that another player's body shows.
float body_spade_swing_x(const Player& p, float now);

// Ray against the player's seven hit boxes, placed like the drawn body (now, the frame clock,
// sets the walk swing of the legs); true when any is hit.
bool player_hit_test(int id, const float origin[3], const float direction[3], float now, BodyHits* out);
// The same test against a given player record (the server's bodies are not the table's).
bool body_hit_test(const Player& p, const float origin[3], const float direction[3], float now, BodyHits* out);
// The nearest hit part of BodyHits (arms first, then legs, torso, head, each only when
// strictly nearer), or -1.
int body_hits_nearest(const BodyHits* hits);

// The nearest block or body part along the ray within range. shooter (-1 for none) is never
// hit, nor spectators, the dead or the disconnected.
void hitscan(int shooter, const float origin[3], const float direction[3], float range, float now, HitResult* out);
// The player's eye point: eye raised by 1.05 crouching, else 1.1.
void player_eye_point(int id, float out[3]);
// hitscan from the player's eye point along the camera forward (the local player) or its
// orientation (anyone else).
void melee_trace(int id, float range, float now, HitResult* out);
