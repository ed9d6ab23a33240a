// weapon.cpp — the three guns' numbers and the local inventory.
#include "game/weapon.h"

// Serves the guns' numbers from one constant table and refills the local inventory from it; the
// range check sits in weapon_stats alone, and the other lookups turn its null into 0 or an empty
// name.
LocalInventory local_inventory;

namespace {

constexpr WeaponStats kWeapons[WEAPON_COUNT] = {
    {"Rifle", 10, 50, 0.5f, 1, 0.006f, 50, 0.05f, 0.0001f, 0.3f, false, SOUND_SEMISHOOT, SOUND_SEMIRELOAD},
    {"SMG", 30, 120, 0.1f, 1, 0.012f, 34, 0.0125f, 0.00005f, 0.125f, false, SOUND_SMGSHOOT, SOUND_SMGRELOAD},
    {"Shotgun", 6, 48, 1.0f, 8, 0.024f, 20, 0.1f, 0.0002f, 0.75f, true, SOUND_SHOTGUNSHOOT, SOUND_SHOTGUNRELOAD},
};

}  // namespace

const WeaponStats* weapon_stats(int weapon) {
    if (weapon < 0 || weapon >= WEAPON_COUNT)
        return nullptr;
    return &kWeapons[weapon];
}

int weapon_magazine(int weapon) {
    const WeaponStats* w = weapon_stats(weapon);
    return w ? w->magazine : 0;
}

int weapon_reserve(int weapon) {
    const WeaponStats* w = weapon_stats(weapon);
    return w ? w->reserve : 0;
}

const char* weapon_name(int weapon) {
    const WeaponStats* w = weapon_stats(weapon);
    return w ? w->name : "";
}

void local_inventory_restock(int weapon) {
    local_inventory.health = 100;
    local_inventory.blocks = 50;
    local_inventory.grenades = 3;
    // The table's reserves (50, 120 and 48) fit the byte; an unknown weapon number gives a reserve
    // of 0.
    local_inventory.ammo_reserve = uint8_t(weapon_reserve(weapon));
    local_inventory.reloading = false;
}

void local_inventory_spawn(int weapon) {
    // Restock leaves the magazine as it was, so a spawn only has to fill that on top.
    local_inventory_restock(weapon);
    local_inventory.ammo = uint8_t(weapon_magazine(weapon));
}
