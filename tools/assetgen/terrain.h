// terrain.h — a dense 512 x 512 x 64 grid of materials that the map generators build and
// that is coloured and written out as a VXL map through the client's map store.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr int TERRAIN_SIZE = 512;
constexpr int TERRAIN_DEPTH = 64;
constexpr int TERRAIN_WATER = TERRAIN_DEPTH - 1;  // the bottom layer is the sea

// Cell materials; 0 is air.
constexpr uint8_t MAT_AIR = 0;
constexpr uint8_t MAT_WATER = 1;
constexpr uint8_t MAT_SAND = 2;
constexpr uint8_t MAT_GRASS = 3;
constexpr uint8_t MAT_DIRT = 4;
constexpr uint8_t MAT_ROCK = 5;
constexpr uint8_t MAT_SNOW = 6;
constexpr uint8_t MAT_TRUNK = 7;
constexpr uint8_t MAT_LEAVES = 8;
constexpr uint8_t MAT_PINE = 9;
constexpr uint8_t MAT_BRICK = 10;
constexpr uint8_t MAT_PLASTER = 11;
constexpr uint8_t MAT_TIMBER = 12;
constexpr uint8_t MAT_ROOF = 13;
constexpr uint8_t MAT_SLATE = 14;
constexpr uint8_t MAT_ROAD = 15;
constexpr uint8_t MAT_STONE = 16;
constexpr uint8_t MAT_PLANK = 17;
constexpr uint8_t MAT_GRAVEL = 18;
constexpr uint8_t MAT_COUNT = 19;

// Map frame: x, y across (wrapping), z depth with 0 the top layer.
struct Terrain {
    uint32_t seed = 0;
    std::vector<uint8_t> cells;  // index z + 64 * (x + 512 * y): one column is contiguous
};

Terrain terrain_create(uint32_t seed);
inline int terrain_wrap(int v) {
    return v & (TERRAIN_SIZE - 1);
}
inline uint8_t terrain_get(const Terrain& t, int x, int y, int z) {
    if (z < 0)
        return MAT_AIR;
    if (z >= TERRAIN_DEPTH)
        return MAT_ROCK;
    return t.cells[size_t(z) + TERRAIN_DEPTH * (size_t(terrain_wrap(x)) + TERRAIN_SIZE * size_t(terrain_wrap(y)))];
}
// x and y wrap; z outside the map is ignored; the bottom layer stays solid.
void terrain_set(Terrain& t, int x, int y, int z, uint8_t material);
void terrain_box(Terrain& t, int x0, int y0, int z0, int x1, int y1, int z1, uint8_t material);
// Top solid z of the column (TERRAIN_DEPTH when the column is empty, which never happens).
int terrain_top(const Terrain& t, int x, int y);

// A broad-leaved tree (or a fir when pine) standing on the cell (x, y, ground).
void terrain_tree(Terrain& t, int x, int y, int ground, bool pine, uint32_t seed);

// The colour a cell of this material shows at this place, with per-block noise.
uint32_t terrain_color(uint8_t material, int x, int y, int z, uint32_t seed);
// Colours every surface cell and writes the map; false (with a message) when writing fails.
bool terrain_save(const Terrain& t, const std::string& path);
