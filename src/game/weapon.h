// weapon.h — the weapon table and the local player's inventory kept outside the player record.
#pragma once

#include <cstdint>

#include "audio/sound.h"

constexpr int WEAPON_COUNT = 3;

struct WeaponStats {
    const char* name;      // "Rifle", "SMG", "Shotgun"
    uint8_t magazine;      // rounds per magazine
    uint8_t reserve;       // reserve after spawn or restock
    float delay;           // seconds between shots
    int pellets;           // per shot
    float spread;
    int block_damage;      // per pellet
    float recoil_vertical;    // radians
    float recoil_horizontal;  // factor
    float kick;               // first-person kick distance
    bool reload_by_shell;     // one shell every 0.5 s instead of the whole magazine after 2.5 s
    SoundId shot_sound;
    SoundId reload_sound;
};

// The row of weapon 0-2; none for any other number.
const WeaponStats* weapon_stats(int weapon);
// Magazine and reserve of the table; 0 for a weapon number of 3 or more.
int weapon_magazine(int weapon);
int weapon_reserve(int weapon);
// "Rifle", "SMG", "Shotgun"; "" for another number.
const char* weapon_name(int weapon);

struct LocalInventory {
    uint8_t health;  // 0-100
    uint8_t blocks;  // 0-50
    uint8_t grenades;
    uint8_t ammo;          // magazine of the local gun
    uint8_t ammo_reserve;  // reserve of the local gun
    bool reloading;
    float reload_start_time;
    float last_fire_time;
    uint8_t previous_tool;  // where last_tool returns to
    int line_start[3];      // client cell where a block line drag began
    bool line_active;
};
extern LocalInventory local_inventory;

// Spawn and state refresh: health 100, blocks 50, grenades 3, the weapon's full magazine and
// reserve, no reload in progress.
void local_inventory_spawn(int weapon);
// Restock: the same, except that the magazine keeps its rounds.
void local_inventory_restock(int weapon);
