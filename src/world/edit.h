// edit.h — the block edits client and server share: build, destroy, the spade's column of
// three, the grenade's 3 x 3 x 3 cube, and the line of blocks with its walk.
#pragma once

#include <cstdint>

#include "world/floating.h"
#include "world/vxl.h"

// Map frame throughout (world/coords.h): x, y horizontal 0..511, z depth 0 (top) .. 63
// (bottom): the cells of the store as the wire carries them, so a packet's cells come in
// unchanged. Colours are the memory order 0x00BBGGRR (core/color.h).
//
// The rules do not lock: the client passes its map holding the write side of map_lock, the
// server its own live map. They only change the store; what the caller must do about an
// edit (redraw, debris, sound, the support check) is recorded in the EditResult.

// Block actions as the wire numbers them.
enum EditAction : uint8_t {
    EDIT_BUILD = 0,   // one cell in the builder's colour (a solid cell takes the new colour)
    EDIT_DESTROY = 1, // one cell
    EDIT_COLUMN = 2,  // depths z + 1, z and z - 1
    EDIT_CUBE = 3,    // the 27 cells around the centre
};

// Cells a block line holds at most.
constexpr int EDIT_LINE_MAX = 64;
// Cells an action removes at most (the cube).
constexpr int EDIT_REMOVED_MAX = 27;
// Cells one edit changes at most (a line).
constexpr int EDIT_CHANGED_MAX = EDIT_LINE_MAX;
// Cells whose support one edit asks to check at most: each removed cell's neighbours, once.
constexpr int EDIT_CHECKS_MAX = EDIT_REMOVED_MAX * FLOATING_NEIGHBOURS_MAX;

// What an edit did, in the order it did it.
struct EditResult {
    int changed_count;  // cells built, recoloured or removed: their columns look different
    VxlCell changed[EDIT_CHANGED_MAX];
    int built_count;    // of those, the cells that were air and are solid now
    int removed_count;  // the cells removed, with their colours from before (0x00BBGGRR)
    VxlCell removed[EDIT_REMOVED_MAX];
    uint32_t removed_colors[EDIT_REMOVED_MAX];
    int check_count;    // solid cells next to a removed one, after the edit: search from these
    VxlCell checks[EDIT_CHECKS_MAX];
};

// The cells of the straight line from `from` to `to`, walked with integer errors only (ties
// step z, then y before x); at most EDIT_LINE_MAX cells, stopping before a step that would
// leave the map. out (room for EDIT_LINE_MAX) may be null to count only. A start outside the
// map gives no cells. Any ends are taken (the walk's sums do not overflow).
int edit_block_line(VxlCell from, VxlCell to, VxlCell* out);

// Applies a block action at the cell; any position is taken, cells off the map are skipped.
// Removals spare the ground (depths 62 and 63) and air; a build may go anywhere on the map.
// False (nothing done, *out empty) for an action past EDIT_CUBE.
bool edit_action(VxlMap* map, uint8_t action, VxlCell cell, uint32_t color, EditResult* out);
// The line of blocks from `from` to `to`: every air cell of the walk becomes solid in the
// colour, solid ones keep theirs (a line of one cell too).
void edit_line(VxlMap* map, VxlCell from, VxlCell to, uint32_t color, EditResult* out);
