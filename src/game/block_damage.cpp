// block_damage.cpp — the block damage table: a small integer-keyed hash of damaged cells.
#include "game/block_damage.h"

#include <cfloat>

#include "core/log.h"
#include "world/cluster.h"
#include "world/map.h"

// Keeps one entry per damaged map cell in a single global hash table keyed by the packed cell
// coordinates. block_damage_init has to run before the other functions use the table. Hits add up
// in block_damage_add, block_damage_request_due then paces the destroy requests for an entry at
// full damage, and block_damage_expire removes entries that have gone stale or whose block is no
// longer solid.
HashTable block_damage;

namespace {

// Only a handful of blocks are damaged at a time.
constexpr int kBuckets = 16;

bool cell_in_map(int x, int y, int z) {
    return x >= 0 && x < 512 && z >= 0 && z < 512 && y >= 0 && y < 64;
}

}  // namespace

void block_damage_init() {
    hashtable_create(&block_damage, sizeof(CellKey), sizeof(BlockDamageEntry), kBuckets);
    hashtable_use_int_keys(&block_damage);
}

void block_damage_clear() {
    hashtable_walk(&block_damage, [](void*, void*) { return true; });
}

BlockDamageEntry* block_damage_get(int x, int y, int z) {
    if (!cell_in_map(x, y, z))
        return nullptr;
    CellKey key = cell_key(x, y, z);
    return static_cast<BlockDamageEntry*>(hashtable_get(&block_damage, &key));
}

BlockDamageEntry* block_damage_add(int x, int y, int z, int amount, float now) {
    if (!cell_in_map(x, y, z))
        return nullptr;
    CellKey key = cell_key(x, y, z);
    auto* entry = static_cast<BlockDamageEntry*>(hashtable_get(&block_damage, &key));
    if (!entry) {
        // The request time of -FLT_MAX lies so far back that the first request is due as soon as
        // damage reaches 100.
        BlockDamageEntry fresh{0, now, -FLT_MAX};
        entry = static_cast<BlockDamageEntry*>(hashtable_put_new(&block_damage, &key, &fresh));
        if (!entry) {
            log_warn("block damage: no memory for a new entry");
            return nullptr;
        }
    }
    // A negative amount counts as 0, so a hit never heals; 80 plus 30 is stored as 100.
    int damage = entry->damage + (amount > 0 ? amount : 0);
    entry->damage = damage > 100 ? 100 : damage;
    entry->hit_time = now;
    return entry;
}

bool block_damage_request_due(BlockDamageEntry* entry, float now) {
    // Exactly 5 s after the last request is still too early.
    if (!entry || entry->damage < 100 || now - entry->break_request_time <= BLOCK_DAMAGE_REQUEST_INTERVAL)
        return false;
    entry->break_request_time = now;
    return true;
}

bool block_damage_is_live(int x, int y, int z, const BlockDamageEntry* e, float now) {
    return now - e->hit_time < BLOCK_DAMAGE_LIFETIME && map_is_solid(x, y, z);
}

void block_damage_expire(float now) {
    hashtable_walk(&block_damage, [now](void* key, void* value) {
        CellKey k = *static_cast<CellKey*>(key);
        return !block_damage_is_live(cell_key_x(k), cell_key_y(k), cell_key_z(k),
                                     static_cast<const BlockDamageEntry*>(value), now);
    });
}
