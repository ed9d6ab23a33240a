// map.cpp — the world map record and its locked queries and edits.
#include "world/map.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <shared_mutex>

#include "world/coords.h"
#include "world/map_changes.h"
#include "world/support.h"

VxlMap map;
float fog_color[3] = {0.5f, 0.9098f, 1.0f};

namespace {

constexpr int kMapSide = MAP_SIDE;
constexpr int kMapDepth = MAP_DEPTH;

// Errors of an axis that does not move: large enough that it never wins a step.
constexpr int64_t kIdleIncrement = 0x1FFFFF;
constexpr int64_t kIdleError = 0xFFFFF;

void queue_if_solid(int x, int y, int z) {
    if (map_is_solid(x, y, z)) {
        SupportCell cell{x, y, z};
        channel_put(&support_queue, &cell);
    }
}

bool in_map_frame(int64_t x, int64_t y, int64_t z) {
    return x >= 0 && x < kMapSide && y >= 0 && y < kMapSide && z >= 0 && z < kMapDepth;
}

}  // namespace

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
        vxl_free(&map);
        whole = vxl_create(&map, kMapSide, kMapSide, kMapDepth, data, size);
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

void map_queue_support_check(int x, int y, int z) {
    if (x + 1 < kMapSide)
        queue_if_solid(x + 1, y, z);
    if (x > 0)
        queue_if_solid(x - 1, y, z);
    if (z + 1 < kMapSide)
        queue_if_solid(x, y, z + 1);
    if (z > 0)
        queue_if_solid(x, y, z - 1);
    if (y > 2)
        queue_if_solid(x, y - 1, z);
    if (y + 1 < kMapDepth)
        queue_if_solid(x, y + 1, z);
}

int map_block_line(int x1, int y1, int z1, int x2, int y2, int z2, MapCell* out) {
    // The ends come from packets: 64-bit arithmetic keeps far-off ends from overflowing,
    // and a start outside the map is refused rather than stored.
    if (!in_map_frame(x1, y1, z1))
        return 0;
    int64_t pos[3] = {x1, y1, z1};
    const int64_t end[3] = {x2, y2, z2};
    int64_t d[3], s[3], a[3];
    for (int k = 0; k < 3; k++) {
        d[k] = end[k] - pos[k];
        s[k] = d[k] >= 0 ? 1 : -1;
        a[k] = std::llabs(d[k]);
    }
    int dominant = (a[0] >= a[1] && a[0] >= a[2]) ? 0 : (a[1] >= a[2] ? 1 : 2);
    int64_t length = d[dominant] * 1024;

    int64_t increment[3], error[3];
    for (int k = 0; k < 3; k++) {
        if (k == dominant) {
            increment[k] = 1024;
            error[k] = 512;
        } else if (d[k] != 0) {
            increment[k] = std::llabs(length / d[k]);
            error[k] = increment[k] >> 1;
        } else {
            increment[k] = kIdleIncrement;
            error[k] = kIdleError;
        }
        if (s[k] == 1)
            error[k] = increment[k] - error[k];
    }

    int count = 0;
    for (;;) {
        if (out)
            out[count] = MapCell{int(pos[0]), int(pos[1]), int(pos[2])};
        count++;
        if (count == MAP_BLOCK_LINE_MAX)
            return count;
        if (pos[0] == end[0] && pos[1] == end[1] && pos[2] == end[2])
            return count;
        int k;
        if (error[2] <= std::min(error[0], error[1]))
            k = 2;
        else if (error[0] < error[1])
            k = 0;
        else
            k = 1;
        pos[k] += s[k];
        error[k] += increment[k];
        if (!in_map_frame(pos[0], pos[1], pos[2]))
            return count;
    }
}
