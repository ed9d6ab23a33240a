// chunk_mesh_test.cpp — both meshers on small hand-made worlds: faces, light, occlusion, merges.
#include "render/chunk_mesh.h"

#include <gtest/gtest.h>

#include <random>

#include "mesh_fixture.h"

namespace {

using fixture::Quad;
using fixture::UnitFace;
using fixture::World;

struct Mesh {
    Tesselator t;
    int max_height;
    std::vector<Quad> quads;
};

enum Mesher { NAIVE, NAIVE_AO, GREEDY };

Mesh mesh(const World& w, int cx, int cy, Mesher m) {
    MeshSnapshot s{};
    fixture::snapshot(w, cx, cy, &s);
    Mesh out;
    tesselator_create(&out.t, VERTEX_INT, 0);
    out.max_height = m == GREEDY ? chunk_generate_greedy(&s, &out.t) : chunk_generate_naive(&s, &out.t, m == NAIVE_AO);
    out.quads = fixture::quads(out.t);
    tesselator_free(&out.t);
    mesh_snapshot_free(&s);
    return out;
}

// Directions of the faces emitted for the cell (x, height, y).
std::set<int> directions(const Mesh& m, int cell_x, int cell_h, int cell_y) {
    std::set<int> dirs;
    for (const Quad& q : m.quads)
        for (auto [dir, x, h, y] : fixture::unit_faces(q))
            if (x == cell_x && h == cell_h && y == cell_y)
                dirs.insert(dir);
    return dirs;
}

// The quad of direction dir covering the cell (x, height, y), or null.
const Quad* find(const Mesh& m, int dir, int x, int h, int y) {
    for (const Quad& q : m.quads)
        for (const UnitFace& f : fixture::unit_faces(q))
            if (f == UnitFace{dir, x, h, y})
                return &q;
    return nullptr;
}

uint32_t rgba(int r, int g, int b) {
    return 0xFF000000u | uint32_t(b) << 16 | uint32_t(g) << 8 | uint32_t(r);
}

constexpr int NEG_Y = 0, POS_Y = 1, NEG_X = 2, POS_X = 3, TOP = 4;  // 5 is the bottom face

TEST(ChunkMesh, CornerCellSeesItsWrapNeighboursAndHasNoBottomFace) {
    struct Case {
        const char* what;
        int nx, ny;  // one more solid cell at the bottom layer, or -1
        std::set<int> want;
    };
    const Case cases[] = {
        {"alone", -1, -1, {NEG_Y, POS_Y, NEG_X, POS_X, TOP}},
        {"-y neighbour wraps to y 511", 0, 511, {POS_Y, NEG_X, POS_X, TOP}},
        {"-x neighbour wraps to x 511", 511, 0, {NEG_Y, POS_Y, POS_X, TOP}},
        {"+x neighbour", 1, 0, {NEG_Y, POS_Y, NEG_X, TOP}},
    };
    for (const Case& c : cases)
        for (Mesher m : {NAIVE, GREEDY}) {
            World w;
            w.set(0, 0, 63, 0x102030);
            if (c.nx >= 0)
                w.set(c.nx, c.ny, 63, 0x405060);
            Mesh got = mesh(w, 0, 0, m);
            EXPECT_EQ(directions(got, 0, 0, 0), c.want) << c.what << " mesher " << m;
            EXPECT_EQ(got.max_height, 1) << c.what;
        }
}

TEST(ChunkMesh, TopLayerIsLitFullyAndUnoccluded) {
    World w;
    // A cell at z = 0 with neighbours beside it at the same layer: its top still gets
    // sunlight 1.0 and every top corner the factor 1.0.
    w.set(5, 5, 0, 0x3264C8);  // red 0xC8 in the low byte
    w.set(4, 5, 0, 0x010101);
    w.set(5, 4, 0, 0x010101);
    w.set(4, 4, 0, 0x010101);
    Mesh got = mesh(w, 0, 0, NAIVE_AO);
    const Quad* top = find(got, TOP, 5, 63, 5);
    ASSERT_NE(top, nullptr);
    for (uint32_t c : top->colors)
        EXPECT_EQ(c, rgba(0xC8, 0x64, 0x32));
    EXPECT_EQ(got.max_height, 64);
}

TEST(ChunkMesh, SunlightComesFromAboveAndMinusY) {
    // Cell at local y 1 of chunk (0, 1): the second shading cell lies in the chunk before.
    const int x = 3, y = 17, z = 40;
    struct Case {
        const char* what;
        std::vector<std::array<int, 3>> shade;  // solid cells besides the lit one
        int light;
    };
    const Case cases[] = {
        {"open sky", {}, 127},
        {"two diagonal cells", {{x, y - 1, z - 1}, {x, y - 2, z - 2}}, 127 - 18 - 16},
        {"ninth diagonal cell", {{x, y - 9, z - 9}}, 127 - 2},
        {"tenth is beyond reach", {{x, y - 10, z - 10}}, 127},
        {"+y side does not shade", {{x, y + 1, z - 1}}, 127},
    };
    for (const Case& c : cases) {
        World w;
        w.set(x, y, z, 0xC8C8C8);
        for (auto [sx, sy, sz] : c.shade)
            w.set(sx, sy, sz);
        Mesh got = mesh(w, 0, 1, NAIVE);
        const Quad* top = find(got, TOP, x, 63 - z, y);
        ASSERT_NE(top, nullptr) << c.what;
        int lit = int(200.0f * float(c.light) / 127.0f);
        EXPECT_EQ(top->colors[0], rgba(lit, lit, lit)) << c.what;
        const Quad* side = find(got, POS_Y, x, 63 - z, y);
        ASSERT_NE(side, nullptr) << c.what;
        int shaded = int(float(lit) * 0.625f);
        EXPECT_EQ(side->colors[0], rgba(shaded, shaded, shaded)) << c.what;
    }
}

TEST(ChunkMesh, OcclusionFactorsAtATopCorner) {
    // Top corner 2 of the cell is (x + 1, h + 1, y + 1): its side cells are (x + 1, y, z - 1)
    // and (x, y + 1, z - 1), its diagonal (x + 1, y + 1, z - 1). None of them shades by sunlight.
    const int x = 6, y = 6, z = 30;
    const std::array<int, 3> side1{x + 1, y, z - 1}, side2{x, y + 1, z - 1}, diagonal{x + 1, y + 1, z - 1};
    struct Case {
        std::vector<std::array<int, 3>> cells;
        float factor;
    };
    const Case cases[] = {
        {{}, 1.0f},
        {{side1}, 0.75f},
        {{diagonal}, 0.75f},
        {{side1, diagonal}, 0.5f},
        {{side1, side2}, 0.25f},  // both sides: 0.25 though the diagonal is air
        {{side1, side2, diagonal}, 0.25f},
    };
    for (const Case& c : cases) {
        World w;
        w.set(x, y, z, 0xC8C8C8);
        for (auto [sx, sy, sz] : c.cells)
            w.set(sx, sy, sz);
        Mesh got = mesh(w, 0, 0, NAIVE_AO);
        const Quad* top = find(got, TOP, x, 63 - z, y);
        ASSERT_NE(top, nullptr);
        ASSERT_EQ(top->c[6], x + 1);
        ASSERT_EQ(top->c[8], y + 1);
        int v = int(200.0f * 1.0f * c.factor);
        EXPECT_EQ(top->colors[2], rgba(v, v, v)) << "factor " << c.factor;
        EXPECT_EQ(top->colors[0], rgba(200, 200, 200));  // corner (x, y) is never touched here
    }
}

// Every bottom cell solid; the chunk's top layer given per local (x, y) by a colour function.
World floor_world(uint32_t (*color)(int lx, int ly)) {
    World w;
    for (int y = 0; y < 48; y++)
        for (int x = 0; x < 48; x++)
            w.set(x, y, 63, color(x % 16, y % 16));
    return w;
}

TEST(ChunkMesh, GreedyMergesFloorsUpToColourChangesAndChunkBorders) {
    struct Case {
        const char* what;
        uint32_t (*color)(int, int);
        int quads;
    };
    const Case cases[] = {
        {"one colour", [](int, int) { return 0x808080u; }, 1},
        {"two halves", [](int lx, int) { return lx < 8 ? 0x800000u : 0x008000u; }, 2},
        {"checkerboard", [](int lx, int ly) { return (lx + ly) % 2 ? 0x800000u : 0x008000u; }, 256},
    };
    for (const Case& c : cases) {
        World w = floor_world(c.color);
        Mesh got = mesh(w, 1, 1, GREEDY);
        EXPECT_EQ(int(got.quads.size()), c.quads) << c.what;
        for (const Quad& q : got.quads)
            for (int v = 0; v < 4; v++) {
                EXPECT_GE(q.c[v * 3 + 0], 16) << c.what;
                EXPECT_LE(q.c[v * 3 + 0], 32) << c.what;
                EXPECT_GE(q.c[v * 3 + 2], 16) << c.what;
                EXPECT_LE(q.c[v * 3 + 2], 32) << c.what;
            }
    }
    World w = floor_world([](int, int) { return 0xC8C8C8u; });
    Mesh one = mesh(w, 1, 1, GREEDY);
    ASSERT_EQ(one.quads.size(), 1u);
    const int16_t want[12] = {16, 1, 16, 16, 1, 32, 32, 1, 32, 32, 1, 16};
    for (int i = 0; i < 12; i++)
        EXPECT_EQ(one.quads[0].c[i], want[i]);
    EXPECT_EQ(one.quads[0].colors[0], rgba(200, 200, 200));
}

// A random world of hills, overhangs and holes where every cell with an air neighbour has a
// colour, as the map store keeps it.
World random_world(unsigned seed) {
    std::mt19937 rng(seed);
    World w;
    const uint32_t palette[3] = {0x40A040, 0x41A040, 0x206080};
    for (int y = 0; y < 48; y++)
        for (int x = 0; x < 48; x++) {
            int ground = 40 + int(rng() % 24);
            for (int z = ground; z < 64; z++)
                if (z == 63 || rng() % 8)
                    w.solid.insert(fixture::pack(x, y, z));
            if (rng() % 6 == 0)
                w.solid.insert(fixture::pack(x, y, ground - 3));  // floating overhang
        }
    for (uint32_t key : w.solid) {
        int z = int(key & 0xFF), x = int((key >> 8) & 0xFFF), y = int(key >> 20);
        bool surface = !w.is_solid(x, y, z - 1) || !w.is_solid(x, y, z + 1) || !w.is_solid(x - 1, y, z) ||
                       !w.is_solid(x + 1, y, z) || !w.is_solid(x, (y + 511) % 512, z) || !w.is_solid(x, y + 1, z);
        if (surface)
            w.colors[key] = palette[rng() % 3];
    }
    return w;
}

TEST(ChunkMesh, GreedyCoversExactlyTheNaiveFacesInTheirColours) {
    for (unsigned seed = 1; seed <= 4; seed++) {
        World w = random_world(seed);
        Mesh naive = mesh(w, 1, 1, NAIVE);
        Mesh greedy = mesh(w, 1, 1, GREEDY);
        std::multiset<UnitFace> naive_faces, greedy_faces;
        for (const Quad& q : naive.quads)
            for (const UnitFace& f : fixture::unit_faces(q))
                naive_faces.insert(f);
        const float shade[6] = {0.875f, 0.625f, 0.75f, 0.75f, 1.0f, 0.5f};
        for (const Quad& q : greedy.quads)
            for (const UnitFace& f : fixture::unit_faces(q)) {
                greedy_faces.insert(f);
                auto [dir, x, h, y] = f;
                uint32_t c = w.colors.at(fixture::pack(x, y, 63 - h));
                float s = shade[dir];
                ASSERT_EQ(q.colors[0], rgba(int(float(c & 0xFF) * s), int(float((c >> 8) & 0xFF) * s),
                                            int(float((c >> 16) & 0xFF) * s)));
            }
        EXPECT_EQ(greedy_faces, naive_faces) << "seed " << seed;
        EXPECT_LE(greedy.quads.size(), naive.quads.size());
        EXPECT_LT(greedy.quads.size(), naive.quads.size() * 9 / 10) << "merging at all";
        EXPECT_EQ(greedy.max_height, naive.max_height);
    }
}

// The draw leaves out the top faces above the eye and the bottom faces below it by drawing the
// first quads of their ranges only: within every range the top faces must go up by height and the
// bottom faces down, whichever mesher made them.
TEST(ChunkMesh, CapsGoUpwardInTopRangesAndDownwardInBottomRanges) {
    const Mesher meshers[] = {NAIVE, NAIVE_AO, GREEDY};
    for (unsigned seed = 1; seed <= 3; seed++) {
        World w = random_world(seed);
        MeshSnapshot s{};
        fixture::snapshot(w, 1, 1, &s);
        for (Mesher m : meshers) {
            Tesselator t;
            tesselator_create(&t, VERTEX_INT, 0);
            uint32_t ranges[CHUNK_RANGES];
            if (m == GREEDY)
                chunk_generate_greedy(&s, &t, ranges);
            else
                chunk_generate_naive(&s, &t, m == NAIVE_AO, ranges);
            const std::vector<Quad> quads = fixture::quads(t);
            tesselator_free(&t);
            uint32_t first = 0;
            int levels_seen = 0;  // ranges holding caps of more than one height
            for (int r = 0; r < CHUNK_RANGES; r++) {
                const int face = r / CHUNK_QUADRANTS;
                const uint32_t end = first + ranges[r];
                ASSERT_LE(end, quads.size());
                if (face == CHUNK_FACE_TOP || face == CHUNK_FACE_BOTTOM) {
                    for (uint32_t k = first + 1; k < end; k++) {
                        const int before = quads[k - 1].c[1], now = quads[k].c[1];
                        if (face == CHUNK_FACE_TOP)
                            ASSERT_LE(before, now) << "seed " << seed << ", mesher " << m << ", range " << r;
                        else
                            ASSERT_GE(before, now) << "seed " << seed << ", mesher " << m << ", range " << r;
                    }
                    levels_seen += end > first && quads[first].c[1] != quads[end - 1].c[1];
                }
                first = end;
            }
            EXPECT_EQ(first, quads.size());
            EXPECT_GT(levels_seen, 0) << "seed " << seed << ", mesher " << m << ": caps at several heights";
        }
        mesh_snapshot_free(&s);
    }
}

TEST(ChunkMesh, TopColoursTakeTheTopmostCellAndDrawGridLines) {
    const VxlBlock blocks[] = {
        // Red in the low byte, as the store keeps them.
        {fixture::pack(65, 70, 10), 0x332211}, {fixture::pack(65, 70, 12), 0x665544},
        {fixture::pack(66, 70, 63), 0x998877}, {fixture::pack(64, 71, 5), 0x030201},
        {fixture::pack(67, 72, 0), 0x7FEFCDAB},  // shade byte ignored
    };
    uint32_t out[256];
    chunk_top_colors(blocks, 5, 64, 64, out);
    EXPECT_EQ(out[1 + 16 * 6], rgba(0x11, 0x22, 0x33));
    EXPECT_EQ(out[2 + 16 * 6], rgba(0x77, 0x88, 0x99));
    EXPECT_EQ(out[0 + 16 * 7], 0xFFFFFFFFu);  // x = 64 is a grid line
    EXPECT_EQ(out[3 + 16 * 8], rgba(0xAB, 0xCD, 0xEF));
    EXPECT_EQ(out[5 + 16 * 5], 0u);  // no cell in that column
}

}  // namespace
