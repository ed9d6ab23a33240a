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
// Cells searched per hold of the map's read lock.
constexpr int kCellsPerHold = 32;
// Cells the first, unordered flood may record before the ordered search takes over: it
// bounds what a grounded structure costs twice.
constexpr int kFloodLimit = 8192;

// The queue entry that ends the thread (no cell has this height).
constexpr int kStopY = INT_MIN;

// The search's visited set is a bit per cell: one 64-bit word per column (bit Y), the same
// layout as the map's own bit set, so neighbours share cache lines. Only the words a search
// touched are cleared after it. The cluster's table is made once, from the touched columns,
// when the search found no ground.
struct SupportState {
    uint64_t* seen;                 // kMapSide * kMapSide words, index x + kMapSide * Z
    std::vector<uint32_t> touched;  // words made non-zero by the running search
    int visited;                    // cells recorded by the running search
    std::vector<MapCell> removal;   // a cluster's cells in removal order
    std::vector<CellKey> keys;      // the same cells packed
    std::vector<uint32_t> colors;   // their colours as they were taken out
    std::vector<uint8_t> covered;   // their faces other cells cover
    std::vector<CellKey> stack;     // the flood's cells still to expand
    BlockHeap open;
};
SupportState support;

std::atomic<bool> thread_running{false};

uint32_t column_word(int x, int z) {
    return uint32_t(x) + uint32_t(kMapSide) * uint32_t(z);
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

inline void record(CellKey key) {
    blockheap_push(&support.open, key);
    mark_seen(cell_key_x(key), cell_key_y(key), cell_key_z(key));
    support.visited++;
}

// Column (x, Z) of the map: straight from its words when it is the client's 512 x 512 x 64
// map (words not null), else through the store's query.
inline uint64_t map_column(const uint32_t* words, int x, int z) {
    if (!words)
        return map_column_locked(x, z);
    uint32_t w = column_word(x, z);
    return words[2 * w] | uint64_t(words[2 * w + 1]) << 32;
}

// The solid, not yet visited neighbours of one cell, in the order +x, -x, +Y, -Y, +Z, -Z;
// the caller holds the map's read lock. Each neighbouring column is read once, and the
// tests are masks rather than branches: which neighbours are new follows no pattern.
inline int new_neighbours(const uint32_t* words, int x, int y, int z, CellKey keys[6]) {
    // No wrap-around: the search stops at the map's edge although solidity wraps. A side
    // outside the map reads the cell's own column and is masked off.
    const uint64_t east = x + 1 < kMapSide, west = x > 0, up = y + 1 < kMapHeight, down = y > 0;
    const uint64_t south = z + 1 < kMapSide, north = z > 0;
    const int xe = x + int(east), xw = x - int(west), zs = z + int(south), zn = z - int(north);
    const uint64_t* seen = support.seen;
    // The map's column holds height Y at bit coords_depth_of_height(Y), the mirror at bit Y.
    const int depth = kMapHeight - 1 - y;
    const uint64_t own = map_column(words, x, z), own_seen = seen[column_word(x, z)];
    const uint64_t found[6] = {
        (map_column(words, xe, z) >> depth & ~(seen[column_word(xe, z)] >> y)) & east,
        (map_column(words, xw, z) >> depth & ~(seen[column_word(xw, z)] >> y)) & west,
        // Above: depth - 1, below: depth + 1 (shift counts kept in range, the mask decides).
        (own >> ((depth + 63) & 63) & ~(own_seen >> ((y + 1) & 63))) & up,
        (own >> ((depth + 1) & 63) & ~(own_seen >> ((y + 63) & 63))) & down,
        (map_column(words, x, zs) >> depth & ~(seen[column_word(x, zs)] >> y)) & south,
        (map_column(words, x, zn) >> depth & ~(seen[column_word(x, zn)] >> y)) & north,
    };
    // Steps in the packed key (Y in bits 0-7, x from bit 8, Z from bit 20); a side that is
    // masked off may wrap its key, which is then not kept.
    const CellKey key = cell_key(x, y, z);
    const CellKey cells[6] = {key + (1u << 8), key - (1u << 8), key + 1, key - 1, key + (1u << 20), key - (1u << 20)};
    int n = 0;
    for (int i = 0; i < 6; i++) {
        keys[n] = cells[i];
        n += int(found[i]);
    }
    return n;
}

// The map's words when new_neighbours may read them directly.
const uint32_t* map_words_locked() {
    return map.size_x == uint32_t(kMapSide) && map.size_y == uint32_t(kMapSide) && map.size_z == uint32_t(kMapHeight)
               ? map.geometry
               : nullptr;
}

// The mirror's bits of column (x, Z), none outside the map.
uint64_t seen_column(int x, int z) {
    return x >= 0 && x < kMapSide && z >= 0 && z < kMapSide ? support.seen[column_word(x, z)] : 0;
}

// Takes the unsupported cells out of the map in one edit and queues them as one cluster
// (while the mirror of the visited set still holds them). Colours are read in that edit: a
// cluster shows what was taken out.
void make_cluster() {
    // Column by column from the highest (Z, x) down, each from the lowest cell up: the order
    // cells have always been removed and their columns marked in.
    std::vector<uint32_t>& columns = support.touched;
    std::sort(columns.begin(), columns.end(), [](uint32_t a, uint32_t b) { return a > b; });
    // Which faces other cells cover, a column at a time from the mirror: bit Y of each mask.
    std::vector<MapCell>& removal = support.removal;
    removal.clear();
    support.keys.clear();
    support.covered.clear();
    for (uint32_t word : columns) {
        int x = int(word % kMapSide), z = int(word / kMapSide);
        uint64_t cells = support.seen[word];
        uint64_t faces[6];
        faces[CUBE_FACE_LEFT] = seen_column(x - 1, z);
        faces[CUBE_FACE_RIGHT] = seen_column(x + 1, z);
        faces[CUBE_FACE_BOTTOM] = cells << 1;
        faces[CUBE_FACE_TOP] = cells >> 1;
        faces[CUBE_FACE_BACK] = seen_column(x, z - 1);
        faces[CUBE_FACE_FRONT] = seen_column(x, z + 1);
        for (uint64_t bits = cells; bits; bits &= bits - 1) {
            int y = __builtin_ctzll(bits);
            unsigned covered = 0;
            for (int f = 0; f < 6; f++)
                covered |= unsigned(faces[f] >> y & 1) << f;
            removal.push_back(MapCell{x, z, kMapHeight - 1 - y});
            support.keys.push_back(cell_key(x, y, z));
            support.covered.push_back(uint8_t(covered));
        }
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

namespace {

// Lowest known cell first, so a grounded structure is left as soon as it touches down.
// The read lock is held for a few cells at a time: edits still come in between, and the
// search does not pay for a lock per cell.
bool search_reaches_ground(SupportCell start) {
    support.visited = 0;
    blockheap_clear(&support.open);
    record(cell_key(start.x, start.y, start.z));
    while (support.open.count > 0) {
        std::shared_lock lock(map_lock);
        const uint32_t* words = map_words_locked();
        for (int held = 0; held < kCellsPerHold && support.open.count > 0; held++) {
            CellKey cell = blockheap_pop(&support.open);
            int x = cell_key_x(cell), y = cell_key_y(cell), z = cell_key_z(cell);
            if (y <= kGroundY)
                return true;
            CellKey keys[6];
            int n = new_neighbours(words, x, y, z, keys);
            for (int i = 0; i < n; i++)
                record(keys[i]);
        }
    }
    return false;
}

// The same set of cells in any order: true as soon as one at ground height is found, or
// when the structure is larger than the flood is let to go.
bool flood_reaches_ground(SupportCell start) {
    std::vector<CellKey>& stack = support.stack;
    stack.clear();
    support.visited = 1;
    CellKey first = cell_key(start.x, start.y, start.z);
    mark_seen(start.x, start.y, start.z);
    stack.push_back(first);
    while (!stack.empty()) {
        std::shared_lock lock(map_lock);
        const uint32_t* words = map_words_locked();
        for (int held = 0; held < kCellsPerHold && !stack.empty(); held++) {
            CellKey cell = stack.back();
            stack.pop_back();
            int x = cell_key_x(cell), y = cell_key_y(cell), z = cell_key_z(cell);
            CellKey keys[6];
            int n = new_neighbours(words, x, y, z, keys);
            support.visited += n;
            if (support.visited > kFloodLimit)
                return true;
            CellKey below = 0;
            bool has_below = false;
            for (int i = 0; i < n; i++) {
                int ny = cell_key_y(keys[i]);
                if (ny <= kGroundY)
                    return true;
                mark_seen(cell_key_x(keys[i]), ny, cell_key_z(keys[i]));
                if (ny < y) {
                    below = keys[i];
                    has_below = true;
                } else {
                    stack.push_back(keys[i]);
                }
            }
            if (has_below)
                stack.push_back(below);  // taken next: the shortest way to the ground
        }
    }
    return false;
}

}  // namespace

int support_check(SupportCell start, bool* made) {
    if (made)
        *made = false;
    // Cells outside the map (queued by an explosion near the edge) are never searched.
    if (start.x < 0 || start.x >= kMapSide || start.z < 0 || start.z >= kMapSide || start.y >= kMapHeight)
        return 0;
    if (start.y < 2 || !map_is_solid(start.x, start.y, start.z))
        return 0;

    // Most checks that find no ground walk a whole structure: a plain depth-first flood
    // (below first) finds out more cheaply than the ordered search. Only when it touches the
    // ground, or grows past its limit, does the ordered search run (for its exact count of
    // visited cells, or for the large structure's answer).
    bool grounded = flood_reaches_ground(start);
    if (grounded) {
        clear_seen();
        grounded = search_reaches_ground(start);
    }
    int visited_count = support.visited;
    if (!grounded) {
        make_cluster();
        if (made)
            *made = true;
    }
    clear_seen();
    return visited_count;
}
