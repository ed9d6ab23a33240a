// vox.cpp — dense voxel grids the model builders draw into before they are encoded as KV6.
#include "vox.h"

#include <algorithm>
#include <cassert>
#include <cmath>

// Fills, recolours, combines and roughens dense colour grids held in one flat array. A model
// starts as all-empty cells, and the drawing functions then change it in call order, later writes
// replacing earlier ones. After creation, cells are reached only through vox_get and vox_set, so
// the bounds test lives in one place. Grain goes last, since it scales whatever colours are
// present and later drawing would cover it.
VoxModel vox_create(int xsiz, int ysiz, int zsiz, float xpivot, float ypivot, float zpivot) {
    assert(xsiz > 0 && ysiz > 0 && zsiz > 0 && "vox: empty grid");
    VoxModel m;
    m.xsiz = xsiz;
    m.ysiz = ysiz;
    m.zsiz = zsiz;
    m.xpivot = xpivot;
    m.ypivot = ypivot;
    m.zpivot = zpivot;
    m.cells.assign(size_t(xsiz) * ysiz * zsiz, VOX_EMPTY);
    return m;
}

bool vox_inside(const VoxModel& m, int x, int y, int h) {
    return x >= 0 && y >= 0 && h >= 0 && x < m.xsiz && y < m.ysiz && h < m.zsiz;
}

uint32_t vox_get(const VoxModel& m, int x, int y, int h) {
    if (!vox_inside(m, x, y, h))
        return VOX_EMPTY;
    // x runs fastest, then y, then h: in a 4 x 3 x 2 grid, cell (1, 2, 1) is at 1 + 4 * (2 + 3 *
    // 1) = 21. vox_set must use the same formula.
    return m.cells[size_t(x) + size_t(m.xsiz) * (size_t(y) + size_t(m.ysiz) * h)];
}

void vox_set(VoxModel& m, int x, int y, int h, uint32_t color) {
    if (vox_inside(m, x, y, h))
        m.cells[size_t(x) + size_t(m.xsiz) * (size_t(y) + size_t(m.ysiz) * h)] = color;
}

void vox_box(VoxModel& m, int x0, int y0, int h0, int x1, int y1, int h1, uint32_t color) {
    for (int h = std::min(h0, h1); h <= std::max(h0, h1); h++)
        for (int y = std::min(y0, y1); y <= std::max(y0, y1); y++)
            for (int x = std::min(x0, x1); x <= std::max(x0, x1); x++)
                vox_set(m, x, y, h, color);
}

void vox_paint(VoxModel& m, int x0, int y0, int h0, int x1, int y1, int h1, uint32_t color) {
    for (int h = std::min(h0, h1); h <= std::max(h0, h1); h++)
        for (int y = std::min(y0, y1); y <= std::max(y0, y1); y++)
            for (int x = std::min(x0, x1); x <= std::max(x0, x1); x++)
                if (vox_get(m, x, y, h) != VOX_EMPTY)
                    vox_set(m, x, y, h, color);
}

void vox_stamp(VoxModel& m, const VoxModel& part, int ox, int oy, int oh, int quarter_turns_x) {
    // C++ remainders keep the sign, so the second step brings negative turns into 0..3: -1 becomes
    // 3.
    int turns = ((quarter_turns_x % 4) + 4) % 4;
    for (int h = 0; h < part.zsiz; h++)
        for (int y = 0; y < part.ysiz; y++)
            for (int x = 0; x < part.xsiz; x++) {
                uint32_t c = vox_get(part, x, y, h);
                // Empty cells are skipped, so holes in the part leave what m already holds; team
                // black is 0, not empty, and is copied.
                if (c == VOX_EMPTY)
                    continue;
                // Turn about x inside the part's own box so offsets keep meaning "corner".
                int ty = y, th = h, ys = part.ysiz, zs = part.zsiz;
                for (int t = 0; t < turns; t++) {
                    int ny = zs - 1 - th, nh = ty;
                    ty = ny;
                    th = nh;
                    // The next turn needs the turned box's extents. With ysiz 2 and zsiz 5, cell
                    // (1, 0) goes to (4, 1), then with zs now 2 to (0, 4).
                    std::swap(ys, zs);
                }
                vox_set(m, ox + x, oy + ty, oh + th, c);
            }
}

uint32_t vox_hash(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    uint32_t h = 0x9E3779B9u ^ a;
    for (uint32_t v : {b, c, d}) {
        h ^= v + 0x7F4A7C15u + (h << 6) + (h >> 2);
        h *= 0x85EBCA6Bu;
        h ^= h >> 13;
    }
    h *= 0xC2B2AE35u;
    h ^= h >> 16;
    return h;
}

uint32_t vox_shade(uint32_t color, float factor) {
    auto ch = [&](int shift) {
        float v = float((color >> shift) & 0xFF) * factor;
        return uint32_t(std::clamp(int(std::lround(v)), 0, 255)) << shift;
    };
    // The top byte is dropped, so shading VOX_EMPTY would yield a filled colour; callers must skip
    // empty cells first.
    return ch(16) | ch(8) | ch(0);
}

void vox_grain(VoxModel& m, float amount, uint32_t seed) {
    for (int h = 0; h < m.zsiz; h++)
        for (int y = 0; y < m.ysiz; y++)
            for (int x = 0; x < m.xsiz; x++) {
                uint32_t c = vox_get(m, x, y, h);
                if (c == VOX_EMPTY || c == VOX_TEAM)
                    continue;
                float r = float(vox_hash(uint32_t(x), uint32_t(y), uint32_t(h), seed) & 0xFFFF) / 65535.0f;
                uint32_t g = vox_shade(c, 1.0f + amount * (2.0f * r - 1.0f));
                // Dark colours can round down to 0, which would turn them into team cells:
                // 0x010101 at factor 0.4 gives 0 in each channel.
                vox_set(m, x, y, h, g == VOX_TEAM ? 0x010101u : g);
            }
}

