// cluster_test.cpp — falling clusters: intake, gravity, collision through the turned cells,
// bounces, spin, the break-up and the debris the game makes of it.
#include "world/cluster.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "world/block_world.h"

namespace {

constexpr float kStep = 1.0f / 60.0f;
constexpr float kNow = 20.0f;

struct Cell {
    int x, y, z;
};

// A cluster of the cells in one colour, as the support thread would make it.
FallingCluster make_cluster(const std::vector<Cell>& cells, uint32_t color = 0x336699) {
    HashTable table;
    hashtable_create(&table, 4, 4, 256);
    hashtable_use_int_keys(&table);
    double sum[3] = {0, 0, 0};
    for (const Cell& c : cells) {
        CellKey key = cell_key(c.x, c.y, c.z);
        hashtable_put(&table, &key, &color);
        sum[0] += c.x;
        sum[1] += c.y;
        sum[2] += c.z;
    }
    FallingCluster cluster;
    cluster_build(&cluster, &table, sum);
    return cluster;
}

FallingCluster* only_cluster() {
    EXPECT_EQ(falling_clusters.count, 1);
    return falling_clusters.count == 1 ? static_cast<FallingCluster*>(entitylist_get(&falling_clusters, 0)) : nullptr;
}

struct BounceCase {
    const char* name;
    float height;       // the pivot's height over the floor's top face (y = 2)
    float hit_speed;    // vertical speed after this step's gravity
    bool hits;
    bool breaks;
    float want_vy;
};

// One cell over a floor at height 1 (top face y = 2); its centre is the pivot, and a hit is
// where this step's move takes that centre below y = 2.
const BounceCase kBounces[] = {
    {"fast hit bounces and flies on", 0.03f, -0.2f, true, false, 0.17f},
    {"slow hit breaks up", 0.03f, -0.1f, true, true, 0.085f},
    {"just too fast to break", 0.03f, -0.118f, true, false, 0.1003f},
    {"nothing below: falls", 5.0f, -0.2f, false, false, -0.2f},
};

TEST(ClustersUpdate, BounceAndBreakUpThresholds) {
    for (const BounceCase& c : kBounces) {
        SCOPED_TRACE(c.name);
        block_world::reset();
        test_world::fill(90, 110, 1, 2, 90, 110);
        FallingCluster cluster = make_cluster({{100, 2, 100}}, 0x0000FF);
        cluster.position[1] = 2.0f + c.height;
        cluster.velocity[0] = 0.5f;
        cluster.velocity[1] = c.hit_speed + kStep;  // gravity takes kStep off first
        cluster.spin = 1;
        channel_put(&cluster_queue, &cluster);

        clusters_update(kStep);
        particles_add_cluster_debris(kNow);

        EXPECT_EQ(channel_count(&cluster_queue), 0) << "taken over";
        if (c.breaks) {
            EXPECT_EQ(falling_clusters.count, 0);
            ASSERT_EQ(particles.count, 2);
            for (int i = 0; i < 2; i++) {
                auto* p = static_cast<Particle*>(entitylist_get(&particles, i));
                EXPECT_NEAR(p->pos[0], 100.5f, 1e-4f);
                EXPECT_NEAR(p->pos[1], 2.0f + c.height, 1e-4f);
                EXPECT_NEAR(p->pos[2], 100.5f, 1e-4f);
                float speed = std::sqrt(p->velocity[0] * p->velocity[0] + p->velocity[1] * p->velocity[1] +
                                        p->velocity[2] * p->velocity[2]);
                EXPECT_NEAR(speed, 2.5f, 1e-4f);
                EXPECT_GE(p->size, 0.25f);
                EXPECT_LE(p->size, 0.4f);
                EXPECT_EQ(p->color, 0x0000FFu);
                EXPECT_EQ(p->kind, PARTICLE_CUBE);
                EXPECT_EQ(p->created_time, kNow);
            }
            continue;
        }
        FallingCluster* f = only_cluster();
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(particles.count, 0);
        EXPECT_NEAR(f->velocity[1], c.want_vy, 1e-4f);
        float spin_sign = c.hits ? -1.0f : 1.0f;  // a hit moves spin from 1 to 2: x-angle now shrinks
        EXPECT_NEAR(f->angles[0], spin_sign * kStep * 75.0f, 1e-4f);
        if (c.hits) {
            EXPECT_EQ(f->spin, 2);
            EXPECT_NEAR(f->velocity[0], 0.425f, 1e-5f);
            EXPECT_FLOAT_EQ(f->position[1], 2.0f + c.height) << "a bounce does not move";
            EXPECT_FLOAT_EQ(f->position[0], 100.5f);
        } else {
            EXPECT_EQ(f->spin, 1);
            EXPECT_NEAR(f->position[1], 2.0f + c.height + c.hit_speed * kStep * 32.0f, 1e-4f);
            EXPECT_NEAR(f->position[0], 100.5f + 0.5f * kStep * 32.0f, 1e-4f);
        }
    }
}

struct TurnCase {
    const char* name;
    float angles[2];
    bool hits;
};

// A bar along x; a post stands two cells south of its middle. Turned 90° about y the bar
// lies along z and reaches the post; turned about x it stays along x.
const TurnCase kTurns[] = {
    {"unturned misses", {0.0f, 0.0f}, false},
    {"turned about y hits", {0.0f, 90.0f}, true},
    {"turned about y the other way hits", {0.0f, -90.0f}, true},
    {"turned about x misses", {90.0f, 0.0f}, false},
};

TEST(ClustersUpdate, CollidesThroughTheTurnedCells) {
    for (const TurnCase& c : kTurns) {
        SCOPED_TRACE(c.name);
        block_world::reset();
        map_set(100, 10, 102, 0x202020);
        map_set(100, 10, 98, 0x202020);
        FallingCluster cluster = make_cluster({{98, 10, 100}, {99, 10, 100}, {100, 10, 100}, {101, 10, 100}, {102, 10, 100}});
        cluster.angles[0] = c.angles[0];
        cluster.angles[1] = c.angles[1];
        cluster.velocity[1] = kStep;  // at rest after gravity
        entitylist_add(&falling_clusters, &cluster);
        clusters_update(kStep);
        particles_add_cluster_debris(kNow);
        // At rest, a hit leaves no vertical speed: it breaks up.
        EXPECT_EQ(falling_clusters.count, c.hits ? 0 : 1);
        EXPECT_EQ(particles.count, c.hits ? 10 : 0);
    }
}

TEST(ClustersUpdate, BrokenClusterScattersFromItsTurnedCells) {
    block_world::reset();
    map_set(100, 10, 101, 0x202020);
    FallingCluster cluster = make_cluster({{99, 10, 100}, {100, 10, 100}, {101, 10, 100}});
    cluster.angles[1] = 90.0f;
    cluster.velocity[1] = kStep;
    entitylist_add(&falling_clusters, &cluster);
    clusters_update(kStep);
    // The cells of the broken cluster are recorded, once, for the game to turn into debris.
    std::vector<ClusterDebris> debris, again;
    clusters_take_debris(&debris);
    clusters_take_debris(&again);
    EXPECT_TRUE(again.empty()) << "taken once";
    ASSERT_EQ(debris.size(), 3u);
    // Turned about y the bar runs along z through x = 100.5: cells at z 99.5, 100.5, 101.5.
    std::vector<float> zs;
    for (const ClusterDebris& d : debris) {
        EXPECT_NEAR(d.pos[0], 100.5f, 1e-4f);
        EXPECT_NEAR(d.pos[1], 10.5f, 1e-4f);
        EXPECT_EQ(d.color, 0x336699u);
        zs.push_back(d.pos[2]);
    }
    std::sort(zs.begin(), zs.end());
    EXPECT_NEAR(zs[0], 99.5f, 1e-4f);
    EXPECT_NEAR(zs[1], 100.5f, 1e-4f);
    EXPECT_NEAR(zs[2], 101.5f, 1e-4f);
    EXPECT_EQ(particles.count, 0) << "particles are the game's to make";
}

// The whole path: a bar loses its hold on a wall, the search makes the cluster, the steps
// take it over, it falls onto the floor, bounces and breaks into two particles per cell.
TEST(ClustersUpdate, BarFallsBouncesAndBreaksUp) {
    block_world::reset();
    test_world::fill(80, 120, 1, 2, 80, 120);
    block_world::build(95, 96, 2, 16, 100, 101);
    block_world::build(96, 101, 15, 16, 100, 101, 0x00FF00);
    block_world::dig(96, 15, 100);
    ASSERT_EQ(block_world::run_support_queue(), 1);

    float now = kNow;
    int bounces = 0;
    float lowest = 100.0f;
    int steps = 0;
    int last_spin = -1;
    for (; steps < 3000 && particles.count == 0; steps++) {
        now += kStep;
        clusters_update(kStep);
        particles_add_cluster_debris(now);  // as the client's step does
        if (falling_clusters.count == 1) {
            FallingCluster* f = only_cluster();
            lowest = std::min(lowest, f->position[1]);
            if (last_spin >= 0 && f->spin != last_spin)
                bounces++;
            last_spin = f->spin;
        }
    }
    EXPECT_EQ(falling_clusters.count, 0);
    EXPECT_EQ(particles.count, 8);
    EXPECT_GE(bounces, 1) << "it bounced before it broke";
    EXPECT_GT(lowest, 2.0f) << "never sank into the floor";
    EXPECT_LT(lowest, 5.0f) << "came down from 15.5";
}

}  // namespace
