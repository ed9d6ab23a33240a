// test_maps.h — whole maps for the renderer's tests and benchmarks, written as VXL from height fields.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "world/vxl.h"

namespace test_maps {

// ISLAND and TOWN share the same terrain, and TOWN adds houses and roads on the grass and sand
// above height 2. FLAT has height 8 everywhere.
enum Kind { ISLAND, FLAT, TOWN };

// The result is also the file name that load() looks for, so changing it changes which map is
// found.
inline const char* name(Kind k) {
    return k == ISLAND ? "island" : k == FLAT ? "flat" : "town";
}

// Depends on nothing but its input, so a map comes out the same on each run. The products wrap,
// which is well defined for unsigned values.
inline uint32_t hash(uint32_t x) {
    x ^= x >> 16;
    x *= 0x45D9F3Bu;
    x ^= x >> 16;
    x *= 0x45D9F3Bu;
    x ^= x >> 16;
    return x;
}

// Smooth value noise over the wrapping 512 map, cells of `cell` columns.
inline float noise(int x, int y, int cell, uint32_t seed) {
    // Lattice points wrap so that opposite map edges meet. cell has to divide 512; the added n
    // brings negative remainders back into range.
    auto at = [&](int gx, int gy) {
        int n = 512 / cell;
        gx = ((gx % n) + n) % n;
        gy = ((gy % n) + n) % n;
        return float(hash(uint32_t(gx * 7919 + gy * 104729) ^ seed) & 0xFFFF) / 65535.0f;
    };
    float fx = float(x) / float(cell), fy = float(y) / float(cell);
    int ix = int(std::floor(fx)), iy = int(std::floor(fy));
    float tx = fx - float(ix), ty = fy - float(iy);
    // The curve 3t² - 2t³ keeps 0 and 1 in place and is level at both, so neighbouring cells join
    // without a crease.
    tx = tx * tx * (3 - 2 * tx);
    ty = ty * ty * (3 - 2 * ty);
    float a = at(ix, iy) + (at(ix + 1, iy) - at(ix, iy)) * tx;
    float b = at(ix, iy + 1) + (at(ix + 1, iy + 1) - at(ix, iy + 1)) * tx;
    return a + (b - a) * ty;
}

// One offset goes to all three channels, which changes brightness more than hue. With amount 3, h
// % 7 - 3 lies between -3 and 3; clamping stops a channel from spilling into the next.
inline uint32_t jitter(uint32_t rgb, uint32_t h, int amount) {
    int r = int((rgb >> 16) & 0xFF), g = int((rgb >> 8) & 0xFF), b = int(rgb & 0xFF);
    int d = int(h % uint32_t(2 * amount + 1)) - amount;
    r = std::clamp(r + d, 0, 255);
    g = std::clamp(g + d, 0, 255);
    b = std::clamp(b + d, 0, 255);
    return uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
}

// Height (63 - z of the top cell) and surface colour of every column.
struct Field {
    std::vector<int> height;
    std::vector<uint32_t> top, side;
};

inline Field field(Kind kind) {
    Field f;
    f.height.resize(512 * 512);
    f.top.resize(512 * 512);
    f.side.resize(512 * 512);
    for (int y = 0; y < 512; y++)
        for (int x = 0; x < 512; x++) {
            size_t i = size_t(y) * 512 + size_t(x);
            uint32_t h = hash(uint32_t(i) * 2654435761u);
            if (kind == FLAT) {
                f.height[i] = 8;
                f.top[i] = f.side[i] = 0x6A9A3A;
                continue;
            }
            float dx = float(x - 256), dy = float(y - 256);
            // Falls from 1 at the centre to below 0 in the corners, about 362 columns out, so the
            // corners end up as water.
            float falloff = 1.0f - std::sqrt(dx * dx + dy * dy) / 300.0f;
            float n = 0.6f * noise(x, y, 64, 1) + 0.3f * noise(x, y, 16, 2) + 0.1f * noise(x, y, 4, 3);
            // With noise 0.5 at the centre this is 24 + 1.2, cut to 25, still grass. The clamp
            // also removes negative heights.
            int height = std::clamp(int(48.0f * falloff * n + 6.0f * (n - 0.3f)), 0, 50);
            uint32_t top;
            if (height == 0)
                top = 0x2A5FA8;  // water
            else if (height <= 2)
                top = 0xD8C890;  // sand
            else if (height < 26)
                top = 0x4C9A34;  // grass
            else
                top = 0x8A8A88;  // rock
            uint32_t side = height < 26 ? 0x6B4A2A : 0x7A7A78;
            if (kind == TOWN && height > 2 && height < 26) {
                // Houses on a 24-column grid: walls of one colour, roofs of another.
                int bx = x % 24, by = y % 24;
                // Hashes the grid block, not the column, so all columns of a house agree on
                // whether it exists, its height and its roof colour.
                uint32_t house = hash(uint32_t((x / 24) * 31 + (y / 24)) ^ 77u);
                if (bx >= 4 && bx < 18 && by >= 4 && by < 16 && house % 3 != 0) {
                    // Added to the ground's own height, so a roof follows the slope. The highest
                    // result is 25 + 13 = 38, well inside the 64 cells.
                    height += 6 + int(house % 8);
                    // Varies green alone: 0x20 + 0x3F is 0x5F, so nothing carries into red.
                    top = 0x902020 + (house & 0x3F) * 0x000100;
                    side = 0xC0B090;
                } else if (bx < 2 || by < 2) {
                    top = 0x505050;  // roads
                }
                f.top[i] = jitter(top, h, 3);
                f.side[i] = side;
            } else {
                f.top[i] = jitter(top, h, 8);
                // The shift uses other bits of the hash, so the side's variation is not tied to
                // the top's.
                f.side[i] = jitter(side, h >> 8, 8);
            }
            f.height[i] = height;
        }
    return f;
}

// One span per column: coloured from its top down to the deepest cell a neighbour exposes.
inline std::vector<uint8_t> vxl_bytes(Kind kind) {
    Field f = field(kind);
    std::vector<uint8_t> out;
    out.reserve(512 * 512 * 16);
    auto push_color = [&](uint32_t rgb) {
        out.push_back(uint8_t(rgb));
        out.push_back(uint8_t(rgb >> 8));
        out.push_back(uint8_t(rgb >> 16));
        out.push_back(0x7F);
    };
    for (int y = 0; y < 512; y++)
        for (int x = 0; x < 512; x++) {
            // Neighbours wrap around the map edge. The added 512 is needed because -1 % 512 is
            // negative in C++.
            auto h = [&](int cx, int cy) { return f.height[size_t((cy + 512) % 512) * 512 + size_t((cx + 512) % 512)]; };
            int top_z = 63 - h(x, y);
            int lowest = std::min({h(x - 1, y), h(x + 1, y), h(x, y - 1), h(x, y + 1)});
            // z counts downward. A column of height 10 beside one of height 7 has top_z 53 and
            // end_z 55, just above the neighbour's top at 56. If all neighbours are higher, the
            // top cell alone is coloured.
            int end_z = std::max(top_z, 63 - lowest - 1);
            end_z = std::min(end_z, 63);
            // A zero first byte marks the column's last span. Both z values are inclusive, so the
            // loop below must write end_z - top_z + 1 colours.
            out.push_back(0);
            out.push_back(uint8_t(top_z));
            out.push_back(uint8_t(end_z));
            out.push_back(0);
            size_t i = size_t(y) * 512 + size_t(x);
            for (int z = top_z; z <= end_z; z++)
                push_color(z == top_z ? f.top[i] : f.side[i]);
        }
    return out;
}

// The generated map of that kind from the run-time directory when the asset generator has
// made one, else the height-field map above.
inline bool load(VxlMap* map, Kind kind, std::string* source = nullptr) {
    std::string path = std::string("maps/") + name(kind) + ".vxl";
    // FLAT is built here even if a file of that name exists.
    if (kind != FLAT) {
        if (FILE* file = std::fopen(path.c_str(), "rb")) {
            std::vector<uint8_t> bytes;
            uint8_t buffer[65536];
            size_t n;
            while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
                bytes.insert(bytes.end(), buffer, buffer + n);
            std::fclose(file);
            if (source)
                *source = path;
            // Once the file opens, its result is final: data that vxl_create refuses does not lead
            // to the built map.
            return vxl_create(map, 512, 512, 64, bytes.data(), bytes.size());
        }
    }
    if (source)
        *source = std::string("built ") + name(kind);
    std::vector<uint8_t> bytes = vxl_bytes(kind);
    return vxl_create(map, 512, 512, 64, bytes.data(), bytes.size());
}

}  // namespace test_maps
