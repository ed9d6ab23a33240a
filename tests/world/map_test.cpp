// map_test.cpp — the colour order at the map border, batched removal and the chunks it marks.
#include "world/map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "core/config.h"
#include "render/chunk.h"
#include "world/block_world.h"
#include "world/coords.h"

namespace {

// The store keeps the memory order (core/color.h): what is set is what is stored and read.
TEST(MapColors, TheStoreKeepsTheMemoryOrder) {
    block_world::reset();
    map_set(10, 20, 30, 0x00332211);  // red 0x11
    EXPECT_EQ(map_get_color(10, 20, 30) & 0xFFFFFFu, 0x332211u);
    std::shared_lock lock(map_lock);
    EXPECT_EQ(vxl_get_color(&map, 10, 30, coords_depth_of_height(20)) & 0xFFFFFFu, 0x332211u);
}

}  // namespace

namespace {

// The chunks marked since the last call, as (chunk x, chunk y) pairs in order.
std::vector<std::pair<int, int>> marked_chunks() {
    chunk_update_changes();
    std::vector<ChunkJob> jobs(1024);
    jobs.resize(size_t(chunk_take_jobs(jobs.data(), int(jobs.size()))));
    std::vector<std::pair<int, int>> out;
    for (const ChunkJob& j : jobs)
        out.emplace_back(j.x, j.y);
    std::sort(out.begin(), out.end());
    return out;
}

// Boxes across chunk borders and the map's seam, in map cells, column by column as the
// support check hands them over; then cells outside the map and on the bottom layer.
std::vector<MapCell> removal_cells() {
    std::vector<MapCell> cells;
    for (int y = 34; y >= 30; y--)
        for (int x = 20; x >= 10; x--)
            for (int z = 58; z >= 54; z--)
                cells.push_back(MapCell{x, y, z});
    for (int y = 0; y < 3; y++)
        for (int x = 509; x < 512; x++)
            for (int z = 40; z < 44; z++)
                cells.push_back(MapCell{x, y, z});
    cells.push_back(MapCell{-1, 5, 40});
    cells.push_back(MapCell{300, 512, 40});
    cells.push_back(MapCell{300, 300, 63});
    return cells;
}

void build_removal_world() {
    block_world::reset();
    test_world::fill(10, 21, 5, 10, 30, 35);
    test_world::fill(509, 512, 20, 24, 0, 3);
    test_world::fill(0, 2, 20, 24, 0, 3);  // across the seam from the second box
}

}  // namespace

// One edit for many cells: the map it leaves (compared as VXL bytes), the chunks it marks
// and the colours it reports are those of map_set on each cell in turn.
TEST(MapRemoveCells, LeavesTheMapAndMarksTheChunksOfOneRemovalPerCell) {
    static bool grid = false;
    if (!grid) {
        chunk_init(&map, 0);
        grid = true;
    }
    const int saved_occlusion = settings.ambient_occlusion;
    for (int occlusion : {0, 1}) {
        std::vector<MapCell> cells = removal_cells();
        build_removal_world();
        settings.ambient_occlusion = occlusion;
        marked_chunks();
        std::vector<uint32_t> want_colors;
        for (const MapCell& c : cells)
            want_colors.push_back(map_get_color(c.x, 63 - c.z, c.y));
        for (const MapCell& c : cells)
            map_set(c.x, 63 - c.z, c.y, MAP_REMOVE);
        std::vector<std::pair<int, int>> want_chunks = marked_chunks();
        std::vector<uint8_t> want_map;
        vxl_write_memory(&map, &want_map);

        build_removal_world();
        settings.ambient_occlusion = occlusion;
        marked_chunks();
        std::vector<uint32_t> colors(cells.size());
        map_remove_cells(cells.data(), int(cells.size()), colors.data());
        std::vector<std::pair<int, int>> chunks = marked_chunks();
        std::vector<uint8_t> got_map;
        vxl_write_memory(&map, &got_map);

        EXPECT_EQ(want_colors, colors) << "ambient occlusion " << occlusion;
        EXPECT_EQ(want_chunks, chunks) << "ambient occlusion " << occlusion;
        EXPECT_TRUE(want_map == got_map) << "ambient occlusion " << occlusion;
        EXPECT_GT(want_chunks.size(), 8u);
    }
    settings.ambient_occlusion = saved_occlusion;
}
