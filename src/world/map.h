// map.h — the world map and the locked game-level queries and edits on it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "world/vxl.h"

// Coordinates here are the game frame: x east 0..511, Y up 0..63, Z south 0..511; the
// game cell (x, Y, Z) is the map cell coords_cell_to_map(x, Y, Z) (world/coords.h). Colours
// are 0x00BBGGRR (core/color.h), as the store keeps them.

// The world map; replaced as a whole under the write side of map_lock.
extern VxlMap map;
// Sky and fog colour of the map (red, green, blue 0..1); the server changes it. Main thread.
extern float fog_color[3];

// One cell in the map frame (x, y horizontal, z depth): edits, batched removals.
typedef VxlCell MapCell;

// Colour value of map_set that removes the cell.
constexpr uint32_t MAP_REMOVE = 0xFFFFFFFFu;

// Replaces the map with the one the VXL bytes hold, under the write lock, and records the
// whole map as changed (world/map_changes.h). false when the bytes ran out or were damaged:
// what could be read is kept.
bool map_replace(const void* data, size_t size);

// Sets the cell to the colour, or removes it for MAP_REMOVE, under the write lock, and
// records its column as changed. Range
// checking is the caller's: the store ignores cells outside the map and keeps the bottom layer.
void map_set(int x, int y, int z, uint32_t color);
// Removes the cells (map frame) under one hold of the write lock, leaving the map as
// map_set(..., MAP_REMOVE) on each in turn would, then records their columns as changed as
// those calls would. colors (may be null)
// receives, under the same hold, each cell's colour from before the removal as
// map_get_color reports it (0x00BBGGRR, 0 for air).
void map_remove_cells(const MapCell* cells, int count, uint32_t* colors);
// Solidity under the read lock (above the map is air, below it solid, x and z wrap).
bool map_is_solid(int x, int y, int z);
// The cell's colour under the read lock, 0x00BBGGRR; 0 for air and outside the map.
uint32_t map_get_color(int x, int y, int z);
// The same two queries for a caller that holds the read side of map_lock already (a search
// that looks at one cell's six neighbours under one hold).
bool map_is_solid_locked(int x, int y, int z);
uint32_t map_get_color_locked(int x, int y, int z);
// The same solidity for a whole column (x, Z): bit coords_depth_of_height(Y) answers for height Y.
inline uint64_t map_column_locked(int x, int z) {
    return vxl_column(&map, x, z);
}

