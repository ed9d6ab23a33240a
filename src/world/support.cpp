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

// The search keeps its visited cells in a list and answers "seen?" from a bit per cell: one
// 64-bit word per column (bit Y), the same layout as the map's own bit set, so neighbours
// share cache lines. Only the words a search touched are cleared after it. The cluster's
// table is made once, from the list, when the search found no ground.
struct SupportState {
    uint64_t* seen;                 // kMapSide * kMapSide words, index x + kMapSide * Z
    std::vector<uint32_t> touched;  // words made non-zero by the running search
    std::vector<CellKey> visited;   // in the order they were found
    std::vector<uint32_t> colors;   // of visited, read when each was found
    std::vector<MapCell> removal;   // a cluster's cells in removal order
    BlockHeap open;
};
SupportState support;

std::atomic<bool> thread_running{false};

uint32_t column_word(int x, int z) {
    return uint32_t(x) + uint32_t(kMapSide) * uint32_t(z);
}

bool seen(int x, int y, int z) {
    return support.seen[column_word(x, z)] >> y & 1u;
}

void mark_seen(int x, int y, int z) {
    uint32_t word = column_word(x, z);
    if (support.seen[word] == 0)
        support.touched.push_back(word);
    support.seen[word] |= uint64_t(1) << y;
}

void clear_seen() {
    for (uint32_t word : support.touched)
        support.seen[word] = 0;
    support.touched.clear();
}

void record(CellKey key, uint32_t color) {
    blockheap_push(&support.open, key);
    mark_seen(cell_key_x(key), cell_key_y(key), cell_key_z(key));
    support.visited.push_back(key);
    support.colors.push_back(color);
}

// The solid, not yet visited neighbours of one cell with their colours, in the order
// +x, -x, +Y, -Y, +Z, -Z, read under one hold of the map's read lock (edits may still come
// between two cells of the search). Each neighbouring column is read once.
int new_neighbours(int x, int y, int z, CellKey keys[6], uint32_t colors[6]) {
    // No wrap-around: the search stops at the map's edge although solidity wraps.
    const int around[6][3] = {{x + 1, y, z}, {x - 1, y, z}, {x, y + 1, z}, {x, y - 1, z}, {x, y, z + 1}, {x, y, z - 1}};
    const bool inside[6] = {x + 1 < kMapSide, x > 0, y + 1 < kMapHeight, y > 0, z + 1 < kMapSide, z > 0};
    // Air is never recorded, so testing "seen" first gives the same set as looking up first.
    unsigned wanted = 0;
    for (int i = 0; i < 6; i++)
        if (inside[i] && !seen(around[i][0], around[i][1], around[i][2]))
            wanted |= 1u << i;
    if (!wanted)
        return 0;
    int n = 0;
    std::shared_lock lock(map_lock);
    uint64_t own = (wanted & 0xCu) ? map_column_locked(x, z) : 0;
    for (int i = 0; i < 6; i++) {
        if (!(wanted >> i & 1))
            continue;
        const int* c = around[i];
        uint64_t column = (i == 2 || i == 3) ? own : map_column_locked(c[0], c[2]);
        if (!(column >> (kMapHeight - 1 - c[1]) & 1))
            continue;
        keys[n] = cell_key(c[0], c[1], c[2]);
        colors[n] = map_get_color_locked(c[0], c[1], c[2]);
        n++;
    }
    return n;
}

// The faces of a cell that other visited cells cover, from the mirror.
unsigned covered_faces(int x, int y, int z) {
    uint64_t column = support.seen[column_word(x, z)];
    unsigned covered = 0;
    if (y > 0 && (column >> (y - 1) & 1))
        covered |= 1u << CUBE_FACE_BOTTOM;
    if (y + 1 < kMapHeight && (column >> (y + 1) & 1))
        covered |= 1u << CUBE_FACE_TOP;
    if (x > 0 && seen(x - 1, y, z))
        covered |= 1u << CUBE_FACE_LEFT;
    if (x + 1 < kMapSide && seen(x + 1, y, z))
        covered |= 1u << CUBE_FACE_RIGHT;
    if (z > 0 && seen(x, y, z - 1))
        covered |= 1u << CUBE_FACE_BACK;
    if (z + 1 < kMapSide && seen(x, y, z + 1))
        covered |= 1u << CUBE_FACE_FRONT;
    return covered;
}

// Takes the unsupported cells out of the map in one edit and queues them as one cluster
// (while the mirror of the visited set still holds them).
void make_cluster() {
    // Column by column from the highest (Z, x) down, each from the lowest cell up: the order
    // cells have always been removed and their columns marked in.
    std::vector<uint32_t>& columns = support.touched;
    std::sort(columns.begin(), columns.end(), [](uint32_t a, uint32_t b) { return a > b; });
    std::vector<MapCell>& removal = support.removal;
    removal.clear();
    for (uint32_t word : columns) {
        int x = int(word % kMapSide), z = int(word / kMapSide);
        for (uint64_t bits = support.seen[word]; bits; bits &= bits - 1)
            removal.push_back(MapCell{x, z, kMapHeight - 1 - __builtin_ctzll(bits)});
    }
    map_remove_cells(removal.data(), int(removal.size()));
    FallingCluster cluster;
    cluster_build_list(&cluster, support.visited.data(), support.colors.data(), int(support.visited.size()),
                       covered_faces);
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
    blockheap_create(&support.open, kFirstBuckets);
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

    support.visited.clear();
    support.colors.clear();
    blockheap_clear(&support.open);
    record(cell_key(start.x, start.y, start.z), map_get_color(start.x, start.y, start.z));

    // Lowest known cell first, so a grounded structure is left as soon as it touches down.
    bool grounded = false;
    while (support.open.count > 0) {
        CellKey cell = blockheap_pop(&support.open);
        int x = cell_key_x(cell), y = cell_key_y(cell), z = cell_key_z(cell);
        if (y <= kGroundY) {
            grounded = true;
            break;
        }
        CellKey keys[6];
        uint32_t colors[6];
        int n = new_neighbours(x, y, z, keys, colors);
        for (int i = 0; i < n; i++)
            record(keys[i], colors[i]);
    }
    int visited_count = int(support.visited.size());
    if (!grounded) {
        make_cluster();
        if (made)
            *made = true;
    }
    clear_seen();
    return visited_count;
}
