// map_changes.cpp — the changed-column record: a list in marking order and a bit per column.
#include "world/map_changes.h"

#include <bitset>
#include <mutex>

#include "world/coords.h"

namespace {

// Between holds of the lock, a column's bit is set exactly when the column is in the list.
struct MapChangesState {
    std::mutex lock;
    bool all = false;
    std::vector<uint32_t> columns;
    // A column already in the list: marking it again records nothing.
    std::bitset<MAP_SIDE * MAP_SIDE> marked;
};

MapChangesState& changes = *new MapChangesState();  // never destroyed: the support thread may mark at exit

// Undoes the list's packing to find the bit: 0x00020003 is x 3, y 2, so bit 2 * 512 + 3 = 1027.
size_t bit_of(uint32_t column) {
    return size_t(map_changes_column_y(column)) * MAP_SIDE + size_t(map_changes_column_x(column));
}

// The caller holds the lock. The range test must come first, since the bit index is computed
// unchecked.
void mark_locked(int x, int y) {
    if (x < 0 || x >= MAP_SIDE || y < 0 || y >= MAP_SIDE)
        return;
    const size_t bit = size_t(y) * MAP_SIDE + size_t(x);
    if (changes.marked[bit])
        return;
    changes.marked[bit] = true;
    changes.columns.push_back(uint32_t(x) | uint32_t(y) << 16);
}

void clear_locked() {
    // Walks the list, so it must run before the list is emptied.
    for (uint32_t c : changes.columns)
        changes.marked[bit_of(c)] = false;
    changes.columns.clear();
    changes.all = false;
}

}  // namespace

void map_changes_mark_column(int x, int y) {
    std::lock_guard guard(changes.lock);
    mark_locked(x, y);
}

// A count of zero or less marks nothing.
void map_changes_mark_cells(const VxlCell* cells, int count) {
    std::lock_guard guard(changes.lock);
    for (int i = 0; i < count; i++)
        mark_locked(cells[i].x, cells[i].y);
}

void map_changes_mark_all() {
    std::lock_guard guard(changes.lock);
    changes.all = true;
}

bool map_changes_take(MapChanges* out) {
    out->all = false;
    out->columns.clear();
    std::lock_guard guard(changes.lock);
    if (!changes.all && changes.columns.empty())
        return false;
    out->all = changes.all;
    // The record continues with out's vector, which was emptied above, so its storage is reused.
    out->columns.swap(changes.columns);
    // A bit left set here would make later marks of that column vanish.
    for (uint32_t c : out->columns)
        changes.marked[bit_of(c)] = false;
    changes.all = false;
    return true;
}

void map_changes_reset() {
    std::lock_guard guard(changes.lock);
    clear_locked();
}
