// player.h — the 256 player records every subsystem shares, indexed by player id.
#pragma once

#include <cstdint>

constexpr int PLAYERS_MAX = 256;

enum Tool : uint8_t { TOOL_SPADE = 0, TOOL_BLOCK = 1, TOOL_GUN = 2, TOOL_GRENADE = 3 };
enum Weapon : uint8_t { WEAPON_RIFLE = 0, WEAPON_SMG = 1, WEAPON_SHOTGUN = 2 };
constexpr uint8_t TEAM_SPECTATOR = 255;

// input_keys bits
enum : uint8_t {
    INPUT_FORWARD = 1,
    INPUT_BACKWARD = 2,
    INPUT_LEFT = 4,
    INPUT_RIGHT = 8,
    INPUT_JUMP = 16,
    INPUT_CROUCH = 32,
    INPUT_SNEAK = 64,
    INPUT_SPRINT = 128,
};
// input_buttons bits
enum : uint8_t { BUTTON_PRIMARY = 1, BUTTON_SECONDARY = 2 };

struct Player {
    char name[20];
    float pos[3];  // client frame: x east, y up, z south
    float orientation[3];
    float orientation_smooth[3];
    float casing_pos[3];
    float casing_dir[3];
    float last_shot_time;
    int32_t ammo;
    uint32_t ammo_reserve;
    float spade_use_time;
    uint8_t spade_used;
    uint8_t spade_use_type;
    int32_t score;
    uint8_t team;
    uint8_t weapon;
    uint8_t held_tool;
    uint8_t alive;
    uint8_t connected;
    float block_time;
    float tool_switch_time;
    float tool_bar_time;
    uint8_t tool_bar_shown;
    uint8_t block_color[3];  // red, green, blue
    uint8_t input_keys;
    uint8_t input_buttons;
    float primary_press_time;
    float secondary_press_time;
    uint8_t jump;
    uint8_t airborne;
    uint8_t wade;
    float last_climb_time;
    float velocity[3];
    float eye[3];
    float footstep_time;
    float walk_cycle_time;
    uint8_t walk_cycle_phase;
};

extern Player players[PLAYERS_MAX];
extern int local_player_id;
// Client-frame height of the local player's first-person view model; follows `eye` but
// lags a landing or a crouch for a moment (written by the physics, read by the drawing).
extern float player_view_height;

// Empties the table: no player connected or alive, the gun held, the grey block colour.
void players_reset();
