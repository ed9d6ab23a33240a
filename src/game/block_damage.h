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
// Whether the entry of client cell (x, y, z) still counts at time now: hit in the last 10 s
// and its block still solid.
bool block_damage_is_live(int x, int y, int z, const BlockDamageEntry* entry, float now);
// Drops the entries that no longer count (once a frame, before the drawing).
void block_damage_expire(float now);
