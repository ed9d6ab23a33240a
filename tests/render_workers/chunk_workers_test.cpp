// chunk_workers_test.cpp — the mesh workers without OpenGL: every job's result comes back, and
// the result arrays go back to their worker and are reused instead of made anew, an idle grid
// gives their pages back, and a limit on the workers leaves the others waiting.
#include "render/chunk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "common/wait.h"
#include "core/config.h"

namespace {

constexpr int kWorkers = 2;
constexpr int kRebuildJobs = 1088;    // 1024 chunks and the 64 ring corners again
constexpr int kResultsWaiting = 128;  // the most results the workers leave waiting

// Arrays made and not in a pool: held by a waiting result or by a worker for its next one.
int arrays_in_use() {
    const ChunkArrayStats stats = chunk_array_stats();
    return stats.made - stats.spare;
}

// A rebuild taken by a render thread that lets the result queue fill up before it takes
// anything: at every moment the results waiting and one being finished per taking worker are
// all the arrays in use. Returns the results taken, -1 when a wait ran past its bound or more
// workers than `taking` held arrays at a full queue.
int slow_rebuild(int taking = kWorkers) {
    chunk_rebuild_all();
    int taken = 0;
    while (taken < kRebuildJobs) {
        const int expected = std::min(kResultsWaiting, kRebuildJobs - taken);
        if (!test_wait_until([&] { return chunk_results_waiting() >= expected; }))
            return -1;
        if (expected == kResultsWaiting) {
            // The workers finish what they hold and stop at the full queue; taking at once would
            // race them for the last arrays: wait until every taking worker holds its next.
            if (!test_wait_until([&] { return arrays_in_use() >= kResultsWaiting + taking; }))
                return -1;
            if (taking < kWorkers) {
                // A waiting worker would have taken its arrays within microseconds.
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                if (arrays_in_use() != kResultsWaiting + taking)
                    return -1;
            }
        }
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

    // Limited to the first worker: the other waits (and puts back a job it had already taken),
    // the rebuilds are whole, and raising the limit lets it take jobs again.
    chunk_limit_workers(1);
    EXPECT_EQ(slow_rebuild(1), kRebuildJobs);
    EXPECT_EQ(slow_rebuild(1), kRebuildJobs);
    chunk_limit_workers(kWorkers);
    EXPECT_EQ(slow_rebuild(kWorkers), kRebuildJobs);
    EXPECT_EQ(chunk_array_stats().made, first.made);
}

}  // namespace
