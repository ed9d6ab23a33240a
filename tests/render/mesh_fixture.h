// mesh_fixture.h — hand-made worlds for the mesher tests: cells given by functions or sets.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <tuple>
#include <vector>

#include "render/chunk_mesh.h"
#include "render/tesselator.h"

namespace fixture {

inline uint32_t pack(int x, int y, int z) {
    return uint32_t((y & 511) << 20 | (x & 511) << 8 | z);
}

// A world of solid cells with colours; x and y wrap at 512 like the map.
struct World {
    std::set<uint32_t> solid;
    std::map<uint32_t, uint32_t> colors;  // key -> 0x00RRGGBB

    void set(int x, int y, int z, uint32_t color = 0) {
        solid.insert(pack(x, y, z));
        if (color)
            colors[pack(x, y, z)] = color;
    }
    bool is_solid(int x, int y, int z) const {
        if (z < 0)
            return false;
        if (z > 63)
            return true;
        return solid.count(pack(x, y, z)) != 0;
    }
};

// Fills the snapshot of chunk (cx, cy) the way mesh_snapshot_take lays it out.
inline void snapshot(const World& w, int cx, int cy, MeshSnapshot* s) {
    s->origin_x = cx * 16;
    s->origin_y = cy * 16;
    for (int j = 0; j < SNAPSHOT_COLUMNS_Y; j++)
        for (int i = 0; i < SNAPSHOT_COLUMNS_X; i++) {
            uint64_t column = 0;
            for (int z = 0; z < 64; z++)
                if (w.is_solid(s->origin_x - 1 + i, s->origin_y - 9 + j, z))
                    column |= 1ull << z;
            s->columns[j][i] = column;
        }
    std::vector<VxlBlock> blocks;
    for (auto [key, color] : w.colors) {
        int x = int((key >> 8) & 0xFFF), y = int(key >> 20);
        if (x / 16 == cx && y / 16 == cy)
            blocks.push_back({key, color});
    }
    std::sort(blocks.begin(), blocks.end(), [](VxlBlock a, VxlBlock b) { return a.key < b.key; });
    s->blocks = static_cast<VxlBlock*>(std::malloc(std::max<size_t>(1, blocks.size()) * sizeof(VxlBlock)));
    std::copy(blocks.begin(), blocks.end(), s->blocks);
    s->count = uint32_t(blocks.size());
    s->capacity = s->count;
}

struct Quad {
    int16_t c[12];
    uint32_t colors[4];
};

inline std::vector<Quad> quads(const Tesselator& t) {
    std::vector<Quad> out(t.quad_count);
    auto* v = static_cast<const int16_t*>(t.vertices);
    for (uint32_t q = 0; q < t.quad_count; q++) {
        std::copy(v + q * 12, v + q * 12 + 12, out[q].c);
        std::copy(t.colors + q * 4, t.colors + q * 4 + 4, out[q].colors);
    }
    return out;
}

// Unit faces a quad covers, as (face direction, x, height, y) of the covered cell, OpenGL axes.
// Direction: 0 -y, 1 +y, 2 -x, 3 +x, 4 top, 5 bottom (map axes, like the meshers).
using UnitFace = std::tuple<int, int, int, int>;

inline std::vector<UnitFace> unit_faces(const Quad& q) {
    int lo[3], hi[3];
    for (int a = 0; a < 3; a++) {
        lo[a] = std::min({q.c[a], q.c[3 + a], q.c[6 + a], q.c[9 + a]});
        hi[a] = std::max({q.c[a], q.c[3 + a], q.c[6 + a], q.c[9 + a]});
    }
    // Normal from the winding: (p1 - p0) x (p2 - p0).
    int e1[3], e2[3];
    for (int a = 0; a < 3; a++) {
        e1[a] = q.c[3 + a] - q.c[a];
        e2[a] = q.c[6 + a] - q.c[a];
    }
    int n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
    int dir = n[0] < 0 ? 2 : n[0] > 0 ? 3 : n[1] > 0 ? 4 : n[1] < 0 ? 5 : n[2] < 0 ? 0 : 1;
    std::vector<UnitFace> out;
    int axis = dir == 2 || dir == 3 ? 0 : dir == 4 || dir == 5 ? 1 : 2;
    for (int x = lo[0]; x < std::max(hi[0], lo[0] + 1); x++)
        for (int h = lo[1]; h < std::max(hi[1], lo[1] + 1); h++)
            for (int y = lo[2]; y < std::max(hi[2], lo[2] + 1); y++) {
                int cell[3] = {x, h, y};
                // The plane coordinate belongs to the cell on the quad's inner side.
                if (dir == 3 || dir == 4 || dir == 1)
                    cell[axis] = (axis == 0 ? lo[0] : axis == 1 ? lo[1] : lo[2]) - 1;
                out.emplace_back(dir, cell[0], cell[1], cell[2]);
            }
    return out;
}

}  // namespace fixture
