// map.cpp — the world map record and its locked queries and edits.
#include "world/map.h"

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <shared_mutex>

#include "render/chunk.h"

VxlMap map;

namespace {

constexpr int kTopLayer = 63;  // client Y of map depth 0

uint32_t swap_red_blue(uint32_t color) {
    return (color & 0x00FF00u) | ((color & 0xFFu) << 16) | ((color >> 16) & 0xFFu);
}

}  // namespace

void map_set(int x, int y, int z, uint32_t color) {
    {
        std::unique_lock lock(map_lock);
        if (color == MAP_REMOVE)
            vxl_remove(&map, x, z, kTopLayer - y);
        else
            vxl_set(&map, x, z, kTopLayer - y, swap_red_blue(color));
    }
    // The chunks showing column (x, z) are marked after the lock is released.
    chunk_block_update(x, z);
}

void map_remove_cells(const MapCell* cells, int count, uint32_t* colors) {
    size_t n = size_t(std::max(count, 0));
    {
        std::unique_lock lock(map_lock);
        if (colors)
            vxl_get_colors(&map, cells, n, colors);
        vxl_remove_cells(&map, cells, n);
    }
    if (colors)
        for (size_t i = 0; i < n; i++)
            colors[i] = swap_red_blue(colors[i]);
    map_cells_changed(cells, count);
}

bool map_is_solid(int x, int y, int z) {
    std::shared_lock lock(map_lock);
    return vxl_is_solid(&map, x, z, kTopLayer - y);
}

uint32_t map_get_color(int x, int y, int z) {
    uint32_t color;
    {
        std::shared_lock lock(map_lock);
        color = vxl_get_color(&map, x, z, kTopLayer - y);
    }
    return swap_red_blue(color);
}

bool map_is_solid_locked(int x, int y, int z) {
    return vxl_is_solid(&map, x, z, kTopLayer - y);
}

uint32_t map_get_color_locked(int x, int y, int z) {
    return swap_red_blue(vxl_get_color(&map, x, z, kTopLayer - y));
}

void map_cells_changed(const MapCell* cells, int count) {
    // Marking a column twice marks nothing new.
    for (int i = 0; i < count; i++)
        if (i == 0 || cells[i].x != cells[i - 1].x || cells[i].y != cells[i - 1].y)
            chunk_block_update(cells[i].x, cells[i].y);
}
