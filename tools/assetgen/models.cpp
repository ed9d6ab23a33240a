// models.cpp — builds the client's voxel models (soldier parts, tools, effects) and writes them as KV6.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "assetgen.h"
#include "kv6_writer.h"
#include "models.h"

namespace {

// [SECTION] palette
constexpr uint32_t SKIN = 0xD8A07A, SKIN_DARK = 0xB8825E, EYE = 0x1C1C26, MOUTH = 0x94584A;
constexpr uint32_t HELMET = 0x56612F, HELMET_DARK = 0x3F4822;
constexpr uint32_t BELT = 0x5A3E24, BUCKLE = 0xC9A640, STRAP = 0x6B4B2C, POUCH = 0x5F5A38;
constexpr uint32_t BOOT = 0x3C2B1E, SOLE = 0x221912;
constexpr uint32_t WOOD = 0x8C5A32, WOOD_DARK = 0x6A4022, RUBBER = 0x2B2826;
constexpr uint32_t METAL = 0x43464D, METAL_DARK = 0x2C2E33, METAL_LIGHT = 0x8E939B, STEEL = 0xA8ADB4;
constexpr uint32_t BRASS = 0xCFA34A, BRASS_DARK = 0x9A7432, COPPER = 0xB5734A;
constexpr uint32_t OLIVE = 0x55632F, OLIVE_DARK = 0x3B4621;
constexpr uint32_t LENS = 0x3D6A8C, GRIP = 0x3A2D25;

constexpr float GRAIN = 0.05f;

// [SECTION] soldier
// Sizes and pivots are the body-part hit boxes, so what is drawn is what is hit.

VoxModel build_head() {
    VoxModel m = vox_create(6, 6, 6, 2.5f, 2.5f, 0.5f);
    vox_box(m, 0, 0, 0, 5, 5, 5, SKIN);
    vox_set(m, 0, 5, 0, VOX_EMPTY);  // jaw line
    vox_set(m, 5, 5, 0, VOX_EMPTY);
    vox_box(m, 0, 0, 4, 5, 5, 5, HELMET);       // helmet crown
    vox_box(m, 0, 0, 3, 5, 1, 3, HELMET);       // it reaches down at the back
    vox_box(m, 0, 5, 4, 5, 5, 4, HELMET_DARK);  // brim over the eyes
    vox_box(m, 0, 0, 3, 0, 5, 3, SKIN_DARK);    // sideburns under the rim
    vox_box(m, 5, 0, 3, 5, 5, 3, SKIN_DARK);
    vox_box(m, 0, 0, 3, 5, 1, 3, HELMET);
    vox_set(m, 1, 5, 3, EYE);
    vox_set(m, 4, 5, 3, EYE);
    vox_box(m, 2, 5, 2, 3, 5, 2, SKIN_DARK);  // shadow of the nose
    vox_box(m, 2, 5, 1, 3, 5, 1, MOUTH);
    vox_set(m, 0, 2, 2, SKIN_DARK);  // ears
    vox_set(m, 5, 2, 2, SKIN_DARK);
    vox_grain(m, GRAIN, 1);
    return m;
}

// Webbing common to both torsos: straps over the shoulders, a belt with pouches.
void torso_gear(VoxModel& m, int h, int front, int back) {
    if (h == 0) {
        vox_box(m, 0, back, 0, 7, front, 0, BELT);
        vox_box(m, 3, front, 0, 4, front, 0, BUCKLE);
        return;
    }
    vox_paint(m, 1, front, h, 1, front, h, STRAP);
    vox_paint(m, 6, front, h, 6, front, h, STRAP);
    vox_paint(m, 1, back, h, 1, back, h, STRAP);
    vox_paint(m, 6, back, h, 6, back, h, STRAP);
    if (h == 1) {
        vox_paint(m, 0, front, 1, 2, front, 1, POUCH);
        vox_paint(m, 5, front, 1, 7, front, 1, POUCH);
    }
}

VoxModel build_torso() {
    VoxModel m = vox_create(8, 4, 9, 3.5f, 1.5f, 9.5f);
    vox_box(m, 0, 0, 0, 7, 3, 8, VOX_TEAM);
    for (int h = 0; h <= 7; h++)
        torso_gear(m, h, 3, 0);
    vox_box(m, 3, 1, 8, 4, 2, 8, SKIN);  // neck
    vox_grain(m, GRAIN, 2);
    return m;
}

VoxModel build_torso_crouched() {
    // Bent forward: shoulders over the front of the box, hips at its back.
    VoxModel m = vox_create(8, 8, 7, 3.5f, 6.5f, 6.5f);
    static const int back_at[7] = {0, 1, 1, 2, 3, 3, 4};
    for (int h = 0; h < 7; h++)
        vox_box(m, 0, back_at[h], h, 7, back_at[h] + 3, h, VOX_TEAM);
    for (int h = 0; h <= 5; h++)
        torso_gear(m, h, back_at[h] + 3, back_at[h]);
    vox_box(m, 3, 5, 6, 4, 6, 6, SKIN);
    vox_grain(m, GRAIN, 3);
    return m;
}

VoxModel build_leg() {
    VoxModel m = vox_create(3, 5, 12, 1.0f, 1.5f, 12.0f);
    vox_box(m, 0, 0, 3, 2, 3, 11, VOX_TEAM);
    vox_box(m, 0, 0, 0, 2, 3, 3, BOOT);
    vox_box(m, 0, 4, 0, 2, 4, 1, BOOT);  // toe cap
    vox_paint(m, 0, 0, 0, 2, 4, 0, SOLE);
    vox_grain(m, GRAIN, 4);
    return m;
}

VoxModel build_leg_crouched() {
    // Thigh forward from the hip, shin down from the knee, foot flat.
    VoxModel m = vox_create(3, 7, 8, 1.0f, 1.5f, 7.0f);
    vox_box(m, 0, 0, 5, 2, 6, 7, VOX_TEAM);
    vox_set(m, 0, 6, 7, VOX_EMPTY);
    vox_set(m, 1, 6, 7, VOX_EMPTY);
    vox_set(m, 2, 6, 7, VOX_EMPTY);
    vox_box(m, 0, 3, 2, 2, 5, 4, VOX_TEAM);
    vox_box(m, 0, 2, 0, 2, 6, 1, BOOT);
    vox_box(m, 0, 3, 2, 2, 5, 2, BOOT);
    vox_paint(m, 0, 2, 0, 2, 6, 0, SOLE);
    vox_grain(m, GRAIN, 5);
    return m;
}

// The arms grid shares its frame with the first arm box: pivot (5.5, -0.5, 5.5). The second box
// is that frame turned -45 degrees about the vertical: (bx, bz) = ((x + z) / sqrt2, (z - x) / sqrt2).
constexpr float ARMS_PX = 5.5f, ARMS_PY = -0.5f, ARMS_PZ = 5.5f;

VoxModel build_arms() {
    VoxModel m = vox_create(13, 11, 6, ARMS_PX, ARMS_PY, ARMS_PZ);
    // Right arm (first box, x -5.5..-3.5): upper arm from the shoulder, forearm level to the grip.
    vox_box(m, 0, 0, 2, 1, 3, 4, VOX_TEAM);
    vox_box(m, 0, 3, 3, 1, 6, 5, VOX_TEAM);
    vox_box(m, 0, 0, 5, 1, 1, 5, VOX_TEAM);  // shoulder
    vox_box(m, 0, 7, 3, 1, 8, 5, SKIN);
    // Left arm (second box): a flat plank from the left shoulder across to the fore-end.
    const float s = std::sqrt(0.5f);
    for (int h = 4; h <= 5; h++)
        for (int y = 0; y < m.ysiz; y++)
            for (int x = 0; x < m.xsiz; x++) {
                float cx = x + 0.5f - ARMS_PX, cz = y + 0.5f - ARMS_PY;
                float bx = (cx + cz) * s, bz = (cz - cx) * s;
                if (bx < 3.5f || bx > 6.5f || bz < -4.25f || bz > 9.75f)
                    continue;
                vox_set(m, x, y, h, bz > 7.0f ? SKIN : VOX_TEAM);
            }
    vox_grain(m, GRAIN, 6);
    return m;
}

VoxModel build_dead() {
    // The standing body put together in one grid, then laid on its back.
    VoxModel body = vox_create(12, 6, 27, 0, 0, 0);
    vox_stamp(body, build_leg(), 2, 1, 0);
    vox_stamp(body, build_leg(), 7, 1, 0);
    vox_stamp(body, build_torso(), 2, 1, 12);
    vox_stamp(body, build_head(), 3, 0, 21);
    for (int side : {0, 10}) {
        vox_box(body, side, 2, 13, side + 1, 3, 20, VOX_TEAM);
        vox_box(body, side, 2, 11, side + 1, 3, 12, SKIN);
    }
    VoxModel m = vox_create(12, 27, 6, 6.0f, 13.5f, 3.0f);
    vox_stamp(m, body, 0, 0, 0, 1);
    return m;
}

// [SECTION] held tools (scale 0.05; the pivot is where the hands hold them, +y points ahead)

VoxModel build_rifle() {
    VoxModel m = vox_create(3, 44, 10, 1.5f, 19.0f, 4.0f);
    vox_box(m, 0, 0, 1, 2, 0, 5, RUBBER);  // butt plate
    for (int y = 1; y <= 11; y++)
        vox_box(m, 0, y, 1 + (y - 1) / 4, 2, y, 5, WOOD);
    vox_box(m, 0, 12, 2, 2, 15, 4, WOOD_DARK);  // wrist of the stock
    vox_box(m, 0, 13, 4, 2, 22, 6, METAL);     // receiver
    vox_box(m, 2, 12, 6, 2, 14, 6, METAL_DARK);  // ejection port, right side
    vox_box(m, 1, 15, 2, 1, 18, 2, METAL_DARK);  // trigger guard
    vox_set(m, 1, 16, 3, METAL_DARK);
    vox_box(m, 0, 17, 1, 2, 19, 3, METAL_DARK);  // magazine
    vox_box(m, 0, 23, 4, 2, 33, 5, WOOD);        // fore-end
    vox_box(m, 1, 23, 6, 1, 43, 6, METAL);       // barrel
    vox_set(m, 1, 43, 6, METAL_DARK);
    vox_set(m, 1, 42, 7, METAL);  // front sight
    vox_box(m, 1, 16, 7, 1, 16, 7, METAL_DARK);  // scope rings
    vox_box(m, 1, 21, 7, 1, 21, 7, METAL_DARK);
    vox_box(m, 0, 14, 8, 2, 23, 9, METAL_DARK);  // scope tube
    vox_box(m, 0, 14, 8, 2, 14, 9, LENS);
    vox_box(m, 0, 23, 8, 2, 23, 9, LENS);
    vox_grain(m, GRAIN, 10);
    return m;
}

VoxModel build_smg() {
    VoxModel m = vox_create(3, 30, 9, 1.5f, 14.0f, 4.0f);
    vox_box(m, 0, 0, 3, 2, 0, 6, METAL_DARK);  // folding wire stock
    vox_box(m, 1, 1, 6, 1, 9, 6, METAL_DARK);
    vox_box(m, 1, 1, 3, 1, 6, 3, METAL_DARK);
    vox_box(m, 1, 6, 4, 1, 8, 4, METAL_DARK);
    vox_box(m, 0, 9, 4, 2, 21, 7, METAL);  // receiver
    vox_box(m, 2, 12, 6, 2, 14, 6, METAL_DARK);  // ejection port
    vox_box(m, 0, 10, 0, 2, 12, 3, GRIP);       // pistol grip, raked back
    vox_box(m, 0, 13, 1, 2, 13, 3, GRIP);
    vox_set(m, 0, 12, 0, VOX_EMPTY);
    vox_set(m, 2, 12, 0, VOX_EMPTY);
    vox_box(m, 1, 14, 2, 1, 16, 2, METAL_DARK);  // trigger guard
    vox_set(m, 1, 14, 3, METAL_DARK);
    vox_box(m, 0, 16, 1, 2, 17, 3, METAL_DARK);  // curved magazine
    vox_box(m, 0, 17, 0, 2, 18, 0, METAL_DARK);
    vox_box(m, 0, 22, 5, 2, 26, 6, METAL);  // barrel shroud with cooling holes
    for (int y = 22; y <= 26; y += 2) {
        vox_set(m, 0, y, 5, METAL_DARK);
        vox_set(m, 2, y, 5, METAL_DARK);
    }
    vox_box(m, 1, 27, 6, 1, 29, 6, METAL_DARK);  // muzzle
    vox_set(m, 1, 25, 7, METAL);  // sights
    vox_set(m, 1, 10, 8, METAL);
    vox_set(m, 1, 10, 7, METAL);
    vox_grain(m, GRAIN, 11);
    return m;
}

VoxModel build_shotgun() {
    VoxModel m = vox_create(3, 42, 8, 1.5f, 18.0f, 4.0f);
    vox_box(m, 0, 0, 1, 2, 0, 5, RUBBER);
    for (int y = 1; y <= 12; y++)
        vox_box(m, 0, y, 1 + (y - 1) / 4, 2, y, 5, WOOD_DARK);
    vox_box(m, 0, 13, 4, 2, 20, 6, METAL);      // receiver
    vox_box(m, 2, 15, 6, 2, 17, 6, METAL_DARK);  // loading port
    vox_box(m, 1, 14, 2, 1, 17, 2, METAL_DARK);  // trigger guard
    vox_set(m, 1, 15, 3, METAL_DARK);
    vox_box(m, 1, 21, 6, 1, 41, 6, METAL_DARK);  // barrel
    vox_box(m, 1, 21, 5, 1, 36, 5, METAL);       // magazine tube under it
    vox_box(m, 0, 24, 4, 2, 31, 5, WOOD);        // pump, ribbed
    for (int y = 25; y <= 31; y += 2)
        vox_paint(m, 0, y, 4, 2, y, 5, WOOD_DARK);
    vox_set(m, 1, 41, 7, BRASS);  // bead sight
    vox_grain(m, GRAIN, 12);
    return m;
}

VoxModel build_spade() {
    // D grip, shaft, and a pointed blade bent up from the socket, so it shows its face when held.
    VoxModel m = vox_create(7, 36, 9, 3.5f, 7.0f, 2.5f);
    vox_box(m, 1, 0, 2, 5, 0, 2, RUBBER);  // D grip
    vox_box(m, 1, 1, 2, 1, 2, 2, WOOD);
    vox_box(m, 5, 1, 2, 5, 2, 2, WOOD);
    vox_box(m, 2, 3, 2, 4, 3, 2, WOOD);
    vox_box(m, 3, 4, 2, 3, 22, 2, WOOD);  // shaft
    vox_paint(m, 3, 6, 2, 3, 9, 2, WOOD_DARK);  // worn where the hands hold it
    vox_box(m, 2, 21, 1, 4, 24, 3, METAL);  // socket
    vox_grain(m, GRAIN, 13);  // the blade stays clean steel
    for (int y = 25; y <= 35; y++) {
        int h = 2 + (y - 25) / 2, below = 2 + std::max(0, y - 26) / 2;  // steps overlap: no gaps
        int half = y <= 31 ? 3 : 3 - (y - 31 + 1) / 2;  // the point
        vox_box(m, 3 - half, y, below, 3 + half, y, h, y >= 33 ? 0x8A7A66 : STEEL);
        if (y <= 31 && half == 3) {
            vox_box(m, 0, y, below + 1, 0, y, h + 1, METAL_LIGHT);  // sides turned up
            vox_box(m, 6, y, below + 1, 6, y, h + 1, METAL_LIGHT);
        }
    }
    return m;
}

VoxModel build_block() {
    // Drawn white and tinted with the player's colour; grey stands in for the tint.
    VoxModel m = vox_create(8, 8, 8, 4.0f, 4.0f, 4.0f);
    vox_box(m, 0, 0, 0, 7, 7, 7, 0x808080);
    return m;
}

VoxModel build_grenade() {
    VoxModel m = vox_create(6, 7, 10, 3.0f, 3.0f, 4.0f);
    for (int h = 0; h <= 6; h++) {
        int lo = (h == 0 || h == 6) ? 1 : 0, hi = 5 - lo;
        for (int y = lo; y <= hi; y++)
            for (int x = lo; x <= hi; x++) {
                bool corner = (x == lo || x == hi) && (y == lo || y == hi);
                if (corner)
                    continue;
                bool groove = h == 2 || h == 4 || x == 2 || y == 2;
                vox_set(m, x, y, h, groove ? OLIVE_DARK : OLIVE);
            }
    }
    vox_box(m, 2, 2, 7, 3, 3, 8, METAL_LIGHT);  // fuse
    vox_box(m, 2, 4, 8, 3, 6, 8, METAL);        // lever over the top and down the side
    vox_box(m, 2, 6, 3, 3, 6, 7, METAL);
    vox_set(m, 1, 2, 8, BRASS);                 // pin ring
    vox_set(m, 0, 2, 8, BRASS);
    vox_set(m, 0, 2, 9, BRASS);
    vox_set(m, 1, 2, 9, BRASS);
    vox_grain(m, GRAIN, 14);
    return m;
}

// [SECTION] game-mode objects (stand on the ground: pivot at the bottom centre)

VoxModel build_intel() {
    VoxModel m = vox_create(7, 3, 6, 3.5f, 1.5f, 0.0f);
    vox_box(m, 0, 0, 0, 6, 2, 3, VOX_TEAM);
    for (int x : {0, 6})
        for (int y : {0, 2})
            for (int h : {0, 3})
                vox_set(m, x, y, h, METAL_LIGHT);  // corner guards
    for (int x : {1, 5})
        for (int y : {0, 2})
            vox_set(m, x, y, 3, BRASS);  // latches
    vox_set(m, 2, 1, 4, GRIP);  // handle
    vox_set(m, 4, 1, 4, GRIP);
    vox_box(m, 2, 1, 5, 4, 1, 5, GRIP);
    vox_grain(m, GRAIN, 20);
    return m;
}

VoxModel build_command_post() {
    VoxModel m = vox_create(8, 8, 14, 4.0f, 4.0f, 0.0f);
    vox_box(m, 0, 0, 0, 7, 7, 0, 0x77736C);  // concrete pad
    vox_box(m, 1, 1, 1, 6, 6, 3, WOOD);      // supply crate
    for (int h = 1; h <= 3; h++)
        if (h != 2)
            vox_paint(m, 1, 1, h, 6, 6, h, WOOD_DARK);
    vox_paint(m, 1, 1, 2, 6, 6, 2, VOX_TEAM);  // team band round the crate
    vox_box(m, 3, 3, 4, 5, 5, 5, OLIVE);        // field radio
    vox_set(m, 4, 3, 5, 0x30C040);
    vox_box(m, 5, 5, 6, 5, 5, 8, METAL_LIGHT);  // its antenna
    vox_box(m, 1, 1, 4, 1, 1, 13, METAL_LIGHT);  // flag pole
    // The flag ripples: its free half stands one cell off the pole's line.
    vox_box(m, 2, 1, 9, 4, 1, 13, VOX_TEAM);
    vox_box(m, 4, 2, 9, 6, 2, 13, VOX_TEAM);
    vox_box(m, 7, 1, 10, 7, 1, 12, VOX_TEAM);
    vox_box(m, 6, 1, 10, 6, 1, 12, VOX_TEAM);
    vox_grain(m, GRAIN, 21);
    return m;
}

// [SECTION] tracers and casings (+y is the direction of travel)

VoxModel tracer(int width, int length, uint32_t head, uint32_t tail) {
    VoxModel m = vox_create(width, length, width, width * 0.5f, length * 0.5f, width * 0.5f);
    for (int y = 0; y < length; y++) {
        float t = float(y) / float(length - 1);
        auto mix = [&](int shift) {
            float a = float((tail >> shift) & 0xFF), b = float((head >> shift) & 0xFF);
            return uint32_t(std::lround(a + (b - a) * t)) << shift;
        };
        vox_box(m, 0, y, 0, width - 1, y, width - 1, mix(16) | mix(8) | mix(0));
    }
    return m;
}

VoxModel build_semi_tracer() { return tracer(2, 24, 0xFFF8D0, 0xD07018); }
VoxModel build_smg_tracer() { return tracer(2, 16, 0xFFF0A0, 0xE08020); }
VoxModel build_shotgun_tracer() { return tracer(1, 10, 0xFFD080, 0xC04010); }

// Round cross-section: the corners of a square grid left empty.
void casing_ring(VoxModel& m, int y0, int y1, int lo, int hi, uint32_t color) {
    for (int h = lo; h <= hi; h++)
        for (int x = lo; x <= hi; x++)
            if (hi - lo < 2 || !((x == lo || x == hi) && (h == lo || h == hi)))
                vox_box(m, x, y0, h, x, y1, h, color);
}

VoxModel build_semi_casing() {
    VoxModel m = vox_create(4, 12, 4, 2.0f, 6.0f, 2.0f);
    vox_box(m, 0, 0, 0, 3, 0, 3, BRASS_DARK);  // rim
    vox_box(m, 1, 0, 1, 2, 0, 2, COPPER);      // primer
    casing_ring(m, 1, 8, 0, 3, BRASS);
    casing_ring(m, 9, 11, 1, 2, BRASS);  // bottle neck
    vox_grain(m, GRAIN, 30);
    return m;
}

VoxModel build_smg_casing() {
    VoxModel m = vox_create(3, 7, 3, 1.5f, 3.5f, 1.5f);
    vox_box(m, 0, 0, 0, 2, 0, 2, BRASS_DARK);
    vox_set(m, 1, 0, 1, COPPER);
    casing_ring(m, 1, 6, 0, 2, BRASS);
    vox_grain(m, GRAIN, 31);
    return m;
}

VoxModel build_shotgun_casing() {
    VoxModel m = vox_create(5, 12, 5, 2.5f, 6.0f, 2.5f);
    vox_box(m, 0, 0, 0, 4, 0, 4, BRASS_DARK);
    vox_box(m, 1, 0, 1, 3, 0, 3, BRASS);
    vox_box(m, 2, 0, 2, 2, 0, 2, COPPER);
    casing_ring(m, 1, 3, 0, 4, BRASS);
    casing_ring(m, 4, 11, 0, 4, 0xB4262A);  // red hull
    casing_ring(m, 11, 11, 0, 4, 0x9A2024);  // folded crimp closing the end
    vox_set(m, 2, 11, 2, 0x5E1216);
    vox_grain(m, GRAIN, 32);
    return m;
}

const ModelSpec kModels[] = {
    {"playerdead", 0.1f, 0, build_dead},
    {"playerhead", 0.1f, 1.2f, build_head},
    {"playertorso", 0.1f, 1.8f, build_torso},
    {"playertorsoc", 0.1f, 1.6f, build_torso_crouched},
    {"playerarms", 0.1f, 2.0f, build_arms},
    {"playerleg", 0.1f, 2.0f, build_leg},
    {"playerlegc", 0.1f, 1.6f, build_leg_crouched},
    {"intel", 0.2f, 0, build_intel},
    {"cp", 0.278f, 0, build_command_post},
    {"semi", 0.05f, 2.25f, build_rifle},
    {"smg", 0.05f, 2.25f, build_smg},
    {"shotgun", 0.05f, 2.25f, build_shotgun},
    {"spade", 0.05f, 2.25f, build_spade},
    {"block", 0.05f, 2.25f, build_block},
    {"grenade", 0.05f, 2.25f, build_grenade},
    {"semitracer", 0.05f, 0, build_semi_tracer},
    {"smgtracer", 0.05f, 0, build_smg_tracer},
    {"shotguntracer", 0.05f, 0, build_shotgun_tracer},
    {"semicasing", 0.0125f, 0, build_semi_casing},
    {"smgcasing", 0.0125f, 0, build_smg_casing},
    {"shotguncasing", 0.0125f, 0, build_shotgun_casing},
};

}  // namespace

std::span<const ModelSpec> models_list() {
    return kModels;
}

const ModelSpec* models_find(const char* name) {
    for (const ModelSpec& s : kModels)
        if (!std::strcmp(s.name, name))
            return &s;
    return nullptr;
}

bool assetgen_models(const std::string& out_dir) {
    std::error_code ec;
    std::filesystem::create_directories(out_dir + "/kv6", ec);
    bool ok = true;
    for (const ModelSpec& s : kModels) {
        VoxModel m = s.build();
        ok = kv6_writer_save(m, out_dir + "/kv6/" + s.name + ".kv6") && ok;
    }
    return ok;
}
