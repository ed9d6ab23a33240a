// map.cpp — the world map record and its locked queries and edits.
#include "world/map.h"

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <shared_mutex>

#include "world/coords.h"
#include "world/map_changes.h"

VxlMap map;
float fog_color[3] = {0.5f, 0.9098f, 1.0f};

void map_set(int x, int y, int z, uint32_t color) {
    {
        std::unique_lock lock(map_lock);
        if (color == MAP_REMOVE)
            vxl_remove(&map, x, z, coords_depth_of_height(y));
        else
            vxl_set(&map, x, z, coords_depth_of_height(y), color);
    }
    // Recorded after the lock is released: no thread holds the map and the record at once.
    map_changes_mark_column(x, z);
}

void map_remove_cells(const MapCell* cells, int count, uint32_t* colors) {
    size_t n = size_t(std::max(count, 0));
    {
        std::unique_lock lock(map_lock);
        if (colors)
            vxl_get_colors(&map, cells, n, colors);
        vxl_remove_cells(&map, cells, n);
    }
    map_changes_mark_cells(cells, count);
}

bool map_replace(const void* data, size_t size) {
    bool whole;
    {
        std::unique_lock lock(map_lock);
        // Into the old map's memory: its pages are in use already.
        whole = vxl_replace(&map, MAP_SIDE, MAP_SIDE, MAP_DEPTH, data, size);
    }
    map_changes_mark_all();
    return whole;
}

bool map_is_solid(int x, int y, int z) {
    std::shared_lock lock(map_lock);
    return vxl_is_solid(&map, x, z, coords_depth_of_height(y));
}

uint32_t map_get_color(int x, int y, int z) {
    std::shared_lock lock(map_lock);
    return vxl_get_color(&map, x, z, coords_depth_of_height(y));
}

bool map_is_solid_locked(int x, int y, int z) {
    return vxl_is_solid(&map, x, z, coords_depth_of_height(y));
}

uint32_t map_get_color_locked(int x, int y, int z) {
    return vxl_get_color(&map, x, z, coords_depth_of_height(y));
}
