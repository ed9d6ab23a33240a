// terrain.cpp — a dense grid of materials, coloured and written out through the client's map store.
#include "terrain.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/color.h"
#include "noise.h"
#include "vox.h"
#include "world/vxl.h"

// Holds the map as one byte of material per cell and turns it into solidity bits and surface
// colours when saved. Generators start from terrain_create, which gives air over a bottom layer of
// water, then place cells through terrain_set; the boxes and trees here use it too and so share
// its wrapping and clipping. Depth grows downward, so building up means smaller z. terrain_save
// reads the finished grid without changing it and asks terrain_color for each exposed cell, using
// the seed kept in the Terrain.
Terrain terrain_create(uint32_t seed) {
    Terrain t;
    t.seed = seed;
    t.cells.assign(size_t(TERRAIN_SIZE) * TERRAIN_SIZE * TERRAIN_DEPTH, MAT_AIR);
    for (size_t c = 0; c < size_t(TERRAIN_SIZE) * TERRAIN_SIZE; c++)
        t.cells[c * TERRAIN_DEPTH + TERRAIN_WATER] = MAT_WATER;
    return t;
}

// Other materials may replace the bottom water; only air is refused there, so each column keeps at
// least one solid cell.
void terrain_set(Terrain& t, int x, int y, int z, uint8_t material) {
    if (z < 0 || z >= TERRAIN_DEPTH)
        return;
    if (z == TERRAIN_WATER && material == MAT_AIR)
        return;  // the client cannot remove the bottom layer either
    t.cells[size_t(z) + TERRAIN_DEPTH * (size_t(terrain_wrap(x)) + TERRAIN_SIZE * size_t(terrain_wrap(y)))] = material;
}

// Both corners are included and may come in either order. Since terrain_set wraps x and y, a box
// from x = 510 to 513 fills 510, 511, 0 and 1.
void terrain_box(Terrain& t, int x0, int y0, int z0, int x1, int y1, int z1, uint8_t material) {
    for (int y = std::min(y0, y1); y <= std::max(y0, y1); y++)
        for (int x = std::min(x0, x1); x <= std::max(x0, x1); x++)
            for (int z = std::min(z0, z1); z <= std::max(z0, z1); z++)
                terrain_set(t, x, y, z, material);
}

// Scans from the sky downward and stops at the first cell that is not air, so a tree crown or a
// roof counts as the top, not the ground beneath it.
int terrain_top(const Terrain& t, int x, int y) {
    for (int z = 0; z < TERRAIN_DEPTH; z++)
        if (terrain_get(t, x, y, z) != MAT_AIR)
            return z;
    return TERRAIN_DEPTH;
}

namespace {

uint32_t mix(uint32_t a, uint32_t b, float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    auto ch = [&](int s) {
        float va = float((a >> s) & 0xFF), vb = float((b >> s) & 0xFF);
        return uint32_t(std::lround(va + (vb - va) * t)) << s;
    };
    return ch(16) | ch(8) | ch(0);
}

}  // namespace

uint32_t terrain_color(uint8_t material, int x, int y, int z, uint32_t seed) {
    float n = noise_cell(x, y, z, seed ^ 0xC0102u);      // per block
    float jitter = 1.0f + 0.09f * (2 * n - 1);
    float patch = 0.5f + 0.5f * noise_fbm(float(x), float(y), 32, 3, seed ^ 0x9A7Cu);  // wide patches
    uint32_t c;
    switch (material) {
    case MAT_WATER: c = mix(0x1F4F7F, 0x2D6A94, patch); jitter = 1.0f + 0.03f * (2 * n - 1); break;
    case MAT_SAND: c = mix(0xCDB27A, 0xE0CC96, patch); break;
    case MAT_GRASS: c = mix(0x3E7A28, 0x6A9E3A, patch); break;
    case MAT_DIRT: c = mix(0x6E4E30, 0x8A6440, patch); break;
    case MAT_ROCK: {
        // Bands by depth, as in layered stone.
        float band = 0.5f + 0.5f * std::sin(float(z) * 1.3f + 3.0f * noise_fbm(float(x), float(y), 64, 2, seed));
        c = mix(0x6E6C68, 0x94908A, band);
        break;
    }
    case MAT_SNOW: c = 0xE8EEF2; jitter = 1.0f + 0.03f * (2 * n - 1); break;
    case MAT_TRUNK: c = (x + y + z) % 3 ? 0x6A4826 : 0x59391C; break;
    case MAT_LEAVES: c = mix(0x2F6E22, 0x4C8C2C, patch); jitter = 1.0f + 0.14f * (2 * n - 1); break;
    case MAT_PINE: c = mix(0x1F4E26, 0x2E6432, patch); jitter = 1.0f + 0.12f * (2 * n - 1); break;
    // z % 3 == 0 makes every third layer mortar. In between, z / 3 numbers the course, and
    // doubling it moves the joints by two of their four cells from one course to the next.
    case MAT_BRICK: {
        // Running bond: a lighter mortar line every other layer and at staggered joints.
        bool joint = z % 3 == 0 || ((x + y + (z / 3) * 2) % 4 == 0);
        c = joint ? 0x9C8A78 : mix(0x8E3A26, 0xAE5034, n);
        break;
    }
    case MAT_PLASTER: c = mix(0xCFC3A4, 0xE2D8BE, patch); jitter = 1.0f + 0.05f * (2 * n - 1); break;
    case MAT_TIMBER: c = 0x5A3A20; break;
    case MAT_ROOF: c = z % 2 ? 0x8E3424 : 0xA4442C; break;
    case MAT_SLATE: c = z % 2 ? 0x434A54 : 0x525A64; break;
    // Here n picks the colour itself, so the jitter is turned off rather than applying the same
    // noise twice.
    case MAT_ROAD: c = mix(0x6A655E, 0x827C72, n); jitter = 1.0f; break;
    case MAT_STONE: c = mix(0x8C877E, 0xA29C90, patch); break;
    case MAT_PLANK: c = (x + y) % 4 == 0 ? 0x7A5230 : 0x946638; break;
    case MAT_GRAVEL: c = mix(0x77706A, 0x918A80, n); jitter = 1.0f; break;
    default: c = VXL_DEFAULT_COLOR; break;
    }
    c = vox_shade(c, jitter);
    // Pure black is replaced, so 0 is not returned as a colour.
    return c ? c : 0x010101;
}

bool terrain_save(const Terrain& t, const std::string& path) {
    VxlMap map{};
    vxl_create(&map, TERRAIN_SIZE, TERRAIN_SIZE, TERRAIN_DEPTH, nullptr, 0);
    // Solidity: one column is 64 cells, two words of the bit set.
    for (size_t col = 0; col < size_t(TERRAIN_SIZE) * TERRAIN_SIZE; col++) {
        // Bit z of the column is set when the cell is solid. Land from z = 50 down to 63 gives a
        // low word of 0 and a high word of 0xFFFC0000.
        uint64_t bits = 0;
        const uint8_t* c = &t.cells[col * TERRAIN_DEPTH];
        for (int z = 0; z < TERRAIN_DEPTH; z++)
            bits |= uint64_t(c[z] != MAT_AIR) << z;
        map.geometry[2 * col] = uint32_t(bits);
        map.geometry[2 * col + 1] = uint32_t(bits >> 32);
    }
    // Colours of the surface cells, appended in key order (y, x, z) to each tile's list.
    const unsigned tiles_x = TERRAIN_SIZE / VXL_TILE_SIZE;
    for (size_t i = 0; i < size_t(tiles_x) * tiles_x; i++)
        map.tiles[i].count = 0;
    for (int y = 0; y < TERRAIN_SIZE; y++)
        for (int x = 0; x < TERRAIN_SIZE; x++) {
            VxlTile& tile = map.tiles[(y / VXL_TILE_SIZE) * tiles_x + x / VXL_TILE_SIZE];
            for (int z = 0; z < TERRAIN_DEPTH; z++) {
                uint8_t m = terrain_get(t, x, y, z);
                if (m == MAT_AIR)
                    continue;
                // Past the top terrain_get gives air and past the bottom rock, so a solid cell at
                // z = 0 is exposed while the sea is not exposed from below. The ! tests rely on
                // MAT_AIR being 0.
                bool surface = !terrain_get(t, x, y, z - 1) || !terrain_get(t, x, y, z + 1) ||
                               !terrain_get(t, x - 1, y, z) || !terrain_get(t, x + 1, y, z) ||
                               !terrain_get(t, x, y - 1, z) || !terrain_get(t, x, y + 1, z);
                if (!surface)
                    continue;
                if (tile.count == tile.capacity) {
                    uint32_t grown = tile.capacity ? 2 * tile.capacity : 512;
                    // The result goes to p first: if realloc fails, tile.blocks still points to
                    // the old memory and vxl_free can release it.
                    void* p = std::realloc(tile.blocks, size_t(grown) * sizeof(VxlBlock));
                    if (!p) {
                        std::fprintf(stderr, "assetgen: out of memory colouring %s\n", path.c_str());
                        vxl_free(&map);
                        return false;
                    }
                    tile.blocks = static_cast<VxlBlock*>(p);
                    tile.capacity = grown;
                }
                // z takes the low 8 bits, x starts at bit 8 and y at bit 20, so the loop order
                // gives rising keys: y 1, x 2, z 50 is 0x100232.
                uint32_t key = uint32_t(y) << 20 | uint32_t(x) << 8 | uint32_t(z);
                // The store keeps the memory order; the generator's colours are the file's.
                tile.blocks[tile.count++] = VxlBlock{key, color_swap_red_blue(terrain_color(m, x, y, z, t.seed))};
            }
        }
    size_t written = vxl_write_file(&map, path.c_str());
    vxl_free(&map);
    if (!written) {
        std::fprintf(stderr, "assetgen: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

void terrain_tree(Terrain& t, int x, int y, int ground, bool pine, uint32_t seed) {
    int trunk = 4 + int(noise_cell(x, y, 1, seed) * 4);
    // z falls upward: the trunk fills top to ground - 1 and leaves the ground cell as it is.
    int top = ground - trunk;
    terrain_box(t, x, y, top, x, y, ground - 1, MAT_TRUNK);
    if (pine) {
        // Stacked shrinking rings make a fir.
        for (int k = 0; k < trunk + 3; k++) {
            int z = ground - 3 - k;
            float radius = std::max(0.6f, 3.2f * (1.0f - float(k) / float(trunk + 3)));
            int ri = int(std::ceil(radius));
            for (int dy = -ri; dy <= ri; dy++)
                for (int dx = -ri; dx <= ri; dx++)
                    if (dx * dx + dy * dy <= radius * radius + 0.3f && terrain_get(t, x + dx, y + dy, z) == MAT_AIR)
                        terrain_set(t, x + dx, y + dy, z, MAT_PINE);
        }
        terrain_set(t, x, y, ground - trunk - 4, MAT_PINE);
        return;
    }
    float radius = 2.4f + noise_cell(x, y, 2, seed) * 1.4f;
    int ri = int(std::ceil(radius));
    for (int dz = -ri; dz <= ri; dz++)
        for (int dy = -ri; dy <= ri; dy++)
            for (int dx = -ri; dx <= ri; dx++) {
                // Weighting dz by 1.6 flattens the crown: at radius 2.4 it is five cells wide but
                // only three layers high.
                float d = std::sqrt(float(dx * dx + dy * dy + dz * dz * 1.6f));
                // A ragged crown: cells near the rim are left out at random.
                if (d > radius || (d > radius - 1.0f && noise_cell(x + dx, y + dy, top + dz, seed) < 0.35f))
                    continue;
                int z = top - 1 + dz;
                // Only air is filled, so the trunk and whatever already stands nearby keep their
                // cells.
                if (terrain_get(t, x + dx, y + dy, z) == MAT_AIR)
                    terrain_set(t, x + dx, y + dy, z, MAT_LEAVES);
            }
}

