// chunk_workers_test.cpp — the mesh workers without OpenGL: every job's result comes back, and
// the result arrays go back to their worker and are reused instead of made anew, and an idle
// grid gives their pages back.
#include "render/chunk.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "common/wait.h"
#include "core/config.h"

namespace {

constexpr int kWorkers = 2;
constexpr int kRebuildJobs = 1088;    // 1024 chunks and the 64 ring corners again
constexpr int kResultsWaiting = 128;  // the most results the workers leave waiting

// A rebuild taken by a render thread that lets the result queue fill up before it takes
// anything: at every moment the results waiting and one being finished per worker are all the
// arrays in use. Returns the results taken, -1 when a wait ran past its bound.
int slow_rebuild() {
    chunk_rebuild_all();
    int taken = 0;
    while (taken < kRebuildJobs) {
        const int expected = std::min(kResultsWaiting, kRebuildJobs - taken);
        if (!test_wait_until([&] { return chunk_results_waiting() >= expected; }))
            return -1;
        // The workers finish what they hold and stop at the full queue; taking at once would
        // race them for the last arrays: wait until every worker has made its result's arrays.
        if (expected == kResultsWaiting &&
            !test_wait_until([] { return chunk_array_stats().made >= kResultsWaiting + kWorkers; }))
            return -1;
        taken += chunk_discard_results();
    }
    return test_wait_until([] { return chunk_idle(); }) ? taken : -1;
}

TEST(ChunkWorkers, RebuildsReuseTheArraysOfTheirWorkersAndTheIdleGridGivesTheirPagesBack) {
    config_defaults();
    static VxlMap map{};
    ASSERT_TRUE(vxl_create(&map, 512, 512, 64, nullptr, 0));
    chunk_init(&map, kWorkers);

    EXPECT_EQ(slow_rebuild(), kRebuildJobs);
    // The full queue and one result per worker held every array there ever was; all are back.
    const ChunkArrayStats first = chunk_array_stats();
    EXPECT_EQ(first.made, kResultsWaiting + kWorkers);
    EXPECT_EQ(first.spare, first.made);

    // The same pace again: nothing new is allocated, every array comes back to a pool.
    EXPECT_EQ(slow_rebuild(), kRebuildJobs);
    const ChunkArrayStats second = chunk_array_stats();
    EXPECT_EQ(second.made, first.made);
    EXPECT_EQ(second.spare, second.made);
    EXPECT_GT(second.spare_resident_bytes, 0u);  // the meshes written into them

    // Idle for the frames the trim waits for: the spares stay, their pages go back.
    for (int frame = 0; frame < 8; frame++)
        EXPECT_EQ(chunk_discard_results(), 0);
    const ChunkArrayStats trimmed = chunk_array_stats();
    EXPECT_EQ(trimmed.made, first.made);
    EXPECT_EQ(trimmed.spare, trimmed.made);
    EXPECT_EQ(trimmed.spare_resident_bytes, 0u);

    // A later burst after the trim is meshed into the kept spares.
    chunk_block_update(100, 100);
    chunk_update_all();
    int taken = 0;
    ASSERT_TRUE(test_wait_until([&] {
        taken += chunk_discard_results();
        return chunk_idle();
    }));
    EXPECT_GT(taken, 0);
    const ChunkArrayStats later = chunk_array_stats();
    EXPECT_EQ(later.made, first.made);
    EXPECT_EQ(later.spare, later.made);
    EXPECT_GT(later.spare_resident_bytes, 0u);
}

}  // namespace
