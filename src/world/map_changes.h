// map_changes.h — the record of which map columns changed, kept for whoever redraws the map.
#pragma once

#include <cstdint>
#include <vector>

#include "world/vxl.h"

// What changed since the last take: columns in the map frame (x, y), each once, in the order
// they were first marked; or the whole map (a new one replaced it), which covers every column.
struct MapChanges {
    bool all;
    std::vector<uint32_t> columns;  // x | y << 16
};

inline int map_changes_column_x(uint32_t column) {
    return int(column & 0xFFFFu);
}
inline int map_changes_column_y(uint32_t column) {
    return int(column >> 16);
}

// Column (x, y) of the map frame changed; columns outside the map are ignored. Any thread.
void map_changes_mark_column(int x, int y);
// The columns (x, y) of the map cells, under one hold of the record's lock (a removal of many
// cells).
void map_changes_mark_cells(const VxlCell* cells, int count);
// The whole map was replaced. Any thread.
void map_changes_mark_all();
// Moves what was recorded into out (its previous content is dropped) and empties the record;
// false when nothing changed. Any thread.
bool map_changes_take(MapChanges* out);
// Forgets everything recorded (a test's fresh start).
void map_changes_reset();
