// map_test.cpp — the block-line walk, the neighbours queued for the support check, batched removal.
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

struct LineCase {
    const char* name;
    MapCell a, b;
    int want_count;
    std::vector<MapCell> want;  // the first cells in walking order
    MapCell want_last;
};

// Map frame: x, y horizontal 0..511, z depth 0..63.
const LineCase kLines[] = {
    {"x, y, x, x", {0, 0, 0}, {3, 1, 0}, 5, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {2, 1, 0}, {3, 1, 0}}, {3, 1, 0}},
    {"tie goes to y", {0, 0, 0}, {2, 2, 0}, 5, {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 2, 0}, {2, 2, 0}}, {2, 2, 0}},
    {"tie goes to z first", {0, 0, 0}, {0, 2, 2}, 5, {{0, 0, 0}, {0, 0, 1}, {0, 1, 1}, {0, 1, 2}, {0, 2, 2}}, {0, 2, 2}},
    {"backwards keeps its own errors", {3, 1, 0}, {0, 0, 0}, 5,
     {{3, 1, 0}, {2, 1, 0}, {2, 0, 0}, {1, 0, 0}, {0, 0, 0}}, {0, 0, 0}},
    {"along z", {5, 5, 10}, {5, 5, 12}, 3, {{5, 5, 10}, {5, 5, 11}, {5, 5, 12}}, {5, 5, 12}},
    {"one cell", {7, 8, 9}, {7, 8, 9}, 1, {{7, 8, 9}}, {7, 8, 9}},
    {"capped at 64 cells", {0, 0, 0}, {100, 0, 0}, 64, {{0, 0, 0}, {1, 0, 0}}, {63, 0, 0}},
    {"capped on a diagonal", {0, 0, 0}, {100, 100, 0}, 64, {{0, 0, 0}, {0, 1, 0}}, {31, 32, 0}},
    {"stops at the east edge", {510, 5, 5}, {515, 5, 5}, 2, {{510, 5, 5}, {511, 5, 5}}, {511, 5, 5}},
    {"stops at the west edge", {1, 5, 5}, {-3, 5, 5}, 2, {{1, 5, 5}, {0, 5, 5}}, {0, 5, 5}},
    {"stops at the bottom", {5, 5, 62}, {5, 5, 70}, 2, {{5, 5, 62}, {5, 5, 63}}, {5, 5, 63}},
    {"stops at the top", {5, 5, 1}, {5, 5, -9}, 2, {{5, 5, 1}, {5, 5, 0}}, {5, 5, 0}},
    {"a far-off end does not overflow", {0, 0, 0}, {2000000000, 1, 0}, 64, {{0, 0, 0}, {1, 0, 0}}, {63, 0, 0}},
    {"a start outside the map gives nothing", {-1, 0, 0}, {3, 0, 0}, 0, {}, {0, 0, 0}},
    {"a start below the map gives nothing", {3, 3, 64}, {3, 3, 60}, 0, {}, {0, 0, 0}},
};

TEST(MapBlockLine, WalksTheTableOfLines) {
    for (const LineCase& c : kLines) {
        SCOPED_TRACE(c.name);
        MapCell out[MAP_BLOCK_LINE_MAX];
        int n = map_block_line(c.a.x, c.a.y, c.a.z, c.b.x, c.b.y, c.b.z, out);
        ASSERT_EQ(n, c.want_count);
        EXPECT_EQ(map_block_line(c.a.x, c.a.y, c.a.z, c.b.x, c.b.y, c.b.z, nullptr), n) << "count without out";
        for (size_t i = 0; i < c.want.size(); i++) {
            EXPECT_EQ(out[i].x, c.want[i].x) << "cell " << i;
            EXPECT_EQ(out[i].y, c.want[i].y) << "cell " << i;
            EXPECT_EQ(out[i].z, c.want[i].z) << "cell " << i;
        }
        if (n > 0) {
            EXPECT_EQ(out[n - 1].x, c.want_last.x);
            EXPECT_EQ(out[n - 1].y, c.want_last.y);
            EXPECT_EQ(out[n - 1].z, c.want_last.z);
        }
    }
}

TEST(MapBlockLine, EveryShortLineIsConnectedAndEndsAtItsEnd) {
    for (int dx = -6; dx <= 6; dx++)
        for (int dy = -6; dy <= 6; dy++)
            for (int dz = -6; dz <= 6; dz++) {
                MapCell out[MAP_BLOCK_LINE_MAX];
                int n = map_block_line(100, 100, 30, 100 + dx, 100 + dy, 30 + dz, out);
                ASSERT_EQ(n, std::abs(dx) + std::abs(dy) + std::abs(dz) + 1) << dx << " " << dy << " " << dz;
                for (int i = 1; i < n; i++)
                    ASSERT_EQ(std::abs(out[i].x - out[i - 1].x) + std::abs(out[i].y - out[i - 1].y) +
                                  std::abs(out[i].z - out[i - 1].z),
                              1);
                EXPECT_TRUE(out[n - 1].x == 100 + dx && out[n - 1].y == 100 + dy && out[n - 1].z == 30 + dz);
            }
}

struct QueueCase {
    const char* name;
    int x, y, z;
    std::vector<SupportCell> want;
};

// Every neighbour (and its wrapped twin across the edge) is solid; client frame.
const QueueCase kQueues[] = {
    {"all six, in order", 100, 10, 100,
     {{101, 10, 100}, {99, 10, 100}, {100, 10, 101}, {100, 10, 99}, {100, 9, 100}, {100, 11, 100}}},
    {"not across the west edge", 0, 10, 100,
     {{1, 10, 100}, {0, 10, 101}, {0, 10, 99}, {0, 9, 100}, {0, 11, 100}}},
    {"not across the east edge", 511, 10, 100,
     {{510, 10, 100}, {511, 10, 101}, {511, 10, 99}, {511, 9, 100}, {511, 11, 100}}},
    {"not across the north and south edges", 100, 10, 0,
     {{101, 10, 0}, {99, 10, 0}, {100, 10, 1}, {100, 9, 0}, {100, 11, 0}}},
    {"nothing below at height 2", 100, 2, 100,
     {{101, 2, 100}, {99, 2, 100}, {100, 2, 101}, {100, 2, 99}, {100, 3, 100}}},
    {"nothing above the top", 100, 63, 100,
     {{101, 63, 100}, {99, 63, 100}, {100, 63, 101}, {100, 63, 99}, {100, 62, 100}}},
};

TEST(MapQueueSupportCheck, QueuesSolidNeighboursInsideTheMapInOrder) {
    for (const QueueCase& c : kQueues) {
        SCOPED_TRACE(c.name);
        block_world::reset();
        const int d[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 0, 1}, {0, 0, -1}, {0, -1, 0}, {0, 1, 0}};
        for (const auto& o : d)
            map_set((c.x + o[0] + 512) % 512, c.y + o[1], (c.z + o[2] + 512) % 512, 0x404040);
        map_set(c.x, c.y, c.z, MAP_REMOVE);
        map_queue_support_check(c.x, c.y, c.z);
        std::vector<SupportCell> got;
        SupportCell cell;
        while (channel_try_take(&support_queue, &cell))
            got.push_back(cell);
        ASSERT_EQ(got.size(), c.want.size());
        for (size_t i = 0; i < got.size(); i++) {
            EXPECT_EQ(got[i].x, c.want[i].x) << i;
            EXPECT_EQ(got[i].y, c.want[i].y) << i;
            EXPECT_EQ(got[i].z, c.want[i].z) << i;
        }
    }
}

TEST(MapQueueSupportCheck, AirNeighboursAreNotQueued) {
    block_world::reset();
    map_set(100, 10, 100, 0x404040);
    map_set(100, 10, 100, MAP_REMOVE);
    map_queue_support_check(100, 10, 100);
    EXPECT_EQ(channel_count(&support_queue), 0);
}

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
