// block_damage.h — the damage the local player has done to blocks, until they break or heal.
#pragma once

#include <cstdint>

#include "core/hashtable.h"

// One damaged block; the table is keyed by its client cell packed as a CellKey.
struct BlockDamageEntry {
    int32_t damage;            // 0..100
    float hit_time;            // window_time of the last hit
    float break_request_time;  // when its destruction was last asked for
};
static_assert(sizeof(BlockDamageEntry) == 12, "block damage: entries are 12 bytes");

// Entries older than this since their last hit are forgotten.
constexpr float BLOCK_DAMAGE_LIFETIME = 10.0f;
// A destroy request is repeated for the same block only after this long.
constexpr float BLOCK_DAMAGE_REQUEST_INTERVAL = 5.0f;

extern HashTable block_damage;

// Start-up: the empty table.
void block_damage_init();
// Forgets every entry (a new connection or map).
void block_damage_clear();
// Adds damage to the client cell's entry, creating it when absent, capped at 100, and stamps
// the hit time. Null only when memory ran out for a new entry.
BlockDamageEntry* block_damage_add(int x, int y, int z, int amount, float now);
// The cell's entry, or null.
BlockDamageEntry* block_damage_get(int x, int y, int z);
// Whether a destroy request for this entry is due: damage of 100 and none sent in the last
// 5 s. When due the request time is stamped, so the caller sends exactly one.
bool block_damage_request_due(BlockDamageEntry* entry, float now);
// Drops entries 10 s after their last hit and those whose block is no longer solid.
void block_damage_expire(float now);
// The same expiry, then the overlay: the tesselator (VERTEX_INT) is cleared and gets the six
// faces of each damaged cell in black, its alpha growing with the damage (255 at 100 would
// be black; trunc(damage * 1.9125) keeps the block's colour showing through).
struct Tesselator;
void block_damage_build_overlay(Tesselator* t, float now);
