// support.cpp — the support thread: searches from removed cells' neighbours toward the ground
// and turns every structure that cannot reach it into a falling cluster.
#include "world/support.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <shared_mutex>
#include <thread>
#include <vector>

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

// The visited table answers "seen?" for every neighbour of every cell, and its nodes lie
// all over the heap. A bit per cell mirrors its keys: one 64-bit word per column (bit Y),
// the same layout as the map's own bit set, so neighbours share cache lines. Only the words
// a search touched are cleared after it.
struct SupportState {
    uint64_t* seen;                // kMapSide * kMapSide words, index x + kMapSide * Z
    std::vector<uint32_t> touched;  // words made non-zero by the running search
    std::vector<uint32_t> removal;  // the cells of a cluster in removal order
};
SupportState support;

std::atomic<bool> thread_running{false};

bool seen(int x, int y, int z) {
    return support.seen[uint32_t(x) + uint32_t(kMapSide) * uint32_t(z)] >> y & 1u;
}

void mark_seen(int x, int y, int z) {
    uint32_t word = uint32_t(x) + uint32_t(kMapSide) * uint32_t(z);
    if (support.seen[word] == 0)
        support.touched.push_back(word);
    support.seen[word] |= uint64_t(1) << y;
}

void clear_seen() {
    for (uint32_t word : support.touched)
        support.seen[word] = 0;
    support.touched.clear();
}

constexpr int kNeighbours[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};

void record(HashTable* visited, BlockHeap* open, CellKey key, uint32_t color) {
    blockheap_push(open, key);
    mark_seen(cell_key_x(key), cell_key_y(key), cell_key_z(key));
    // The mirror said the cell is new: no lookup needed before the insert.
    if (!hashtable_put_new(visited, &key, &color))
        FATAL_ALLOC("hashtable_put");
}

// The solid, not yet visited neighbours of one cell with their colours, read under one hold
// of the map's read lock (edits may still come between two cells of the search).
int new_neighbours(int x, int y, int z, CellKey keys[6], uint32_t colors[6]) {
    int n = 0;
    std::shared_lock lock(map_lock);
    for (const auto& d : kNeighbours) {
        int nx = x + d[0], ny = y + d[1], nz = z + d[2];
        // No wrap-around: the search stops at the map's edge although solidity wraps.
        if (nx < 0 || nx >= kMapSide || ny < 0 || ny >= kMapHeight || nz < 0 || nz >= kMapSide)
            continue;
        // Air is never recorded, so testing it first gives the same set as looking up first.
        if (seen(nx, ny, nz) || !map_is_solid_locked(nx, ny, nz))
            continue;
        keys[n] = cell_key(nx, ny, nz);
        colors[n] = map_get_color_locked(nx, ny, nz);
        n++;
    }
    return n;
}

// The store's colour lists are sorted by map key (Z, then x, then depth): removing from the
// highest key down keeps each list's moved tail short. The result does not depend on the order.
uint32_t removal_order(CellKey key) {
    return uint32_t(cell_key_z(key)) << 20 | uint32_t(cell_key_x(key)) << 8 | uint32_t(kMapHeight - 1 - cell_key_y(key));
}

bool seen_cell(int x, int y, int z) {
    return x >= 0 && x < kMapSide && z >= 0 && z < kMapSide && y >= 0 && y < kMapHeight && seen(x, y, z);
}

// Takes the unsupported cells out of the map and queues them as one cluster (while the
// mirror of the visited set still holds them).
void make_cluster(HashTable* visited) {
    double sum[3] = {0.0, 0.0, 0.0};
    std::vector<uint32_t>& order = support.removal;
    order.clear();
    hashtable_walk(visited, [&](void* key_ptr, void*) {
        CellKey key = *static_cast<const CellKey*>(key_ptr);
        sum[0] += cell_key_x(key);
        sum[1] += cell_key_y(key);
        sum[2] += cell_key_z(key);
        order.push_back(removal_order(key));
        return false;
    });
    std::sort(order.begin(), order.end(), [](uint32_t a, uint32_t b) { return a > b; });
    for (uint32_t k : order)
        map_set(int(k >> 8 & 0xFFFu), kMapHeight - 1 - int(k & 0xFFu), int(k >> 20), MAP_REMOVE);
    FallingCluster cluster;
    cluster_build(&cluster, visited, sum, seen_cell);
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
    support.seen = static_cast<uint64_t*>(std::calloc(size_t(kMapSide) * kMapSide, sizeof(uint64_t)));
    if (!support.seen)
        FATAL_ALLOC("support_init");
    support.touched.reserve(4096);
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
    // Cells outside the map (queued by an explosion near the edge) are never searched.
    if (start.x < 0 || start.x >= kMapSide || start.z < 0 || start.z >= kMapSide || start.y >= kMapHeight)
        return 0;
    if (start.y < 2 || !map_is_solid(start.x, start.y, start.z))
        return 0;

    HashTable visited;
    hashtable_create(&visited, sizeof(CellKey), sizeof(uint32_t), kFirstBuckets);
    hashtable_use_int_keys(&visited);
    BlockHeap open;
    blockheap_create(&open, kFirstBuckets);
    record(&visited, &open, cell_key(start.x, start.y, start.z), map_get_color(start.x, start.y, start.z));

    // Lowest known cell first, so a grounded structure is left as soon as it touches down.
    bool grounded = false;
    while (open.count > 0) {
        CellKey cell = blockheap_pop(&open);
        int x = cell_key_x(cell), y = cell_key_y(cell), z = cell_key_z(cell);
        if (y <= kGroundY) {
            grounded = true;
            break;
        }
        CellKey keys[6];
        uint32_t colors[6];
        int n = new_neighbours(x, y, z, keys, colors);
        for (int i = 0; i < n; i++)
            record(&visited, &open, keys[i], colors[i]);
    }
    int visited_count = visited.count;
    blockheap_free(&open);
    if (grounded) {
        clear_seen();
        hashtable_free(&visited);
        return visited_count;
    }
    make_cluster(&visited);
    clear_seen();
    if (made)
        *made = true;
    return visited_count;
}
