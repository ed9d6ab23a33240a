// floating.cpp — the search from a cell toward the ground that decides whether its structure falls.
#include "world/floating.h"

#include <algorithm>
#include <cassert>
#include <cstdlib>

#include "core/log.h"

namespace {

constexpr int kFirstBuckets = 256;
// Cells searched per hold of the map's read lock.
constexpr int kCellsPerHold = 32;
// Cells the first, unordered flood may record before the ordered search takes over: it
// bounds what a grounded structure costs twice.
constexpr int kFloodLimit = 8192;
// A packed cell's height (63 - z) at or below this stands on the ground.
constexpr int kGroundHeight = coords_height_of_depth(FLOATING_GROUND_DEPTH);

// A packed cell: height (63 - z) in bits 0-7, so the heap ordered by the low byte takes the
// deepest cell first; x in bits 8-19, y from bit 20.
using Key = uint32_t;
constexpr Key key_of(int x, int y, int z) {
    return uint32_t(y) << 20 | uint32_t(x) << 8 | uint32_t(coords_height_of_depth(z));
}
constexpr int key_x(Key k) { return int(k >> 8 & 0xFFFu); }
constexpr int key_y(Key k) { return int(k >> 20); }
constexpr int key_height(Key k) { return int(k & 0xFFu); }
constexpr int key_z(Key k) { return coords_depth_of_height(key_height(k)); }

constexpr uint32_t column_word(int x, int y) { return uint32_t(x) + uint32_t(MAP_SIDE) * uint32_t(y); }

bool in_map(VxlCell c) {
    return c.x >= 0 && c.x < MAP_SIDE && c.y >= 0 && c.y < MAP_SIDE && c.z >= 0 && c.z < MAP_DEPTH;
}

// The read side of the lock for one stretch of the search; nothing for a caller without one.
class ReadHold {
public:
    explicit ReadHold(std::shared_mutex* lock) : lock_(lock) {
        if (lock_)
            lock_->lock_shared();
    }
    ~ReadHold() {
        if (lock_)
            lock_->unlock_shared();
    }
    ReadHold(const ReadHold&) = delete;
    ReadHold& operator=(const ReadHold&) = delete;

private:
    std::shared_mutex* lock_;
};

void mark_seen(FloatingSearch* s, int x, int y, int z) {
    uint32_t word = column_word(x, y);
    if (s->seen[word] == 0)
        s->touched.push_back(word);
    s->seen[word] |= uint64_t(1) << z;
}

void clear_seen(FloatingSearch* s) {
    for (uint32_t word : s->touched)
        s->seen[word] = 0;
    s->touched.clear();
}

inline void record(FloatingSearch* s, Key key) {
    blockheap_push(&s->open, key);
    mark_seen(s, key_x(key), key_y(key), key_z(key));
    s->visited++;
}

// The map's words when the search may read its columns straight from them: a 512 x 512 x 64
// map, every real one. Read again at each hold of the lock (a new map may have come in).
const uint32_t* direct_words(const VxlMap* map) {
    return map->size_x == unsigned(MAP_SIDE) && map->size_y == unsigned(MAP_SIDE) && map->size_z == unsigned(MAP_DEPTH)
               ? map->geometry
               : nullptr;
}

// Column (x, y) inside the map: from the words when given, else through the store's query.
inline uint64_t column(const uint32_t* words, const VxlMap* map, int x, int y) {
    if (!words)
        return vxl_column(map, x, y);
    uint32_t w = column_word(x, y);
    return words[2 * w] | uint64_t(words[2 * w + 1]) << 32;
}

// The solid, not yet visited neighbours of one cell, in the order +x, -x, above, below, +y,
// -y; the caller holds the map's read lock. Each neighbouring column is read once, and the
// tests are masks rather than branches: which neighbours are new follows no pattern.
inline int new_neighbours(const FloatingSearch* s, const uint32_t* words, const VxlMap* map, int x, int y, int z,
                          Key keys[6]) {
    // A side outside the map reads the cell's own column and is masked off.
    const uint64_t east = x + 1 < MAP_SIDE, west = x > 0, up = z > 0, down = z + 1 < MAP_DEPTH;
    const uint64_t south = y + 1 < MAP_SIDE, north = y > 0;
    const int xe = x + int(east), xw = x - int(west), ys = y + int(south), yn = y - int(north);
    const uint64_t* seen = s->seen;
    const uint64_t own = column(words, map, x, y), own_seen = seen[column_word(x, y)];
    // Above: z - 1, below: z + 1 (shift counts kept in range, the mask decides).
    const int za = (z + 63) & 63, zb = (z + 1) & 63;
    const uint64_t found[6] = {
        ((column(words, map, xe, y) & ~seen[column_word(xe, y)]) >> z) & east,
        ((column(words, map, xw, y) & ~seen[column_word(xw, y)]) >> z) & west,
        ((own & ~own_seen) >> za) & up,
        ((own & ~own_seen) >> zb) & down,
        ((column(words, map, x, ys) & ~seen[column_word(x, ys)]) >> z) & south,
        ((column(words, map, x, yn) & ~seen[column_word(x, yn)]) >> z) & north,
    };
    // Steps in the packed key; a side that is masked off may wrap its key, which is then not kept.
    const Key key = key_of(x, y, z);
    const Key cells[6] = {key + (1u << 8), key - (1u << 8), key + 1, key - 1, key + (1u << 20), key - (1u << 20)};
    int n = 0;
    for (int i = 0; i < 6; i++) {
        keys[n] = cells[i];
        n += int(found[i]);
    }
    return n;
}

// Deepest known cell first, so a grounded structure is left as soon as it touches down.
bool search_reaches_ground(FloatingSearch* s, const VxlMap* map, std::shared_mutex* lock, VxlCell start) {
    s->visited = 0;
    blockheap_clear(&s->open);
    record(s, key_of(start.x, start.y, start.z));
    while (s->open.count > 0) {
        ReadHold hold(lock);
        const uint32_t* words = direct_words(map);
        for (int held = 0; held < kCellsPerHold && s->open.count > 0; held++) {
            Key cell = blockheap_pop(&s->open);
            if (key_height(cell) <= kGroundHeight)
                return true;
            Key keys[6];
            int n = new_neighbours(s, words, map, key_x(cell), key_y(cell), key_z(cell), keys);
            for (int i = 0; i < n; i++)
                record(s, keys[i]);
        }
    }
    return false;
}

// The same set of cells in any order: true as soon as one on the ground is found, or when
// the structure is larger than the flood is let to go.
bool flood_reaches_ground(FloatingSearch* s, const VxlMap* map, std::shared_mutex* lock, VxlCell start) {
    std::vector<Key>& stack = s->stack;
    stack.clear();
    s->visited = 1;
    mark_seen(s, start.x, start.y, start.z);
    stack.push_back(key_of(start.x, start.y, start.z));
    while (!stack.empty()) {
        ReadHold hold(lock);
        const uint32_t* words = direct_words(map);
        for (int held = 0; held < kCellsPerHold && !stack.empty(); held++) {
            Key cell = stack.back();
            stack.pop_back();
            const int height = key_height(cell);
            Key keys[6];
            int n = new_neighbours(s, words, map, key_x(cell), key_y(cell), key_z(cell), keys);
            s->visited += n;
            if (s->visited > kFloodLimit)
                return true;
            Key below = 0;
            bool has_below = false;
            for (int i = 0; i < n; i++) {
                int h = key_height(keys[i]);
                if (h <= kGroundHeight)
                    return true;
                mark_seen(s, key_x(keys[i]), key_y(keys[i]), key_z(keys[i]));
                if (h < height) {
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

void floating_create(FloatingSearch* s) {
    s->seen = static_cast<uint64_t*>(std::calloc(size_t(MAP_SIDE) * MAP_SIDE, sizeof(uint64_t)));
    if (!s->seen)
        FATAL_ALLOC("floating_create");
    s->touched.reserve(4096);
    blockheap_create(&s->open, kFirstBuckets);
    s->visited = 0;
}

void floating_free(FloatingSearch* s) {
    std::free(s->seen);
    s->seen = nullptr;
    blockheap_free(&s->open);
    s->touched = {};
    s->stack = {};
    s->removal = {};
}

int floating_neighbours(const VxlMap* map, VxlCell removed, VxlCell out[FLOATING_NEIGHBOURS_MAX]) {
    const VxlCell around[FLOATING_NEIGHBOURS_MAX] = {
        {removed.x + 1, removed.y, removed.z}, {removed.x - 1, removed.y, removed.z},
        {removed.x, removed.y + 1, removed.z}, {removed.x, removed.y - 1, removed.z},
        {removed.x, removed.y, removed.z + 1}, {removed.x, removed.y, removed.z - 1},
    };
    int n = 0;
    for (const VxlCell& c : around)
        if (in_map(c) && c.z < FLOATING_GROUND_DEPTH && vxl_is_solid(map, c.x, c.y, c.z))
            out[n++] = c;
    return n;
}

FloatingVerdict floating_search(FloatingSearch* s, const VxlMap* map, std::shared_mutex* lock, VxlCell start) {
    assert(s->seen && "floating: search used before floating_create");
    clear_seen(s);
    s->visited = 0;
    // Cells outside the map (queued by an explosion near the edge) are never searched.
    if (!in_map(start) || start.z >= FLOATING_GROUND_DEPTH)
        return FLOATING_SKIPPED;
    {
        ReadHold hold(lock);
        if (!vxl_is_solid(map, start.x, start.y, start.z))
            return FLOATING_SKIPPED;
    }
    // Most searches that find no ground walk a whole structure: a plain depth-first flood
    // (below first) finds out more cheaply than the ordered search. Only when it touches the
    // ground, or grows past its limit, does the ordered search run (for its exact count of
    // visited cells, or for the large structure's answer).
    if (!flood_reaches_ground(s, map, lock, start))
        return FLOATING_FALLS;
    clear_seen(s);
    if (!search_reaches_ground(s, map, lock, start))
        return FLOATING_FALLS;
    return FLOATING_GROUNDED;
}

uint64_t floating_column(const FloatingSearch* s, int x, int y) {
    return x >= 0 && x < MAP_SIDE && y >= 0 && y < MAP_SIDE ? s->seen[column_word(x, y)] : 0;
}

void floating_cells(FloatingSearch* s, std::vector<VxlCell>* out) {
    out->clear();
    // The columns the search touched are exactly the structure's: sorted, they give the order.
    std::vector<uint32_t>& columns = s->touched;
    std::sort(columns.begin(), columns.end(), [](uint32_t a, uint32_t b) { return a > b; });
    for (uint32_t word : columns) {
        int x = int(word % MAP_SIDE), y = int(word / MAP_SIDE);
        for (uint64_t bits = s->seen[word]; bits; bits &= ~(uint64_t(1) << (63 - __builtin_clzll(bits))))
            out->push_back(VxlCell{x, y, 63 - __builtin_clzll(bits)});
    }
}

int floating_drop(FloatingSearch* s, VxlMap* map, const VxlCell* starts, int count) {
    int removed = 0;
    for (int i = 0; i < count; i++) {
        if (floating_search(s, map, nullptr, starts[i]) != FLOATING_FALLS)
            continue;
        floating_cells(s, &s->removal);
        vxl_remove_cells(map, s->removal.data(), s->removal.size());
        removed += int(s->removal.size());
    }
    clear_seen(s);
    return removed;
}
