// vox.h — dense voxel grids the model builders draw into before they are encoded as KV6.
#pragma once

#include <cstdint>
#include <vector>

// Cells hold 0x00RRGGBB; pure black (0) is the team-coloured part of a model.
constexpr uint32_t VOX_EMPTY = 0xFFFFFFFFu;
constexpr uint32_t VOX_TEAM = 0x000000u;

// Axes as the builders think of them: x across, y forward (the model's front is +y), h up from
// the bottom layer. The KV6 encoder turns h into the file's downward z.
struct VoxModel {
    int xsiz = 0, ysiz = 0, zsiz = 0;
    float xpivot = 0, ypivot = 0, zpivot = 0;  // zpivot measured from the bottom, like the hit boxes
    std::vector<uint32_t> cells;               // index x + xsiz * (y + ysiz * h)
};

VoxModel vox_create(int xsiz, int ysiz, int zsiz, float xpivot, float ypivot, float zpivot);
bool vox_inside(const VoxModel& m, int x, int y, int h);
// Out-of-grid reads are empty and out-of-grid writes are dropped, so shapes may overhang.
uint32_t vox_get(const VoxModel& m, int x, int y, int h);
void vox_set(VoxModel& m, int x, int y, int h, uint32_t color);
// Inclusive corners, in any order.
void vox_box(VoxModel& m, int x0, int y0, int h0, int x1, int y1, int h1, uint32_t color);
// Recolours only cells that are already filled.
void vox_paint(VoxModel& m, int x0, int y0, int h0, int x1, int y1, int h1, uint32_t color);
// Copies every filled cell of part into m at offset (ox, oy, oh), optionally turned by a
// quarter turns about the x axis first: (y, h) -> (zsiz-1-h, y) per turn, which lays a
// standing part on its back with its front facing up.
void vox_stamp(VoxModel& m, const VoxModel& part, int ox, int oy, int oh, int quarter_turns_x = 0);
// Per-cell brightness noise of up to ±amount (0..1) from a hash of the cell and the seed;
// team-coloured cells stay pure black and no other cell becomes black.
void vox_grain(VoxModel& m, float amount, uint32_t seed);

// Small deterministic hash used by every generator for noise.
uint32_t vox_hash(uint32_t a, uint32_t b = 0, uint32_t c = 0, uint32_t d = 0);
// Scales each channel of an 0x00RRGGBB colour, clamped to 0..255.
uint32_t vox_shade(uint32_t color, float factor);
