// support.h — the support check: finds structures that no longer reach the ground, on a
// thread of its own, and hands them over as falling clusters.
#pragma once

#include "core/channel.h"
#include "world/vxl.h"

// One queued cell, client frame.
struct SupportCell {
    int x, y, z;
};

// Never destroyed: the support thread may still wait on them while the process exits.
// Cells whose support must be checked (SupportCell entries).
extern Channel& support_queue;
// Clusters made by the support thread, waiting for the main thread (FallingCluster entries).
extern Channel& cluster_queue;

// Start-up: both queues with room for 16. falling_clusters must exist first.
void support_init();
// Starts the support thread; it takes cells from support_queue for the rest of the run.
void support_start_thread();
// Queues the entry that ends the support thread and waits until it has ended (tests and
// benchmarks, which share one process between cases).
void support_stop_thread();

// Queues the cells an edit asks to check (map frame, as an EditResult lists them).
void support_queue_cells(const VxlCell* cells, int count);
// After the cell (client frame) was removed: queues the neighbours the floating rule names
// (world/floating.h), reading the map under its read lock.
void support_queue_around(int x, int y, int z);

// One search from the cell with the shared rule (world/floating.h): when the structure holding
// it reaches no cell at Y <= 1, its cells are removed from the map and one cluster of them goes
// into cluster_queue. Returns the cells visited (0 for a skipped cell); *made (may be null)
// tells whether a cluster was made.
int support_check(SupportCell cell, bool* made);
