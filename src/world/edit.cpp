// edit.cpp — block actions and block lines applied to a map store, with what they changed.
#include "world/edit.h"

#include <algorithm>
#include <cstdlib>

#include "world/coords.h"

namespace {

static_assert(EDIT_REMOVED_MAX <= EDIT_CHANGED_MAX, "edit: an action's removals fit the changed cells");

// Errors of an axis that does not move: large enough that it never wins a step.
constexpr int64_t kIdleIncrement = 0x1FFFFF;
constexpr int64_t kIdleError = 0xFFFFF;

bool in_map(int64_t x, int64_t y, int64_t z) {
    return x >= 0 && x < MAP_SIDE && y >= 0 && y < MAP_SIDE && z >= 0 && z < MAP_DEPTH;
}

// The store keeps the memory order; a built cell has no shade byte, and a file's cell loses
// its shade byte when its colour is handed out.
uint32_t store_color(uint32_t color) {
    return color & 0xFFFFFFu;
}
uint32_t memory_color(uint32_t stored) {
    return stored & 0xFFFFFFu;
}

void clear(EditResult* out) {
    out->changed_count = 0;
    out->built_count = 0;
    out->removed_count = 0;
    out->check_count = 0;
}

void set_cell(VxlMap* map, VxlCell c, uint32_t color, EditResult* out) {
    bool was_solid = vxl_is_solid(map, c.x, c.y, c.z);
    vxl_set(map, c.x, c.y, c.z, store_color(color));
    out->changed[out->changed_count++] = c;
    out->built_count += !was_solid;
}

// Ground and air stay; anything else goes, its colour noted first.
void remove_cell(VxlMap* map, int64_t x, int64_t y, int64_t z, EditResult* out) {
    if (!in_map(x, y, z) || z >= FLOATING_GROUND_DEPTH || !vxl_is_solid(map, int(x), int(y), int(z)))
        return;
    const VxlCell c{int(x), int(y), int(z)};
    int i = out->removed_count++;
    out->removed[i] = c;
    out->removed_colors[i] = memory_color(vxl_get_color(map, c.x, c.y, c.z));
    out->changed[out->changed_count++] = c;
    vxl_remove(map, c.x, c.y, c.z);
}

// Once every cell is gone: their solid neighbours, each once, in the order of the removals.
void note_checks(const VxlMap* map, EditResult* out) {
    for (int i = 0; i < out->removed_count; i++) {
        VxlCell around[FLOATING_NEIGHBOURS_MAX];
        int n = floating_neighbours(map, out->removed[i], around);
        for (int k = 0; k < n; k++) {
            const VxlCell& c = around[k];
            bool listed = std::any_of(out->checks, out->checks + out->check_count,
                                      [&](const VxlCell& o) { return o.x == c.x && o.y == c.y && o.z == c.z; });
            if (!listed)
                out->checks[out->check_count++] = c;
        }
    }
}

}  // namespace

int edit_block_line(VxlCell from, VxlCell to, VxlCell* out) {
    // The ends come from packets: 64-bit arithmetic keeps far-off ends from overflowing,
    // and a start outside the map is refused rather than stored.
    if (!in_map(from.x, from.y, from.z))
        return 0;
    int64_t pos[3] = {from.x, from.y, from.z};
    const int64_t end[3] = {to.x, to.y, to.z};
    int64_t d[3], s[3], a[3];
    for (int k = 0; k < 3; k++) {
        d[k] = end[k] - pos[k];
        s[k] = d[k] >= 0 ? 1 : -1;
        a[k] = std::llabs(d[k]);
    }
    int dominant = (a[0] >= a[1] && a[0] >= a[2]) ? 0 : (a[1] >= a[2] ? 1 : 2);
    // Errors in 1/1024 of a cell.
    int64_t length = d[dominant] * 1024;

    int64_t increment[3], error[3];
    for (int k = 0; k < 3; k++) {
        if (k == dominant) {
            increment[k] = 1024;
            error[k] = 512;
        } else if (d[k] != 0) {
            increment[k] = std::llabs(length / d[k]);
            error[k] = increment[k] >> 1;
        } else {
            increment[k] = kIdleIncrement;
            error[k] = kIdleError;
        }
        if (s[k] == 1)
            error[k] = increment[k] - error[k];
    }

    int count = 0;
    for (;;) {
        if (out)
            out[count] = VxlCell{int(pos[0]), int(pos[1]), int(pos[2])};
        count++;
        if (count == EDIT_LINE_MAX)
            return count;
        if (pos[0] == end[0] && pos[1] == end[1] && pos[2] == end[2])
            return count;
        int k;
        if (error[2] <= std::min(error[0], error[1]))
            k = 2;
        else if (error[0] < error[1])
            k = 0;
        else
            k = 1;
        pos[k] += s[k];
        error[k] += increment[k];
        if (!in_map(pos[0], pos[1], pos[2]))
            return count;
    }
}

bool edit_action(VxlMap* map, uint8_t action, VxlCell cell, uint32_t color, EditResult* out) {
    clear(out);
    const int64_t x = cell.x, y = cell.y, z = cell.z;
    switch (action) {
    case EDIT_BUILD:
        if (in_map(x, y, z))
            set_cell(map, cell, color, out);
        return true;
    case EDIT_DESTROY:
        remove_cell(map, x, y, z, out);
        break;
    case EDIT_COLUMN:
        for (int64_t depth = z + 1; depth >= z - 1; depth--)
            remove_cell(map, x, y, depth, out);
        break;
    case EDIT_CUBE:
        for (int64_t cx = x - 1; cx <= x + 1; cx++)
            for (int64_t cy = y - 1; cy <= y + 1; cy++)
                for (int64_t cz = z - 1; cz <= z + 1; cz++)
                    remove_cell(map, cx, cy, cz, out);
        break;
    default:
        return false;
    }
    note_checks(map, out);
    return true;
}

void edit_line(VxlMap* map, VxlCell from, VxlCell to, uint32_t color, EditResult* out) {
    clear(out);
    VxlCell cells[EDIT_LINE_MAX];
    int n = edit_block_line(from, to, cells);
    for (int i = 0; i < n; i++)
        if (!vxl_is_solid(map, cells[i].x, cells[i].y, cells[i].z))
            set_cell(map, cells[i], color, out);
}
