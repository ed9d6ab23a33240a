// block_damage_draw.h — the darkening over the blocks the local player has damaged.
#pragma once

#include "render/tesselator.h"

// Clears t (VERTEX_INT) and gives it the six faces of each damaged cell that still counts at
// now (game/block_damage.h), in black, its alpha growing with the damage (255 at 100 would be
// black; trunc(damage * 1.9125) keeps the block's colour showing through).
void block_damage_build_overlay(Tesselator* t, float now);
