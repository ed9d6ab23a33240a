// vxl_test.cpp — the map store's queries and edits, the VXL reader's checks and the writer's round trip.
#include "world/vxl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/log.h"
#include "common/log_capture.h"
#include "world/vxl_whole_snapshot.h"

namespace {

constexpr unsigned W = 512, D = 64;

using Bytes = std::vector<uint8_t>;

Bytes repeat(const Bytes& column, size_t times) {
    Bytes out;
    out.reserve(column.size() * times);
    for (size_t i = 0; i < times; i++)
        out.insert(out.end(), column.begin(), column.end());
    return out;
}

// A colour as the file stores it: blue, green, red, shade; the store keeps it as 0xSSBBGGRR.
constexpr uint8_t kBlue = 0x30, kGreen = 0x20, kRed = 0x10, kShade = 0x7F;
constexpr uint32_t kWord = 0x7F302010;

// Last span (N = 0), S = 10, E = 10, A = 0, one colour: z 0..9 air, z 10 coloured, 11..63 plain solid.
const Bytes kSingleSpan = {0, 10, 10, 0, kBlue, kGreen, kRed, kShade};

struct MapFixture {
    VxlMap map{};
    ~MapFixture() { vxl_free(&map); }
};

// Whether the tile list stores an entry for the cell (vxl_get_color cannot tell a stored
// default colour from an unstored one).
bool stored(const VxlMap* map, int x, int y, int z, uint32_t* color = nullptr) {
    const VxlTile& c = map->tiles[(y / 16) * ((map->size_x + 15) / 16) + x / 16];
    uint32_t key = uint32_t(y) << 20 | uint32_t(x) << 8 | uint32_t(z);
    for (uint32_t i = 0; i < c.count; i++) {
        if (c.blocks[i].key == key) {
            if (color)
                *color = c.blocks[i].color;
            return true;
        }
    }
    return false;
}

void expect_sorted(const VxlMap* map) {
    size_t tiles = size_t((map->size_x + 15) / 16) * ((map->size_y + 15) / 16);
    for (size_t i = 0; i < tiles; i++)
        for (uint32_t j = 1; j < map->tiles[i].count; j++)
            ASSERT_LT(map->tiles[i].blocks[j - 1].key, map->tiles[i].blocks[j].key) << "tile " << i;
}

// skip_air: entries of a at air cells (no file can hold them) are left out of the comparison.
void expect_same_map(const VxlMap* a, const VxlMap* b, bool skip_air = false) {
    ASSERT_EQ(a->size_x, b->size_x);
    ASSERT_EQ(a->size_y, b->size_y);
    ASSERT_EQ(a->size_z, b->size_z);
    size_t words = (size_t(a->size_x) * a->size_y * a->size_z + 31) / 32;
    ASSERT_EQ(0, std::memcmp(a->geometry, b->geometry, words * 4)) << "solid cells differ";
    size_t tiles = size_t((a->size_x + 15) / 16) * ((a->size_y + 15) / 16);
    for (size_t i = 0; i < tiles; i++) {
        std::vector<VxlBlock> want;
        for (uint32_t j = 0; j < a->tiles[i].count; j++) {
            VxlBlock blk = a->tiles[i].blocks[j];
            if (skip_air && !vxl_is_solid(a, blk.key >> 8 & 0xFFF, blk.key >> 20, blk.key & 0xFF))
                continue;
            want.push_back(blk);
        }
        ASSERT_EQ(want.size(), b->tiles[i].count) << "tile " << i;
        for (uint32_t j = 0; j < b->tiles[i].count; j++) {
            ASSERT_EQ(want[j].key, b->tiles[i].blocks[j].key) << "tile " << i;
            ASSERT_EQ(want[j].color & 0xFFFFFF, b->tiles[i].blocks[j].color & 0xFFFFFF)
                << "tile " << i << " key " << std::hex << want[j].key;
        }
    }
}

TEST(VxlMap, EmptyMapIsAirAboveAColouredBottomLayer) {
    MapFixture f;
    ASSERT_TRUE(vxl_create(&f.map, W, W, D, nullptr, 0));
    for (int z = 0; z < 63; z++)
        EXPECT_FALSE(vxl_is_solid(&f.map, 100, 200, z)) << z;
    EXPECT_TRUE(vxl_is_solid(&f.map, 100, 200, 63));
    EXPECT_TRUE(vxl_is_solid(&f.map, 100, 200, 64));  // below the map
    for (int x : {0, 17, 511})
        for (int y : {0, 300, 511})
            EXPECT_EQ(VXL_DEFAULT_COLOR, vxl_get_color(&f.map, x, y, 63));
    EXPECT_EQ(0u, vxl_get_color(&f.map, 5, 5, 62));
    expect_sorted(&f.map);
}

TEST(VxlMap, SingleSpanColumn) {
    MapFixture f;
    Bytes data = repeat(kSingleSpan, W * W);
    ASSERT_TRUE(vxl_create(&f.map, W, W, D, data.data(), data.size()));
    for (int z = 0; z < 10; z++)
        EXPECT_FALSE(vxl_is_solid(&f.map, 3, 7, z)) << z;
    EXPECT_EQ(kWord, vxl_get_color(&f.map, 3, 7, 10));
    for (int z = 11; z < 64; z++) {
        EXPECT_TRUE(vxl_is_solid(&f.map, 3, 7, z)) << z;
        EXPECT_EQ(VXL_DEFAULT_COLOR, vxl_get_color(&f.map, 3, 7, z)) << z;
        EXPECT_FALSE(stored(&f.map, 3, 7, z)) << z;
    }
    EXPECT_TRUE(vxl_is_surface(&f.map, 3, 7, 10));
    EXPECT_FALSE(vxl_is_surface(&f.map, 3, 7, 11));
}

// Two spans with a bottom run and a cave: every cell of the column written out.
//   span 1: N 4, S 5, E 6, A 0, colours for z 5, 6 and the bottom run z 11 (above A' = 12)
//   span 2: N 0, S 20, E 20, A 12, colour for z 20
TEST(VxlMap, TwoSpansWithBottomRun) {
    const Bytes column = {4, 5, 6, 0,  1, 0, 0, 0x7F,  2, 0, 0, 0x7F,  11, 0, 0, 0x7F,
                          0, 20, 20, 12,  20, 0, 0, 0x7F};
    MapFixture f;
    Bytes data = repeat(column, 4);
    ASSERT_TRUE(vxl_create(&f.map, 2, 2, D, data.data(), data.size()));
    for (int z = 0; z < 64; z++) {
        bool solid = (z >= 5 && z <= 11) || z >= 20;
        EXPECT_EQ(solid, vxl_is_solid(&f.map, 1, 1, z)) << z;
        // Blue first in the file, red in the low byte in the store.
        uint32_t want = !solid ? 0 : z == 5 ? 0x7F010000 : z == 6 ? 0x7F020000 : z == 11 ? 0x7F0B0000
                        : z == 20 ? 0x7F140000 : VXL_DEFAULT_COLOR;
        EXPECT_EQ(want, vxl_get_color(&f.map, 1, 1, z)) << z;
    }
    expect_sorted(&f.map);
}

TEST(VxlMap, QueriesWrapHorizontallyButColoursDoNot) {
    MapFixture f;
    ASSERT_TRUE(vxl_create(&f.map, W, W, D, nullptr, 0));
    vxl_set(&f.map, 511, 5, 10, 0x123456);
    vxl_set(&f.map, 0, 0, 20, 0xABCDEF);
    struct Case { int x, y, z; bool solid; uint32_t color; };
    const Case cases[] = {
        {511, 5, 10, true, 0x123456},
        {-1, 5, 10, true, 0},      // column 511 for solidity; colours answer 0 outside
        {0, 5, 10, false, 0},
        {1023, 5, 10, true, 0},    // 1023 mod 512 = 511
        {0, 0, 20, true, 0xABCDEF},
        {512, 512, 20, true, 0},
        {-512, -512, 20, true, 0},
        {0, 0, -1, false, 0},      // above the map is air
        {0, 0, 64, true, 0},       // below it is solid
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.solid, vxl_is_solid(&f.map, c.x, c.y, c.z)) << c.x << "," << c.y << "," << c.z;
        EXPECT_EQ(c.color, vxl_get_color(&f.map, c.x, c.y, c.z)) << c.x << "," << c.y << "," << c.z;
    }
    EXPECT_TRUE(vxl_is_solid(nullptr, 0, 0, 0));
}

TEST(VxlMap, RemovalExposesCoveredCellsWithTheDefaultColour) {
    MapFixture f;
    Bytes data = repeat(kSingleSpan, W * W);
    ASSERT_TRUE(vxl_create(&f.map, W, W, D, data.data(), data.size()));
    EXPECT_FALSE(stored(&f.map, 5, 5, 11));
    vxl_remove(&f.map, 5, 5, 10);
    EXPECT_FALSE(vxl_is_solid(&f.map, 5, 5, 10));
    EXPECT_EQ(0u, vxl_get_color(&f.map, 5, 5, 10));
    EXPECT_FALSE(stored(&f.map, 5, 5, 10));
    uint32_t color = 0;
    ASSERT_TRUE(stored(&f.map, 5, 5, 11, &color));
    EXPECT_EQ(VXL_DEFAULT_COLOR, color);
    // Neighbours that were already surface cells keep their own colour.
    EXPECT_EQ(kWord, vxl_get_color(&f.map, 4, 5, 10));

    // A hole at x = 511 uncovers its neighbour at x = 0 across the seam.
    EXPECT_FALSE(vxl_is_surface(&f.map, 0, 5, 20));
    vxl_remove(&f.map, 511, 5, 20);
    EXPECT_TRUE(vxl_is_surface(&f.map, 0, 5, 20));
    EXPECT_FALSE(vxl_is_surface(&f.map, 1, 5, 20));
    EXPECT_TRUE(stored(&f.map, 0, 5, 20));
    expect_sorted(&f.map);
}

TEST(VxlMap, EditsOutsideTheMapOrOnTheBottomLayerDoNothing) {
    MapFixture f;
    ASSERT_TRUE(vxl_create(&f.map, W, W, D, nullptr, 0));
    vxl_remove(&f.map, 9, 9, 63);
    EXPECT_TRUE(vxl_is_solid(&f.map, 9, 9, 63));
    EXPECT_EQ(VXL_DEFAULT_COLOR, vxl_get_color(&f.map, 9, 9, 63));
    for (int z : {-1, 64})
        vxl_set(&f.map, 9, 9, z, 0x111111);
    vxl_set(&f.map, -1, 9, 30, 0x111111);
    vxl_set(&f.map, 512, 9, 30, 0x111111);
    vxl_remove(&f.map, -1, 9, 63);
    EXPECT_FALSE(vxl_is_solid(&f.map, 511, 9, 30));
    EXPECT_FALSE(vxl_is_solid(&f.map, 0, 9, 30));
    EXPECT_FALSE(vxl_is_solid(&f.map, 9, 9, 0));
}

TEST(VxlMap, FillingABuriedHoleDropsTheColoursItEncloses) {
    MapFixture f;
    Bytes data = repeat(kSingleSpan, W * W);
    ASSERT_TRUE(vxl_create(&f.map, W, W, D, data.data(), data.size()));
    vxl_remove(&f.map, 5, 5, 20);  // a hole deep in the ground: its six neighbours get colours
    const int around[6][3] = {{5, 6, 20}, {5, 4, 20}, {6, 5, 20}, {4, 5, 20}, {5, 5, 21}, {5, 5, 19}};
    for (const auto& n : around)
        ASSERT_TRUE(stored(&f.map, n[0], n[1], n[2]));
    vxl_set(&f.map, 5, 5, 20, 0xFF0000);
    EXPECT_TRUE(vxl_is_solid(&f.map, 5, 5, 20));
    EXPECT_FALSE(stored(&f.map, 5, 5, 20)) << "an enclosed cell stores no colour";
    EXPECT_EQ(VXL_DEFAULT_COLOR, vxl_get_color(&f.map, 5, 5, 20));
    for (const auto& n : around)
        EXPECT_FALSE(stored(&f.map, n[0], n[1], n[2])) << n[0] << "," << n[1] << "," << n[2];

    // On top of the ground the new cell is a surface and the one below it becomes enclosed.
    vxl_set(&f.map, 5, 5, 9, 0x00FF00);
    EXPECT_EQ(0x00FF00u, vxl_get_color(&f.map, 5, 5, 9));
    EXPECT_FALSE(stored(&f.map, 5, 5, 10));
    // Setting a surface cell again overwrites its colour.
    vxl_set(&f.map, 5, 5, 9, 0x0000FF);
    EXPECT_EQ(0x0000FFu, vxl_get_color(&f.map, 5, 5, 9));
    expect_sorted(&f.map);
}

// Random structures and random removals: one batch must leave exactly the map that the
// same removals one by one leave (sides are powers of two, as every real map's are), and
// the batch colour query must answer for the cells as the single one does. Ground read from VXL data stores colours on buried cells
// too (z 10..20 of every column), which the removals' recolouring must overwrite.
TEST(VxlMap, BatchRemovalLeavesTheMapOfOneByOneRemovals) {
    struct Case {
        unsigned sx, sy, sz;
        bool vxl_ground;
        const char* what;
    };
    const Case cases[] = {
        {64, 32, 64, true, "VXL ground, several tiles"},
        {8, 32, 64, false, "tiles only partly inside the map"},
        {16, 8, 40, false, "a depth other than 64"},
        {2, 4, 64, true, "columns that are each other's neighbours across the seams"},
    };
    for (const Case& c : cases) {
        for (uint32_t seed = 1; seed <= 4; seed++) {
            MapFixture one, batch;
            Bytes data;
            if (c.vxl_ground) {
                Bytes column = {0, 10, 20, 0};
                for (uint8_t z = 10; z <= 20; z++)
                    column.insert(column.end(), {uint8_t(z * 3), 0x40, 0x20, 0x7F});
                data = repeat(column, size_t(c.sx) * c.sy);
            }
            ASSERT_TRUE(vxl_create(&one.map, c.sx, c.sy, c.sz, c.vxl_ground ? data.data() : nullptr, data.size()));
            ASSERT_TRUE(vxl_create(&batch.map, c.sx, c.sy, c.sz, c.vxl_ground ? data.data() : nullptr, data.size()));
            std::mt19937 rng(seed);
            auto below = [&](int n) { return int(rng() % unsigned(n)); };
            int sx = int(c.sx), sy = int(c.sy), sz = int(c.sz);
            for (int box = 0; box < 6; box++) {
                int x0 = below(sx), y0 = below(sy), z0 = below(sz);
                int x1 = std::min(sx, x0 + 1 + below(8)), y1 = std::min(sy, y0 + 1 + below(8)),
                    z1 = std::min(sz, z0 + 1 + below(12));
                uint32_t color = rng() & 0xFFFFFF;
                for (int x = x0; x < x1; x++)
                    for (int y = y0; y < y1; y++)
                        for (int z = z0; z < z1; z++) {
                            vxl_set(&one.map, x, y, z, color);
                            vxl_set(&batch.map, x, y, z, color);
                        }
            }
            // Whole boxes column by column (as a search hands them over), then scattered
            // cells: repeats, air, the bottom layer, cells across the seams and outside.
            std::vector<VxlCell> cells;
            for (int box = 0; box < 3; box++) {
                int x0 = below(sx), y0 = below(sy), z0 = below(sz);
                for (int x = x0; x < std::min(sx, x0 + 1 + below(9)); x++)
                    for (int y = y0; y < std::min(sy, y0 + 1 + below(9)); y++)
                        for (int z = z0; z < std::min(sz, z0 + 1 + below(16)); z++)
                            cells.push_back(VxlCell{x, y, z});
            }
            for (int i = 0; i < 300; i++)
                cells.push_back(VxlCell{below(sx + 2) - 1, below(sy + 2) - 1, below(sz + 2) - 1});
            std::vector<VxlCell> repeats(cells.begin(), cells.begin() + long(cells.size() / 4));
            cells.insert(cells.end(), repeats.begin(), repeats.end());
            cells.push_back(VxlCell{0, 0, sz - 1});
            cells.push_back(VxlCell{sx - 1, sy - 1, 0});

            SCOPED_TRACE(testing::Message() << c.what << ", seed " << seed);
            // The batch colour query answers as vxl_get_color does, cell by cell.
            std::vector<uint32_t> colors(cells.size());
            vxl_get_colors(&batch.map, cells.data(), cells.size(), colors.data());
            for (size_t i = 0; i < cells.size(); i++)
                ASSERT_EQ(vxl_get_color(&batch.map, cells[i].x, cells[i].y, cells[i].z), colors[i])
                    << cells[i].x << "," << cells[i].y << "," << cells[i].z;

            for (const VxlCell& cell : cells)
                vxl_remove(&one.map, cell.x, cell.y, cell.z);
            vxl_remove_cells(&batch.map, cells.data(), cells.size());
            expect_same_map(&one.map, &batch.map);
            expect_sorted(&batch.map);
            if (testing::Test::HasFatalFailure())
                return;
        }
    }
}

TEST(VxlMap, CopyHoldsTheSameCellsAndReplacesAnEditedCopy) {
    MapFixture pristine, copy, other;
    ASSERT_TRUE(vxl_create(&pristine.map, 64, 32, 64, nullptr, 0));
    for (int x = 10; x < 40; x++)
        for (int z = 50; z < 63; z++)
            vxl_set(&pristine.map, x, 20, z, uint32_t(x * 0x10203));
    vxl_copy(&copy.map, &pristine.map);  // into an empty record
    expect_same_map(&copy.map, &pristine.map);

    // Edits of the copy are its own; copying again undoes them.
    vxl_set(&copy.map, 5, 5, 10, 0x123456);
    for (int x = 10; x < 40; x++)
        vxl_remove(&copy.map, x, 20, 50);
    EXPECT_FALSE(vxl_is_solid(&pristine.map, 5, 5, 10));
    EXPECT_TRUE(vxl_is_solid(&pristine.map, 12, 20, 50));
    vxl_copy(&copy.map, &pristine.map);
    expect_same_map(&copy.map, &pristine.map);
    expect_sorted(&copy.map);

    // Over a map of another size.
    ASSERT_TRUE(vxl_create(&other.map, 16, 16, 40, nullptr, 0));
    vxl_copy(&other.map, &pristine.map);
    expect_same_map(&other.map, &pristine.map);
}

// A new map decoded over an old one of the same sizes is the map a fresh decode makes, in the
// old one's memory; over another size, or an empty record, it is made anew.
TEST(VxlMap, ReplaceDecodesIntoTheOldMapsMemory) {
    MapFixture first, second, fresh, into;
    ASSERT_TRUE(vxl_create(&first.map, 64, 32, 64, nullptr, 0));
    ASSERT_TRUE(vxl_create(&second.map, 64, 32, 64, nullptr, 0));
    for (int x = 10; x < 40; x++)
        for (int z = 50; z < 63; z++)
            vxl_set(&first.map, x, 20, z, uint32_t(x * 0x10203));
    for (int y = 0; y < 32; y++)
        for (int z = 30; z < 63; z++)
            vxl_set(&second.map, 7, y, z, uint32_t(y * 0x30201 + z));
    std::vector<uint8_t> a, b;
    vxl_write_memory(&first.map, &a);
    vxl_write_memory(&second.map, &b);

    ASSERT_TRUE(vxl_replace(&into.map, 64, 32, 64, a.data(), a.size()));  // an empty record
    expect_same_map(&into.map, &first.map);
    const uint32_t* geometry = into.map.geometry;
    const VxlTile* tiles = into.map.tiles;
    ASSERT_TRUE(vxl_replace(&into.map, 64, 32, 64, b.data(), b.size()));
    expect_same_map(&into.map, &second.map);
    expect_sorted(&into.map);
    EXPECT_EQ(into.map.geometry, geometry) << "the bit set is the old map's";
    EXPECT_EQ(into.map.tiles, tiles) << "the tile array is the old map's";
    ASSERT_TRUE(vxl_create(&fresh.map, 64, 32, 64, b.data(), b.size()));
    expect_same_map(&into.map, &fresh.map);

    // Cut data: the columns decoded stay, the rest is solid, as a fresh decode leaves them.
    MapFixture cut;
    ASSERT_FALSE(vxl_create(&cut.map, 64, 32, 64, a.data(), a.size() / 2));
    ASSERT_FALSE(vxl_replace(&into.map, 64, 32, 64, a.data(), a.size() / 2));
    expect_same_map(&into.map, &cut.map);

    // Another size: made anew.
    ASSERT_TRUE(vxl_replace(&into.map, 16, 16, 40, nullptr, 0));
    EXPECT_EQ(into.map.size_x, 16u);
    EXPECT_TRUE(vxl_is_solid(&into.map, 3, 3, 39));
    EXPECT_FALSE(vxl_is_solid(&into.map, 3, 3, 38));
}

TEST(VxlMap, SnapshotCopiesBitsAndOneTileAndAnswersSolidOutside) {
    MapFixture f;
    Bytes data = repeat(kSingleSpan, W * W);
    ASSERT_TRUE(vxl_create(&f.map, W, W, D, data.data(), data.size()));
    vxl_remove(&f.map, 40, 40, 10);
    VxlSnapshot snap{};
    vxl_snapshot(&f.map, &snap, 40, 47);  // tile (2, 2)
    ASSERT_NE(nullptr, snap.geometry);
    EXPECT_EQ(256u, snap.count);          // one colour per column, one moved down a cell
    struct Case { int x, y, z; bool solid; uint32_t color; };
    const Case cases[] = {
        {40, 40, 10, false, 0},
        {40, 40, 11, true, VXL_DEFAULT_COLOR},  // stored when exposed
        {41, 40, 10, true, kWord & 0xFFFFFF},  // low 24 bits only
        {41, 40, 12, true, 0},                  // solid but nothing stored
        {41, 40, -1, true, 0},                  // outside counts as solid, no wrap
        {-1, 40, 10, true, 0},
        {512, 40, 10, true, 0},
        {41, 40, 64, true, 0},
        {10, 10, 10, true, 0},                  // another tile: its colours are not copied
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.solid, vxl_snapshot_is_solid(&snap, c.x, c.y, c.z)) << c.x << "," << c.y << "," << c.z;
        EXPECT_EQ(c.color, vxl_snapshot_get_color(&snap, c.x, c.y, c.z)) << c.x << "," << c.y << "," << c.z;
    }
    // The copy is private: editing the map afterwards leaves it as it was.
    vxl_remove(&f.map, 41, 40, 10);
    EXPECT_TRUE(vxl_snapshot_is_solid(&snap, 41, 40, 10));

    // Outside the map nothing is copied; a later snapshot reuses the same bit set buffer.
    uint32_t* geometry = snap.geometry;
    vxl_snapshot(&f.map, &snap, 512, 0);
    EXPECT_TRUE(vxl_snapshot_is_solid(&snap, 41, 40, 10));
    vxl_snapshot(&f.map, &snap, 0, 0);
    EXPECT_EQ(geometry, snap.geometry);
    EXPECT_FALSE(vxl_snapshot_is_solid(&snap, 41, 40, 10));
    EXPECT_EQ(256u, snap.count);
    vxl_snapshot_free(&snap);
    EXPECT_EQ(nullptr, snap.geometry);
}

// Column 0 is a complete single span; the data then stops at each point of column 1.
TEST(VxlReader, TruncatedDataFailsAndKeepsWhatWasRead) {
    const Bytes column1 = {2, 12, 12, 0, 1, 2, 3, 0x7F,  0, 30, 30, 25, 4, 5, 6, 0x7F};
    struct Case { size_t column1_bytes; const char* what; };
    const Case cases[] = {
        {0, "no header"},
        {3, "header cut short"},
        {6, "inside the first span's colours"},
        {8, "before the next span's header"},
        {10, "inside the next span's header"},
        {14, "inside the last span's colours"},
    };
    for (const Case& c : cases) {
        Bytes data = kSingleSpan;
        data.insert(data.end(), column1.begin(), column1.begin() + long(c.column1_bytes));
        MapFixture f;
        EXPECT_FALSE(vxl_create(&f.map, 4, 1, D, data.data(), data.size())) << c.what;
        EXPECT_FALSE(vxl_is_solid(&f.map, 0, 0, 9)) << c.what;
        EXPECT_EQ(kWord, vxl_get_color(&f.map, 0, 0, 10)) << c.what;
        for (int z = 0; z < 64; z++)
            EXPECT_TRUE(vxl_is_solid(&f.map, 2, 0, z)) << c.what;  // never reached: still solid
        // The same cut in the map's last column.
        MapFixture last;
        EXPECT_FALSE(vxl_create(&last.map, 2, 1, D, data.data(), data.size())) << c.what << " (last column)";
    }
    // The whole second column reads, and bytes after the last column are ignored.
    Bytes data = kSingleSpan;
    data.insert(data.end(), column1.begin(), column1.end());
    data.insert(data.end(), {9, 9, 9});
    MapFixture f;
    EXPECT_TRUE(vxl_create(&f.map, 2, 1, D, data.data(), data.size()));
    EXPECT_FALSE(vxl_is_solid(&f.map, 1, 0, 11));
    EXPECT_FALSE(vxl_is_solid(&f.map, 1, 0, 25));
    EXPECT_EQ(0x7F040506u, vxl_get_color(&f.map, 1, 0, 30));
}

// Spans that would address cells past the map or out of order are refused at the span,
// named by their column in a DEBUG line, and never touch memory outside the map.
TEST(VxlReader, MalformedSpansAreRefused) {
    struct Case { Bytes column1; const char* what; };
    const Case cases[] = {
        {{0, 70, 70, 0, 1, 1, 1, 1}, "S and E past the bottom"},
        {{0, 60, 66, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, "E past the bottom"},
        {{0, 10, 5, 0}, "S above E + 1"},
        {{1, 10, 10, 0, 1, 1, 1, 1,  0, 20, 20, 12, 1, 1, 1, 1}, "N too short for its top run"},
        {{3, 10, 10, 0, 1, 1, 1, 1, 2, 2, 2, 2,  0, 20, 20, 11, 1, 1, 1, 1}, "bottom run over the top run"},
        {{2, 10, 10, 0, 1, 1, 1, 1,  0, 20, 20, 90, 1, 1, 1, 1}, "next air start past the bottom"},
        {{2, 10, 10, 0, 1, 1, 1, 1,  0, 20, 20, 30, 1, 1, 1, 1}, "next air start below its S"},
        {{3, 10, 10, 0, 1, 1, 1, 1, 2, 2, 2, 2,  0, 20, 20, 0, 1, 1, 1, 1}, "bottom run above z = 0"},
    };
    for (const Case& c : cases) {
        Bytes data = kSingleSpan;
        data.insert(data.end(), c.column1.begin(), c.column1.end());
        data.insert(data.end(), kSingleSpan.begin(), kSingleSpan.end());
        LogCapture log(LOG_DEBUG);
        MapFixture f;
        EXPECT_FALSE(vxl_create(&f.map, 3, 1, D, data.data(), data.size())) << c.what;
        EXPECT_NE(std::string::npos, log.text().find("column (1, 0)")) << c.what << ": " << log.text();
        EXPECT_EQ(kWord, vxl_get_color(&f.map, 0, 0, 10)) << c.what;
        EXPECT_TRUE(vxl_is_solid(&f.map, 2, 0, 0)) << c.what;
        expect_sorted(&f.map);
    }
}

// The format's own corner cases are accepted: an empty top run at z = 0 (E stored as 255),
// a column of air down through the bottom, a first span whose A lies below S.
TEST(VxlReader, FormatCornerCases) {
    const Bytes data = {0, 0, 255, 0,   0, 64, 63, 0,   0, 20, 20, 30, 7, 7, 7, 0x7F};
    MapFixture f;
    ASSERT_TRUE(vxl_create(&f.map, 3, 1, D, data.data(), data.size()));
    for (int z = 0; z < 64; z++) {
        EXPECT_TRUE(vxl_is_solid(&f.map, 0, 0, z)) << z;
        EXPECT_FALSE(vxl_is_solid(&f.map, 1, 0, z)) << z;
        EXPECT_TRUE(vxl_is_solid(&f.map, 2, 0, z)) << z;
    }
    EXPECT_EQ(0x7F070707u, vxl_get_color(&f.map, 2, 0, 20));
}

// Edge cells facing air across the seam get the default colour when they have none.
TEST(VxlReader, SeamColoursEdgeCellsFacingAir) {
    // Columns of a 3 x 2 map: row 0 solid from z 10 (no colours), row 1 solid from z 30.
    const Bytes row0 = {0, 10, 9, 0};
    const Bytes row1 = {0, 30, 30, 0, 5, 5, 5, 0x7F};
    Bytes data = repeat(row0, 3);
    Bytes more = repeat(row1, 3);
    data.insert(data.end(), more.begin(), more.end());
    MapFixture f;
    ASSERT_TRUE(vxl_create(&f.map, 3, 2, D, data.data(), data.size()));
    // Row 0 cells z 10..29 face air in row 1 (its y - 1 neighbour across the seam).
    for (int x = 0; x < 3; x++) {
        for (int z = 0; z < 64; z++) {
            uint32_t color = 0;
            bool has = stored(&f.map, x, 0, z, &color);
            EXPECT_EQ(z >= 10 && z < 30, has) << x << "," << z;
            if (has) {
                EXPECT_EQ(VXL_DEFAULT_COLOR, color);
            }
        }
        EXPECT_EQ(0x7F050505u, vxl_get_color(&f.map, x, 1, 30)) << "stored colours are kept";
    }
    expect_sorted(&f.map);
}

// A map read, written and read again has the same solid cells and colours: a decoded
// fixture of awkward columns plus random edits over the whole map, edges included.
TEST(VxlWriter, RoundTripKeepsSolidCellsAndColours) {
    MapFixture a;
    Bytes data = repeat(kSingleSpan, W * W);
    ASSERT_TRUE(vxl_create(&a.map, W, W, D, data.data(), data.size()));
    std::mt19937 rng(7);
    for (int i = 0; i < 20000; i++) {
        int x = int(rng() % W), y = int(rng() % W), z = int(rng() % D);
        if (rng() % 3 == 0)
            vxl_remove(&a.map, x, y, z);
        else
            vxl_set(&a.map, x, y, z, rng() & 0xFFFFFF);
    }
    // Awkward columns: a colour deep inside a solid run (a cave wall), an uncoloured top,
    // air through the bottom layer.
    vxl_remove(&a.map, 2, 3, 40);
    vxl_set(&a.map, 3, 3, 40, 0x010203);
    a.map.geometry[2 * (4 + W * 3)] = 0;  // column (4, 3): air down to z 31
    a.map.geometry[2 * (5 + W * 3)] = 0;
    a.map.geometry[2 * (5 + W * 3) + 1] = 0;
    std::vector<uint8_t> bytes;
    size_t n = vxl_write_memory(&a.map, &bytes);
    ASSERT_EQ(n, bytes.size());
    MapFixture b;
    ASSERT_TRUE(vxl_create(&b.map, W, W, D, bytes.data(), bytes.size()));
    // Colours left on cells the bit edits made air cannot be written; all else must match.
    expect_same_map(&a.map, &b.map, true);
    EXPECT_EQ(0x010203u, vxl_get_color(&b.map, 3, 3, 40) & 0xFFFFFF);

    // Written again, the second map gives the same bytes, and the file writer agrees.
    std::vector<uint8_t> again;
    vxl_write_memory(&b.map, &again);
    MapFixture c;
    ASSERT_TRUE(vxl_create(&c.map, W, W, D, again.data(), again.size()));
    expect_same_map(&b.map, &c.map);
    EXPECT_EQ(bytes, again);
    std::string path = std::string(DELVORA_BUILD_DIR) + "/vxl_test_roundtrip.vxl";
    EXPECT_EQ(bytes.size(), vxl_write_file(&b.map, path.c_str()));
    FILE* file = std::fopen(path.c_str(), "rb");
    ASSERT_NE(nullptr, file);
    std::vector<uint8_t> from_file(bytes.size() + 1);
    EXPECT_EQ(bytes.size(), std::fread(from_file.data(), 1, from_file.size(), file));
    std::fclose(file);
    from_file.resize(bytes.size());
    EXPECT_EQ(bytes, from_file);
    std::remove(path.c_str());

    EXPECT_EQ(0u, vxl_write_file(&b.map, "/nonexistent-dir/x.vxl"));
}

TEST(VxlWriter, EncodesTheFormatsSpans) {
    // Column (0, 0) written out by hand: air 0..4, colours 5..6, plain 7..10, bottom colour
    // 11, air 12..19, colour 20, plain below. Expected: span (N 4, S 5, E 6, A 0) with two
    // top colours and one bottom colour, then the last span (0, 20, 20, 12).
    const Bytes column = {4, 5, 6, 0,  1, 0, 0, 0x7F,  2, 0, 0, 0x7F,  11, 0, 0, 0x7F,
                          0, 20, 20, 12,  20, 0, 0, 0x7F};
    MapFixture f;
    ASSERT_TRUE(vxl_create(&f.map, 1, 1, D, column.data(), column.size()));
    std::vector<uint8_t> out(3000, 0xAB);  // a reused buffer: its old bytes must not survive
    EXPECT_EQ(column.size(), vxl_write_memory(&f.map, &out));
    EXPECT_EQ(column, out);

    // A colour deep in a solid run (a cave wall lit from the side): solid 10..63, colours
    // at 10 and 40, read here from a split span with A = S. The writer makes 40 the first
    // span's bottom run and carries the plain cells below it in a span with A = S and an
    // empty top run (E = S - 1).
    const Bytes split = {2, 10, 10, 0,  10, 10, 10, 0x7F,
                         0, 40, 40, 40,  40, 40, 40, 0x7F};
    const Bytes want = {3, 10, 10, 0,  10, 10, 10, 0x7F,  40, 40, 40, 0x7F,
                        0, 41, 40, 41};
    MapFixture wall;
    ASSERT_TRUE(vxl_create(&wall.map, 1, 1, D, split.data(), split.size()));
    vxl_write_memory(&wall.map, &out);
    EXPECT_EQ(want, out);
}

// The store keeps red in the low byte; the file takes blue, green, red and the shade 0x7F,
// whatever shade the cell was read with.
TEST(VxlWriter, WritesColoursBlueFirstWithTheShadeByte) {
    MapFixture f;
    ASSERT_TRUE(vxl_create(&f.map, 1, 1, D, nullptr, 0));
    vxl_set(&f.map, 0, 0, 30, 0x00332211);  // red 0x11, green 0x22, blue 0x33
    std::vector<uint8_t> out;
    vxl_write_memory(&f.map, &out);
    // Span (N 2, S 30, E 30, A 0) with the set cell, then the bottom layer under its air
    // (0, 63, 63, A 31) in the default colour: red 0x67, green 0x40, blue 0x28.
    const Bytes want = {2, 30, 30, 0, 0x33, 0x22, 0x11, 0x7F, 0, 63, 63, 31, 0x28, 0x40, 0x67, 0x7F};
    EXPECT_EQ(want, out);
    MapFixture back;
    ASSERT_TRUE(vxl_create(&back.map, 1, 1, D, out.data(), out.size()));
    EXPECT_EQ(0x7F332211u, vxl_get_color(&back.map, 0, 0, 30));
}

}  // namespace
