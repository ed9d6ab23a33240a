// server_combat.h — the rules of a fight: the damage table per weapon and body part, the
// geometric checks of a hit a client claims (range, a clear line through the server's map,
// the claimed part along the shooter's view with the shared hit boxes), and a grenade's damage
// by distance with line of sight. Pure functions of the bodies and the map given.
#pragma once

#include <cstdint>

#include "game/player.h"
#include "world/vxl.h"

// PacketHit's hit types: body parts 0-3 (game/hitscan BodyPart) and the spade.
constexpr uint8_t SERVER_HIT_SPADE = 4;
// The kill types of PacketKillAction.
enum ServerKillType : uint8_t {
    SERVER_KILL_WEAPON = 0,
    SERVER_KILL_HEADSHOT = 1,
    SERVER_KILL_MELEE = 2,
    SERVER_KILL_GRENADE = 3,
    SERVER_KILL_FALL = 4,
    SERVER_KILL_TEAM_CHANGE = 5,
    SERVER_KILL_WEAPON_CHANGE = 6,
};

// Reach of the guns (the clients' trace length) and of the spade, with the slack a moving
// target and latency need.
constexpr float SERVER_GUN_RANGE = 128.0f;
constexpr float SERVER_SPADE_RANGE = 4.0f + 1.0f;
// Seconds between spade strikes at the quickest (the client strikes every 0.2 s).
constexpr double SERVER_SPADE_INTERVAL = 0.15;
// How far the server's view of the victim may lie beside the shooter's ray (blocks): the
// victim's and the view's latency.
constexpr float SERVER_HIT_SLACK = 0.7f;

// Damage of one hit: weapon 0-2 (one pellet of the shotgun) and hit type 0-3, or the spade
// (hit type 4, any weapon); 0 for anything else.
int server_combat_damage(uint8_t weapon, uint8_t hit_type);

enum ServerHitGeometry {
    SERVER_HIT_PLAUSIBLE,
    SERVER_HIT_OUT_OF_RANGE,
    SERVER_HIT_THROUGH_WALL,
    SERVER_HIT_MISSED,  // the claimed part is nowhere near the shooter's view
};
// The geometry of a claimed hit: the shooter's eye along its orientation reaches the victim
// within the weapon's range, before any solid cell of the world (map frame, held locked by
// the caller), and the claimed part (any part for the spade) of the victim's hit boxes, or of
// them moved by up to SERVER_HIT_SLACK across the ray, lies on that ray. Bodies game frame.
ServerHitGeometry server_combat_geometry(const VxlMap* world, const Player& shooter, const Player& victim,
                                         uint8_t hit_type, float now);

// Damage of a blast at a wire point to a body at a wire position: 100 within 2 blocks of the
// body's middle, falling linearly to 0 at 8; 0 when a solid cell lies on the line between them.
int server_combat_blast(const VxlMap* world, const float blast[3], const float victim[3]);
// The distance along a unit ray (game frame) to the first solid cell of the world, FLT_MAX
// when none lies within the trace's reach.
float server_combat_wall_distance(const VxlMap* world, const float origin[3], const float dir[3]);
// The kill type of a hit type: the head 1, the spade 2, another part 0.
uint8_t server_combat_kill_type(uint8_t hit_type);
