// support_test.cpp — the search for unsupported structures and the clusters it makes.
#include "world/support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <random>
#include <thread>
#include <vector>

#include "render/cluster_draw.h"
#include "world/block_world.h"
#include "world/cluster.h"

namespace {

using block_world::build;
using block_world::dig;

// Takes the one cluster the search queued.
FallingCluster take_cluster() {
    FallingCluster c{};
    EXPECT_EQ(channel_count(&cluster_queue), 1);
    channel_take(&cluster_queue, &c);
    return c;
}

// The mesh the drawing makes of the cluster's faces (VERTEX_FLOAT); the caller frees it.
Tesselator cluster_mesh(const FallingCluster& c) {
    Tesselator t;
    tesselator_create(&t, VERTEX_FLOAT, 0);
    cluster_draw_tesselate(&c, &t);
    return t;
}

uint32_t cell_color(const FallingCluster& c, int x, int y, int z) {
    CellKey key = cell_key(x, y, z);
    auto* v = static_cast<uint32_t*>(hashtable_get(&c.cells, &key));
    return v ? *v : 0xDEADBEEFu;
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

TEST(SupportQueueAround, QueuesSolidNeighboursInsideTheMapInOrder) {
    for (const QueueCase& c : kQueues) {
        SCOPED_TRACE(c.name);
        block_world::reset();
        const int d[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 0, 1}, {0, 0, -1}, {0, -1, 0}, {0, 1, 0}};
        for (const auto& o : d)
            map_set((c.x + o[0] + 512) % 512, c.y + o[1], (c.z + o[2] + 512) % 512, 0x404040);
        map_set(c.x, c.y, c.z, MAP_REMOVE);
        support_queue_around(c.x, c.y, c.z);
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

TEST(SupportQueueAround, AirNeighboursAreNotQueued) {
    block_world::reset();
    map_set(100, 10, 100, 0x404040);
    map_set(100, 10, 100, MAP_REMOVE);
    support_queue_around(100, 10, 100);
    EXPECT_EQ(channel_count(&support_queue), 0);
}

// A bar x 100..102 at height 10 held by a pillar under its middle; the pillar's top goes.
TEST(SupportCheck, BarThatLosesItsSupportBecomesOneCluster) {
    block_world::reset();
    build(101, 102, 1, 10, 100, 101);
    build(100, 103, 10, 11, 100, 101, 0x0000FF);  // red in the client's order
    dig(101, 9, 100);
    EXPECT_EQ(block_world::run_support_queue(), 1);

    FallingCluster c = take_cluster();
    EXPECT_EQ(c.cell_count, 3);
    EXPECT_EQ(c.cells.count, 3);
    EXPECT_FLOAT_EQ(c.center[0], 101.5f);
    EXPECT_FLOAT_EQ(c.center[1], 10.5f);
    EXPECT_FLOAT_EQ(c.center[2], 100.5f);
    for (int k = 0; k < 3; k++) {
        EXPECT_EQ(c.position[k], c.center[k]);
        EXPECT_EQ(c.velocity[k], 0.0f);
    }
    EXPECT_EQ(c.angles[0], 0.0f);
    EXPECT_EQ(c.angles[1], 0.0f);
    EXPECT_GE(c.spin, 0);
    EXPECT_LE(c.spin, 3);
    for (int x = 100; x < 103; x++) {
        EXPECT_FALSE(map_is_solid(x, 10, 100)) << x;
        EXPECT_EQ(cell_color(c, x, 10, 100), 0x0000FFu) << x;
    }
    EXPECT_TRUE(map_is_solid(101, 8, 100)) << "the grounded pillar stays";

    // 3 × 6 faces less the 2 × 2 the cells share; shaded, alpha 0xCC, centred offsets.
    EXPECT_EQ(c.face_count, 14);
    Tesselator mesh = cluster_mesh(c);
    ASSERT_EQ(mesh.quad_count, 14u);
    const float* v = static_cast<const float*>(mesh.vertices);
    float lo[3] = {1e9f, 1e9f, 1e9f}, hi[3] = {-1e9f, -1e9f, -1e9f};
    int top = 0, bottom = 0;
    for (uint32_t q = 0; q < mesh.quad_count; q++) {
        for (int i = 0; i < 4; i++)
            for (int k = 0; k < 3; k++) {
                lo[k] = std::min(lo[k], v[q * 12 + i * 3 + k]);
                hi[k] = std::max(hi[k], v[q * 12 + i * 3 + k]);
            }
        uint32_t color = mesh.colors[q * 4];
        EXPECT_EQ(color >> 24, 0xCCu);
        top += color == 0xCC0000FFu;
        bottom += color == 0xCC00007Fu;
    }
    EXPECT_EQ(top, 3);
    EXPECT_EQ(bottom, 3);
    EXPECT_FLOAT_EQ(lo[0], -1.5f);
    EXPECT_FLOAT_EQ(hi[0], 1.5f);
    EXPECT_FLOAT_EQ(lo[1], -0.5f);
    EXPECT_FLOAT_EQ(hi[1], 0.5f);
    tesselator_free(&mesh);
    cluster_free(&c);
}

TEST(SupportCheck, CellBesideAGroundedWallMakesNone) {
    block_world::reset();
    build(200, 201, 1, 12, 200, 206);  // a wall from the ground up
    build(201, 202, 7, 9, 202, 203);   // a block on a block, both against the wall
    dig(201, 7, 202);
    EXPECT_EQ(block_world::run_support_queue(), 0);
    EXPECT_EQ(channel_count(&cluster_queue), 0);
    EXPECT_TRUE(map_is_solid(201, 8, 202));
    EXPECT_TRUE(map_is_solid(200, 11, 203));
}

TEST(SupportCheck, LowCellsAreNeverUnsupported) {
    struct Case {
        int y;
        bool made;
    };
    // A lone cell: at heights 0 and 1 it is ground; from 2 up with air below it floats.
    const Case cases[] = {{0, false}, {1, false}, {2, true}, {40, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.y);
        block_world::reset();
        map_set(300, c.y, 300, 0x111111);
        bool made = true;
        support_check({300, c.y, 300}, &made);
        EXPECT_EQ(made, c.made);
        EXPECT_EQ(map_is_solid(300, c.y, 300), !c.made);
        if (c.made) {
            FallingCluster cluster = take_cluster();
            cluster_free(&cluster);
        }
    }
}

TEST(SupportCheck, RestingOnHeightOneIsGrounded) {
    block_world::reset();
    build(50, 51, 1, 20, 50, 51);
    bool made = true;
    EXPECT_EQ(support_check({50, 19, 50}, &made), 19);
    EXPECT_FALSE(made);
}

TEST(SupportCheck, SearchDoesNotWrapAcrossTheMapEdge) {
    block_world::reset();
    build(511, 512, 1, 11, 300, 301);  // a grounded pillar at the east edge
    build(0, 3, 10, 11, 300, 301);     // a bar at the west edge, touching it only through the wrap
    ASSERT_TRUE(map_is_solid(-1, 10, 300)) << "solidity itself wraps";
    bool made = false;
    support_check({0, 10, 300}, &made);
    ASSERT_TRUE(made);
    FallingCluster c = take_cluster();
    EXPECT_EQ(c.cell_count, 3);
    EXPECT_FLOAT_EQ(c.center[0], 1.5f);
    EXPECT_TRUE(map_is_solid(511, 10, 300));
    cluster_free(&c);
}

TEST(SupportCheck, SecondNeighbourOfTheSameStructureIsSkipped) {
    // A 3 × 3 plate held by a pillar under its centre loses the centre: four neighbours of
    // the ring are queued, the first search takes the ring, the other three find air.
    block_world::reset();
    build(401, 402, 1, 10, 401, 402);
    build(400, 403, 10, 11, 400, 403);
    dig(401, 10, 401);
    EXPECT_EQ(channel_count(&support_queue), 5);
    EXPECT_EQ(block_world::run_support_queue(), 1);
    FallingCluster c = take_cluster();
    EXPECT_EQ(c.cell_count, 8);
    EXPECT_FLOAT_EQ(c.center[0], 401.5f);
    EXPECT_FLOAT_EQ(c.center[2], 401.5f);
    cluster_free(&c);
}

// The quads of a cluster's mesh as sorted (12 corners, colour) records: order aside, two
// meshes match.
std::vector<std::vector<float>> mesh_quads(const FallingCluster& cluster) {
    Tesselator mesh = cluster_mesh(cluster);
    std::vector<std::vector<float>> quads;
    const float* v = static_cast<const float*>(mesh.vertices);
    for (uint32_t q = 0; q < mesh.quad_count; q++) {
        std::vector<float> quad(v + q * 12, v + q * 12 + 12);
        quad.push_back(float(mesh.colors[q * 4]));
        quads.push_back(quad);
    }
    tesselator_free(&mesh);
    std::sort(quads.begin(), quads.end());
    return quads;
}

// Ragged floating structures, one against the map's corner: every cell leaves the map with
// the colour it had there, and the mesh the search builds from its own neighbour bits is the one the
// cluster's table gives.
TEST(SupportCheck, RaggedStructureLeavesWithItsColoursAndItsOuterFaces) {
    struct Case {
        int x0, z0;
        const char* what;
    };
    const Case cases[] = {{200, 200, "inside the map"}, {0, 506, "against the west and south edges"}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        block_world::reset();
        std::mt19937 rng(3);
        // A solid core keeps most cells joined; cells around it come and go at random.
        std::vector<std::array<int, 4>> cells;  // x, Y, Z, colour
        for (int x = k.x0; x < k.x0 + 6; x++)
            for (int y = 20; y < 64; y += (y < 26 ? 1 : 37))
                for (int z = k.z0; z < k.z0 + 6; z++) {
                    bool core = x > k.x0 && x < k.x0 + 5 && z > k.z0 && z < k.z0 + 5 && y < 25;
                    if (core || rng() % 2 == 0 || y == 63)
                        cells.push_back({x, y, z, int(rng() & 0xFFFFFF)});
                }
        for (const auto& c : cells)
            map_set(c[0], c[1], c[2], uint32_t(c[3]));
        // Buried cells keep no colour of their own and report the default one.
        for (auto& c : cells)
            c[3] = int(map_get_color(c[0], c[1], c[2]));
        bool made = false;
        support_check({k.x0 + 2, 21, k.z0 + 2}, &made);
        ASSERT_TRUE(made);
        FallingCluster got = take_cluster();
        for (const auto& c : cells) {
            CellKey key = cell_key(c[0], c[1], c[2]);
            if (auto* color = static_cast<uint32_t*>(hashtable_get(&got.cells, &key))) {
                EXPECT_EQ(*color, uint32_t(c[3]));
                EXPECT_FALSE(map_is_solid(c[0], c[1], c[2]));
            }
        }
        EXPECT_GT(got.cell_count, 36 * 4);

        HashTable copy;
        hashtable_create(&copy, 4, 4, 16);
        hashtable_use_int_keys(&copy);
        double sum[3] = {0, 0, 0};
        hashtable_walk(&got.cells, [&](void* key, void* value) {
            hashtable_put(&copy, key, value);
            CellKey cell = *static_cast<CellKey*>(key);
            sum[0] += cell_key_x(cell);
            sum[1] += cell_key_y(cell);
            sum[2] += cell_key_z(cell);
            return false;
        });
        FallingCluster want;
        cluster_build(&want, &copy, sum);
        EXPECT_EQ(mesh_quads(got), mesh_quads(want));
        cluster_free(&want);
        cluster_free(&got);
    }
}

// Past the size the quick flood gives up at, the ordered search must still find that the
// structure floats and take all of it; a slab of that size held by one pillar stays.
TEST(SupportCheck, StructuresLargerThanTheQuickFloodAreDecidedToo) {
    block_world::reset();
    test_world::fill(100, 200, 30, 31, 100, 200);  // 10,000 cells
    bool made = false;
    EXPECT_EQ(support_check({150, 30, 150}, &made), 10000);
    ASSERT_TRUE(made);
    FallingCluster c = take_cluster();
    EXPECT_EQ(c.cell_count, 10000);
    EXPECT_FALSE(map_is_solid(199, 30, 199));
    cluster_free(&c);

    test_world::fill(100, 200, 30, 31, 100, 200);
    test_world::fill(199, 200, 1, 30, 199, 200);  // the far corner's pillar
    // The ordered search's own count: cells recorded until the first one at height 1 is
    // taken, the same whether or not the quick flood ran before it.
    EXPECT_EQ(support_check({100, 30, 100}, &made), 9932);
    EXPECT_FALSE(made);
    EXPECT_TRUE(map_is_solid(100, 30, 100));
}

TEST(SupportThread, TakesQueuedCellsAndHandsClustersOver) {
    block_world::reset();
    build(101, 102, 1, 10, 100, 101);
    build(100, 103, 10, 11, 100, 101);
    build(150, 151, 1, 10, 150, 151);
    build(150, 151, 10, 11, 148, 153);
    support_start_thread();
    // The main thread edits and steps the clusters while the searches run, as in a game.
    dig(101, 9, 100);
    dig(150, 9, 150);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (entitylist_count(&falling_clusters) < 2 && std::chrono::steady_clock::now() < deadline) {
        map_set(300, 5, 300, 0x123456);
        clusters_update(1.0f / 600.0f);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    support_stop_thread();
    ASSERT_EQ(entitylist_count(&falling_clusters), 2);
    int cells = 0;
    for (int i = 0; i < 2; i++)
        cells += static_cast<FallingCluster*>(entitylist_get(&falling_clusters, i))->cell_count;
    EXPECT_EQ(cells, 8);
    EXPECT_FALSE(map_is_solid(100, 10, 100));
    EXPECT_FALSE(map_is_solid(150, 10, 152));
    clusters_clear();
}

}  // namespace
