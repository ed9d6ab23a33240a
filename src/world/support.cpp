// support.cpp — the support thread: searches from removed cells' neighbours toward the ground
// and turns every structure that cannot reach it into a falling cluster.
#include "world/support.h"

#include <atomic>
#include <cassert>
#include <climits>
#include <thread>

#include "core/blockheap.h"
#include "core/hashtable.h"
#include "core/log.h"
#include "world/cluster.h"
#include "world/map.h"

Channel& support_queue = *new Channel();
Channel& cluster_queue = *new Channel();

namespace {

constexpr int kMapSide = 512;
constexpr int kMapHeight = 64;
// A cell at this height or lower stands on the ground.
constexpr int kGroundY = 1;
constexpr int kFirstBuckets = 256;

// The queue entry that ends the thread (no cell has this height).
constexpr int kStopY = INT_MIN;

std::atomic<bool> thread_running{false};

constexpr int kNeighbours[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};

void record(HashTable* visited, BlockHeap* open, int x, int y, int z) {
    CellKey key = cell_key(x, y, z);
    uint32_t color = map_get_color(x, y, z);
    blockheap_push(open, key);
    if (!hashtable_put(visited, &key, &color))
        FATAL_ALLOC("hashtable_put");
}

// Takes the unsupported cells out of the map and queues them as one cluster.
void make_cluster(HashTable* visited) {
    double sum[3] = {0.0, 0.0, 0.0};
    hashtable_walk(visited, [&](void* key_ptr, void*) {
        CellKey key = *static_cast<const CellKey*>(key_ptr);
        int x = cell_key_x(key), y = cell_key_y(key), z = cell_key_z(key);
        sum[0] += x;
        sum[1] += y;
        sum[2] += z;
        map_set(x, y, z, MAP_REMOVE);
        return false;
    });
    FallingCluster cluster;
    cluster_build(&cluster, visited, sum);
    channel_put(&cluster_queue, &cluster);
}

void support_thread() {
    for (;;) {
        SupportCell cell;
        channel_take(&support_queue, &cell);
        if (cell.y == kStopY)
            break;
        support_check(cell, nullptr);
    }
    thread_running.store(false);
}

}  // namespace

void support_init() {
    channel_create(&support_queue, sizeof(SupportCell), 16);
    channel_create(&cluster_queue, sizeof(FallingCluster), 16);
}

void support_start_thread() {
    assert(!thread_running.load() && "support: thread started twice");
    thread_running.store(true);
    std::thread(support_thread).detach();
}

void support_stop_thread() {
    if (!thread_running.load())
        return;
    SupportCell stop{0, kStopY, 0};
    channel_put(&support_queue, &stop);
    while (thread_running.load())
        std::this_thread::yield();
}

int support_check(SupportCell start, bool* made) {
    if (made)
        *made = false;
    if (start.y < 2 || !map_is_solid(start.x, start.y, start.z))
        return 0;

    HashTable visited;
    hashtable_create(&visited, sizeof(CellKey), sizeof(uint32_t), kFirstBuckets);
    hashtable_use_int_keys(&visited);
    BlockHeap open;
    blockheap_create(&open, kFirstBuckets);
    record(&visited, &open, start.x, start.y, start.z);

    // Lowest known cell first, so a grounded structure is left as soon as it touches down.
    bool grounded = false;
    while (open.count > 0) {
        CellKey cell = blockheap_pop(&open);
        int x = cell_key_x(cell), y = cell_key_y(cell), z = cell_key_z(cell);
        if (y <= kGroundY) {
            grounded = true;
            break;
        }
        for (const auto& d : kNeighbours) {
            int nx = x + d[0], ny = y + d[1], nz = z + d[2];
            // No wrap-around: the search stops at the map's edge although solidity wraps.
            if (nx < 0 || nx >= kMapSide || ny < 0 || ny >= kMapHeight || nz < 0 || nz >= kMapSide)
                continue;
            CellKey key = cell_key(nx, ny, nz);
            if (hashtable_get(&visited, &key))
                continue;
            if (map_is_solid(nx, ny, nz))
                record(&visited, &open, nx, ny, nz);
        }
    }
    int visited_count = visited.count;
    blockheap_free(&open);
    if (grounded) {
        hashtable_free(&visited);
        return visited_count;
    }
    make_cluster(&visited);
    if (made)
        *made = true;
    return visited_count;
}
