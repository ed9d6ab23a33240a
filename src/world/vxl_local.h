// vxl_local.h — what the map store's two files share: cell addressing, column bits, tile lists.
#pragma once

#include <cstddef>
#include <cstdint>

#include "world/vxl.h"

namespace vxl_local {

// Room every tile list starts with.
constexpr uint32_t kTileStartCapacity = 512;

inline uint32_t make_key(uint32_t x, uint32_t y, uint32_t z) {
    return y << 20 | x << 8 | z;
}

inline uint32_t wrap(uint32_t v, uint32_t size) {
    // Every real map is 512 wide, so the mask saves a division on the hot query path.
    return (size & (size - 1)) == 0 ? v & (size - 1) : v % size;
}

// Masks of bits 0 .. n - 1 for n = 0 .. 64, looked up: the decode loop needs two per span.
constexpr struct LowMasks {
    uint64_t bits[65];
    constexpr LowMasks() : bits{} {
        for (unsigned n = 0; n < 64; n++)
            bits[n] = (uint64_t(1) << n) - 1;
        bits[64] = ~uint64_t(0);
    }
} kLowMasks;

inline uint64_t low_mask(unsigned n) {  // all 64 bits for n >= 64
    return kLowMasks.bits[n < 64 ? n : 64];
}

inline uint64_t range_mask(unsigned from, unsigned to) {  // bits from .. to - 1
    return low_mask(to) & ~low_mask(from);
}

inline unsigned tiles_across(unsigned size) {
    return (size + VXL_TILE_SIZE - 1) / VXL_TILE_SIZE;
}

inline size_t geometry_words(unsigned sx, unsigned sy, unsigned sz) {
    return (size_t(sx) * sy * sz + 31) / 32;
}

inline size_t column_index(const VxlMap* map, uint32_t x, uint32_t y) {
    return x + size_t(map->size_x) * y;
}

inline bool bit_get(const uint32_t* words, size_t i) {
    return words[i >> 5] >> (i & 31) & 1;
}

// The solidity of one column as bits z = 0 .. size_z - 1. Every real map is 64 deep, which
// makes a column two whole words; other depths take the bit-by-bit path.
inline uint64_t column_read(const uint32_t* words, unsigned size_z, size_t column) {
    if (size_z == 64)
        return words[2 * column] | uint64_t(words[2 * column + 1]) << 32;
    uint64_t bits = 0;
    size_t base = column * size_z;
    for (unsigned z = 0; z < size_z; z++)
        bits |= uint64_t(bit_get(words, base + z)) << z;
    return bits;
}

inline void column_write(uint32_t* words, unsigned size_z, size_t column, uint64_t bits) {
    if (size_z == 64) {
        words[2 * column] = uint32_t(bits);
        words[2 * column + 1] = uint32_t(bits >> 32);
        return;
    }
    size_t base = column * size_z;
    for (unsigned z = 0; z < size_z; z++) {
        size_t i = base + z;
        uint32_t m = uint32_t(1) << (i & 31);
        if (bits >> z & 1)
            words[i >> 5] |= m;
        else
            words[i >> 5] &= ~m;
    }
}

inline VxlTile* tile_at(const VxlMap* map, uint32_t x, uint32_t y) {
    return &map->tiles[(y / VXL_TILE_SIZE) * tiles_across(map->size_x) + x / VXL_TILE_SIZE];
}

// Index of the first entry whose key is not below key.
inline uint32_t lower_bound(const VxlBlock* blocks, uint32_t count, uint32_t key) {
    uint32_t lo = 0, n = count;
    while (n > 0) {
        uint32_t half = n / 2;
        if (blocks[lo + half].key < key) {
            lo += half + 1;
            n -= half + 1;
        } else {
            n = half;
        }
    }
    return lo;
}

inline const VxlBlock* find_block(const VxlBlock* blocks, uint32_t count, uint32_t key) {
    uint32_t i = lower_bound(blocks, count, key);
    return i < count && blocks[i].key == key ? &blocks[i] : nullptr;
}

// Sets the list's capacity (FATAL on exhausted memory).
void tile_set_capacity(VxlTile* tile, uint32_t capacity);
// Doubles the capacity until needed entries fit.
void tile_reserve(VxlTile* tile, uint32_t needed);

}  // namespace vxl_local
