// coords.h — the game's one frame of coordinates, and the named conversions at its borders.
#pragma once

#include "world/vxl.h"

// The game frame: every position, direction, velocity and cell the game holds, and the frame
// the renderer hands to GL unchanged: x east 0..511, y up (height) 0..63, z south 0..511.
//
// The map frame: the VXL store and file, and every coordinate on the wire: x east, y south,
// z depth, 0 at the top and 63 at the bottom. The game cell (x, y, z) is the map cell
// (x, z, 63 - y). Only these functions (and the packet boundary's, built on them) cross it.

constexpr int MAP_SIDE = 512;
constexpr int MAP_DEPTH = 64;
constexpr int MAP_BOTTOM = MAP_DEPTH - 1;  // the depth of the bottom layer, height 0

// Height above the bottom of a map depth, and back: the same reflection both ways.
constexpr int coords_height_of_depth(int depth) { return MAP_BOTTOM - depth; }
constexpr int coords_depth_of_height(int height) { return MAP_BOTTOM - height; }
constexpr float coords_height_of_depth(float depth) { return float(MAP_BOTTOM) - depth; }
constexpr float coords_depth_of_height(float height) { return float(MAP_BOTTOM) - height; }

// A game cell as a map cell, and a map cell as a game cell.
constexpr VxlCell coords_cell_to_map(int x, int y, int z) { return VxlCell{x, z, coords_depth_of_height(y)}; }
inline void coords_cell_to_map(const int game[3], int out[3]) {
    const int x = game[0], y = game[1], z = game[2];
    out[0] = x;
    out[1] = z;
    out[2] = coords_depth_of_height(y);
}
inline void coords_cell_to_game(const int cell[3], int game[3]) {
    const int x = cell[0], y = cell[1], z = cell[2];
    game[0] = x;
    game[1] = coords_height_of_depth(z);
    game[2] = y;
}
inline void coords_cell_to_game(const VxlCell& cell, int game[3]) {
    game[0] = cell.x;
    game[1] = coords_height_of_depth(cell.z);
    game[2] = cell.y;
}

// A game position as a map position (the same reflection as the cells', without the cell's
// rounding), and a game direction or velocity as a map one (depth grows downwards).
inline void coords_position_to_map(const float game[3], float out[3]) {
    const float x = game[0], y = game[1], z = game[2];
    out[0] = x;
    out[1] = z;
    out[2] = coords_depth_of_height(y);
}
inline void coords_position_to_game(const float in[3], float game[3]) {
    const float x = in[0], y = in[1], z = in[2];
    game[0] = x;
    game[1] = coords_height_of_depth(z);
    game[2] = y;
}
inline void coords_direction_to_map(const float game[3], float out[3]) {
    const float x = game[0], y = game[1], z = game[2];
    out[0] = x;
    out[1] = z;
    out[2] = -y;
}
inline void coords_direction_to_game(const float in[3], float game[3]) {
    const float x = in[0], y = in[1], z = in[2];
    game[0] = x;
    game[1] = -z;
    game[2] = y;
}
