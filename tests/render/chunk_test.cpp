// chunk_test.cpp — the chunk grid without workers: worker count, marking rules, rebuild order.
#include "render/chunk.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

#include "core/config.h"

namespace {

using ChunkSet = std::set<std::pair<int, int>>;

// One grid for the whole binary, with no workers so the queue can be read back.
class ChunkGrid : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static bool done = false;
        if (done)
            return;
        done = true;
        config_defaults();
        static VxlMap map{};
        ASSERT_TRUE(vxl_create(&map, 512, 512, 64, nullptr, 0));
        chunk_init(&map, 0);
    }
    void SetUp() override {
        chunk_update_all();
        drain();
    }
    static std::vector<ChunkJob> drain() {
        std::vector<ChunkJob> jobs(4096);
        jobs.resize(size_t(chunk_take_jobs(jobs.data(), int(jobs.size()))));
        return jobs;
    }
    static ChunkSet flushed() {
        chunk_update_all();
        ChunkSet out;
        for (const ChunkJob& j : drain()) {
            EXPECT_EQ(j.chunk, chunk_get(j.x, j.y));
            out.insert({j.x, j.y});
        }
        return out;
    }
};

TEST(ChunkWorkers, CountFollowsTheProcessors) {
    const std::pair<int, int> cases[] = {{1, 1}, {2, 1}, {3, 1}, {4, 2}, {8, 4}, {31, 15}, {32, 16}, {64, 16}};
    for (auto [processors, workers] : cases)
        EXPECT_EQ(chunk_worker_count(processors), workers) << processors << " processors";
}

TEST_F(ChunkGrid, BlockUpdateMarksEveryChunkThatReadsTheColumn) {
    struct Case {
        int x, y, ao;
        ChunkSet want;
    };
    const Case cases[] = {
        {20, 20, 0, {{1, 1}}},
        {16, 5, 0, {{1, 0}, {0, 0}}},
        {15, 5, 0, {{0, 0}, {1, 0}}},
        {0, 5, 0, {{0, 0}, {31, 0}}},    // wraps west
        {511, 5, 0, {{31, 0}, {0, 0}}},  // wraps east
        {5, 0, 0, {{0, 0}, {0, 31}}},
        {5, 511, 0, {{0, 31}, {0, 0}}},
        {16, 16, 0, {{1, 1}, {0, 1}, {1, 0}}},
        {16, 16, 1, {{1, 1}, {0, 1}, {1, 0}, {0, 0}}},  // the diagonal only with occlusion
        {15, 15, 1, {{0, 0}, {1, 0}, {0, 1}, {1, 1}}},
        {16, 15, 1, {{1, 0}, {0, 0}, {1, 1}, {0, 1}}},
        {0, 0, 1, {{0, 0}, {31, 0}, {0, 31}, {31, 31}}},        // diagonal across both seams
        {511, 511, 1, {{31, 31}, {0, 31}, {31, 0}, {0, 0}}},
        // Sunlight reaches nine columns towards +y: the next chunk row shades from y = 7 on.
        {5, 6, 0, {{0, 0}}},
        {5, 7, 0, {{0, 0}, {0, 1}}},
        {5, 503, 0, {{0, 31}, {0, 0}}},  // and wraps
    };
    for (const Case& c : cases) {
        settings.ambient_occlusion = c.ao;
        chunk_block_update(c.x, c.y);
        EXPECT_EQ(flushed(), c.want) << "column " << c.x << "," << c.y << " ao " << c.ao;
    }
    settings.ambient_occlusion = 0;
}

TEST_F(ChunkGrid, MarksAreCoalescedUntilTheFlush) {
    for (int i = 0; i < 50; i++)
        chunk_block_update(20 + i % 3, 18 + i % 5);  // sunlight reach stays in the chunk
    EXPECT_EQ(chunk_pending_count(), 1);
    EXPECT_EQ(flushed(), (ChunkSet{{1, 1}}));
    EXPECT_EQ(chunk_pending_count(), 0);
    EXPECT_TRUE(drain().empty());
}

TEST_F(ChunkGrid, RebuildDropsQueuedJobsAndQueuesRingsFromTheCentre) {
    chunk_block_update(100, 100);
    chunk_update_all();  // a queued job the rebuild drops
    chunk_rebuild_all();
    std::vector<ChunkJob> jobs = drain();
    ASSERT_EQ(jobs.size(), 1088u);  // 1024 chunks, the four corners of each of 16 rings twice
    const std::pair<int, int> first[8] = {{15, 15}, {15, 16}, {15, 15}, {16, 15},
                                          {16, 15}, {16, 16}, {15, 16}, {16, 16}};
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(std::make_pair(jobs[size_t(i)].x, jobs[size_t(i)].y), first[i]) << "job " << i;
    ChunkSet all;
    int ring = 0;
    for (const ChunkJob& j : jobs) {
        all.insert({j.x, j.y});
        // Ring of a chunk: how far its square reaches out from the centre four.
        int r = std::max({15 - j.x, j.x - 16, 15 - j.y, j.y - 16});
        ASSERT_GE(r, ring) << "chunk " << j.x << "," << j.y << " after ring " << ring;
        ring = r;
    }
    EXPECT_EQ(all.size(), 1024u);
    EXPECT_EQ(ring, 15);
}


// The map's change record drives the same marks as the column updates it stands for, and a
// whole-map change rebuilds every chunk, whatever columns came with it.
TEST_F(ChunkGrid, MapChangesMarkTheChunksOfTheirColumns) {
    struct Case {
        const char* name;
        bool all;
        std::vector<uint32_t> columns;  // x | y << 16
        size_t want_jobs;
        ChunkSet want;
    };
    const Case cases[] = {
        {"one column", false, {20 | 20u << 16}, 1, {{1, 1}}},
        {"a seam column", false, {0 | 5u << 16}, 2, {{0, 0}, {31, 0}}},
        {"two columns", false, {20 | 20u << 16, 40 | 20u << 16}, 2, {{1, 1}, {2, 1}}},
        {"the whole map", true, {20 | 20u << 16}, 1088, {}},
    };
    for (const Case& c : cases) {
        map_changes_reset();
        if (c.all)
            map_changes_mark_all();
        for (uint32_t column : c.columns)
            map_changes_mark_column(map_changes_column_x(column), map_changes_column_y(column));
        chunk_update_changes();
        std::vector<ChunkJob> jobs = drain();
        EXPECT_EQ(jobs.size(), c.want_jobs) << c.name;
        if (!c.all) {
            ChunkSet got;
            for (const ChunkJob& j : jobs)
                got.insert({j.x, j.y});
            EXPECT_EQ(got, c.want) << c.name;
        }
        MapChanges left;
        EXPECT_FALSE(map_changes_take(&left)) << c.name << ": the record is emptied";
    }
}

}  // namespace
