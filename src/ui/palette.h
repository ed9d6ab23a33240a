// palette.h — the block colour keys: stepping through the 8 × 8 palette and sampling a colour
// from the world.
#pragma once

#include <cstdint>

// The cell of the palette (column 0..7 left to right, row 0..7 top to bottom) whose colour is
// exactly rgb; false when the colour is not in the palette.
bool palette_find(const uint8_t rgb[3], int* column, int* row);
// The colour one step from rgb: dx columns and dy rows, wrapping within 0..7. A colour that is
// not in the palette becomes the grey (111, 111, 111) instead.
void palette_step(const uint8_t rgb[3], int dx, int dy, uint8_t out[3]);
// The colour under the local player's crosshair within 128 blocks: a block's own colour, darkened
// while it carries damage; a player's block colour; the sky (fog colour) when nothing is hit.
void palette_sample(float now, uint8_t out[3]);
