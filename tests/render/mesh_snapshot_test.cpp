// mesh_snapshot_test.cpp — meshes from the column snapshot equal those from the whole-map copy.
#include "render/mesh_snapshot.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "render/chunk_mesh.h"
#include "world/vxl_whole_snapshot.h"

namespace {

// Scattered cells and holes over the whole map, so every chunk (the wrap-around edges
// included) has overhangs, shade from -y and occluders at its borders.
void random_map(VxlMap* map, unsigned seed) {
    ASSERT_TRUE(vxl_create(map, 512, 512, 64, nullptr, 0));
    std::mt19937 rng(seed);
    for (int i = 0; i < 300000; i++)
        vxl_set(map, int(rng() % 512), int(rng() % 512), 40 + int(rng() % 24), 0x101010u * (1 + rng() % 8));
    for (int i = 0; i < 60000; i++)
        vxl_remove(map, int(rng() % 512), int(rng() % 512), 40 + int(rng() % 24));
}

// The columns chunk (cx, cy) is meshed from, read cell by cell from the whole bit set with
// the map's wrap-around: the reference for the column copy. Its colours are the whole
// copy's (not owned).
MeshSnapshot reference_copy(const VxlSnapshot& whole, int cx, int cy) {
    MeshSnapshot r{};
    r.origin_x = cx * 16;
    r.origin_y = cy * 16;
    const int sx = int(whole.size_x), sy = int(whole.size_y);
    for (int j = 0; j < SNAPSHOT_COLUMNS_Y; j++)
        for (int i = 0; i < SNAPSHOT_COLUMNS_X; i++) {
            const int x = (r.origin_x - SNAPSHOT_BORDER + i + sx) % sx;
            const int y = (r.origin_y - SNAPSHOT_SUN_REACH + j + sy) % sy;
            uint64_t bits = 0;
            for (int z = 0; z < 64; z++)
                bits |= uint64_t(vxl_snapshot_is_solid(&whole, x, y, z)) << z;
            r.columns[j][i] = bits;
        }
    r.blocks = whole.blocks;
    r.count = whole.count;
    return r;
}

bool same_mesh(const Tesselator& a, const Tesselator& b) {
    return a.quad_count == b.quad_count &&
           std::memcmp(a.vertices, b.vertices, size_t(a.quad_count) * 24) == 0 &&
           std::memcmp(a.colors, b.colors, size_t(a.quad_count) * 16) == 0;
}

TEST(MeshSnapshot, ColumnCopyMeshesLikeTheWholeMapCopy) {
    for (unsigned seed : {7u, 8u}) {
        VxlMap map{};
        random_map(&map, seed);
        // The four corners and edges wrap; the rest are picked at random.
        std::vector<std::pair<int, int>> picks = {{0, 0}, {31, 0}, {0, 31}, {31, 31}, {15, 0}, {0, 15}, {31, 16}, {16, 31}};
        std::mt19937 rng(seed);
        for (int i = 0; i < 8; i++)
            picks.emplace_back(int(rng() % 32), int(rng() % 32));
        MeshSnapshot columns{};
        VxlSnapshot whole{};
        for (auto [cx, cy] : picks) {
            mesh_snapshot_take(&map, &columns, cx, cy);
            vxl_snapshot(&map, &whole, unsigned(cx * 16), unsigned(cy * 16));
            ASSERT_GT(columns.count, 0u);
            for (int mesher = 0; mesher < 3; mesher++) {
                Tesselator a, b;
                tesselator_create(&a, VERTEX_INT, 0);
                tesselator_create(&b, VERTEX_INT, 0);
                const MeshSnapshot reference = reference_copy(whole, cx, cy);
                int ha, hb;
                if (mesher == 2) {
                    ha = chunk_generate_greedy(&columns, &a);
                    hb = chunk_generate_greedy(&reference, &b);
                } else {
                    ha = chunk_generate_naive(&columns, &a, mesher == 1);
                    hb = chunk_generate_naive(&reference, &b, mesher == 1);
                }
                EXPECT_EQ(ha, hb);
                EXPECT_GT(a.quad_count, 0u);
                EXPECT_TRUE(same_mesh(a, b)) << "chunk " << cx << "," << cy << " mesher " << mesher << " seed " << seed;
                tesselator_free(&a);
                tesselator_free(&b);
            }
        }
        mesh_snapshot_free(&columns);
        vxl_snapshot_free(&whole);
        vxl_free(&map);
    }
}

TEST(MeshSnapshot, WholeCopyAgreesWithTheMapsOwnQueries) {
    // The reference reads the map store's bit layout directly; check it against vxl_is_solid
    // on the rows the column snapshot copies, across the wrap-around seam.
    VxlMap map{};
    random_map(&map, 3);
    MeshSnapshot s{};
    mesh_snapshot_take(&map, &s, 0, 0);
    for (int ly = -9; ly <= 16; ly++)
        for (int lx = -1; lx <= 16; lx++) {
            uint64_t column = mesh_snapshot_column(&s, lx, ly);
            for (int z = 0; z < 64; z++)
                ASSERT_EQ((column >> z) & 1, uint64_t(vxl_is_solid(&map, lx, ly, z))) << lx << "," << ly << "," << z;
        }
    mesh_snapshot_free(&s);
    vxl_free(&map);
}

}  // namespace
