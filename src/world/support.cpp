// support.cpp — the support thread: searches from removed cells' neighbours toward the ground
// and turns every structure that cannot reach it into a falling cluster.
#include "world/support.h"

#include <atomic>
#include <cassert>
#include <climits>
#include <cstdint>
#include <shared_mutex>
#include <thread>
#include <vector>

#include "world/cluster.h"
#include "world/coords.h"
#include "world/floating.h"
#include "world/map.h"

Channel& support_queue = *new Channel();
Channel& cluster_queue = *new Channel();

namespace {

// The queue entry that ends the thread (no cell has this height).
constexpr int kStopY = INT_MIN;

// The search itself is the shared rule's; this thread keeps its workspace and turns what
// falls into clusters.
struct SupportState {
    FloatingSearch search;
    std::vector<MapCell> removal;   // a cluster's cells in removal order
    std::vector<CellKey> keys;      // the same cells packed
    std::vector<uint32_t> colors;   // their colours as they were taken out
    std::vector<uint8_t> covered;   // their faces other cells cover
};
SupportState support;

std::atomic<bool> thread_running{false};

// Takes the unsupported cells out of the map in one edit and queues them as one cluster
// (while the search still holds them). Colours are read in that edit: a cluster shows what
// was taken out.
void make_cluster() {
    // Column by column from the highest (y, x) down, each from the lowest cell up: the order
    // cells have always been removed and their columns marked in.
    std::vector<MapCell>& removal = support.removal;
    floating_cells(&support.search, &removal);
    support.keys.clear();
    support.covered.clear();
    // Which faces other cells cover, a column at a time from the search: bit z of each mask.
    uint64_t faces[6] = {};
    int column_x = -1, column_y = -1;
    for (const MapCell& c : removal) {
        if (c.x != column_x || c.y != column_y) {
            column_x = c.x;
            column_y = c.y;
            const uint64_t cells = floating_column(&support.search, c.x, c.y);
            faces[CUBE_FACE_LEFT] = floating_column(&support.search, c.x - 1, c.y);
            faces[CUBE_FACE_RIGHT] = floating_column(&support.search, c.x + 1, c.y);
            faces[CUBE_FACE_BOTTOM] = cells >> 1;  // the cell one deeper
            faces[CUBE_FACE_TOP] = cells << 1;
            faces[CUBE_FACE_BACK] = floating_column(&support.search, c.x, c.y - 1);
            faces[CUBE_FACE_FRONT] = floating_column(&support.search, c.x, c.y + 1);
        }
        unsigned covered = 0;
        for (int f = 0; f < 6; f++)
            covered |= unsigned(faces[f] >> c.z & 1) << f;
        int game[3];
        coords_cell_to_game(c, game);
        support.keys.push_back(cell_key(game[0], game[1], game[2]));
        support.covered.push_back(uint8_t(covered));
    }
    support.colors.resize(removal.size());
    map_remove_cells(removal.data(), int(removal.size()), support.colors.data());
    FallingCluster cluster;
    cluster_build_list(&cluster, support.keys.data(), support.colors.data(), support.covered.data(),
                       int(support.keys.size()));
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
    floating_create(&support.search);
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

void support_queue_cells(const VxlCell* cells, int count) {
    for (int i = 0; i < count; i++) {
        int game[3];
        coords_cell_to_game(cells[i], game);
        SupportCell cell{game[0], game[1], game[2]};
        channel_put(&support_queue, &cell);
    }
}

void support_queue_around(int x, int y, int z) {
    VxlCell around[FLOATING_NEIGHBOURS_MAX];
    int n;
    {
        std::shared_lock lock(map_lock);
        n = floating_neighbours(&map, coords_cell_to_map(x, y, z), around);
    }
    support_queue_cells(around, n);
}

int support_check(SupportCell start, bool* made) {
    if (made)
        *made = false;
    // A height off the map has no map cell (and a far-off one would overflow the conversion).
    if (start.y < 0 || start.y >= MAP_DEPTH)
        return 0;
    VxlCell cell = coords_cell_to_map(start.x, start.y, start.z);
    FloatingVerdict verdict = floating_search(&support.search, &map, &map_lock, cell);
    int visited = support.search.visited;
    if (verdict == FLOATING_FALLS) {
        make_cluster();
        if (made)
            *made = true;
    }
    return visited;
}
