// edit_test.cpp — the edit rules client and server share: the block-line walk, the block
// actions at the map's edges and its ground, and what an edit leaves floating.
#include "world/edit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <vector>

#include "core/color.h"
#include "world/floating.h"

namespace {

// Map frame: x, y horizontal 0..511, z depth 0..63.
bool same(VxlCell a, VxlCell b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

std::vector<VxlCell> cells_of(const VxlCell* cells, int count) { return std::vector<VxlCell>(cells, cells + count); }

// ASSERT_EQ leaves only this helper, not the calling test, but it does keep the loop from indexing
// past a shorter got. Order counts: the same cells in another sequence fail.
void expect_cells(const std::vector<VxlCell>& got, const std::vector<VxlCell>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); i++)
        EXPECT_TRUE(same(got[i], want[i])) << "cell " << i << ": " << got[i].x << "," << got[i].y << "," << got[i].z;
}

// ---- the block-line walk ----------------------------------------------------------------

struct LineCase {
    // want may be a mere prefix, as in the capped rows, which list 2 of 64 cells; want_last then
    // pins the far end. When want_count is 0 there is no last cell and want_last is not looked at.
    const char* name;
    VxlCell a, b;
    int want_count;
    std::vector<VxlCell> want;  // the first cells in walking order
    VxlCell want_last;
};

// Each step moves along one axis. The backwards row shows that a line is not its own reverse: 0,0
// to 3,1 passes through 1,1, while 3,1 to 0,0 passes through 2,0 instead. In the diagonal capped
// row 63 steps follow the first cell, and since ties go to y it takes 32 of them and x 31. The row
// with the farthest ends stops after two cells because the next step would go to y -1, off the
// map.
const LineCase kLines[] = {
    {"x, y, x, x", {0, 0, 0}, {3, 1, 0}, 5, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {2, 1, 0}, {3, 1, 0}}, {3, 1, 0}},
    {"tie goes to y", {0, 0, 0}, {2, 2, 0}, 5, {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 2, 0}, {2, 2, 0}}, {2, 2, 0}},
    {"tie goes to z first", {0, 0, 0}, {0, 2, 2}, 5, {{0, 0, 0}, {0, 0, 1}, {0, 1, 1}, {0, 1, 2}, {0, 2, 2}}, {0, 2, 2}},
    {"three-way tie: z, then y, then x", {0, 0, 0}, {1, 1, 1}, 4, {{0, 0, 0}, {0, 0, 1}, {0, 1, 1}, {1, 1, 1}},
     {1, 1, 1}},
    {"backwards keeps its own errors", {3, 1, 0}, {0, 0, 0}, 5,
     {{3, 1, 0}, {2, 1, 0}, {2, 0, 0}, {1, 0, 0}, {0, 0, 0}}, {0, 0, 0}},
    {"backwards along x", {7, 3, 3}, {5, 3, 3}, 3, {{7, 3, 3}, {6, 3, 3}, {5, 3, 3}}, {5, 3, 3}},
    {"along z", {5, 5, 10}, {5, 5, 12}, 3, {{5, 5, 10}, {5, 5, 11}, {5, 5, 12}}, {5, 5, 12}},
    {"one cell", {7, 8, 9}, {7, 8, 9}, 1, {{7, 8, 9}}, {7, 8, 9}},
    {"capped at 64 cells", {0, 0, 0}, {100, 0, 0}, 64, {{0, 0, 0}, {1, 0, 0}}, {63, 0, 0}},
    {"capped on a diagonal", {0, 0, 0}, {100, 100, 0}, 64, {{0, 0, 0}, {0, 1, 0}}, {31, 32, 0}},
    {"stops at the east edge", {510, 5, 5}, {515, 5, 5}, 2, {{510, 5, 5}, {511, 5, 5}}, {511, 5, 5}},
    {"stops at the west edge", {1, 5, 5}, {-3, 5, 5}, 2, {{1, 5, 5}, {0, 5, 5}}, {0, 5, 5}},
    {"stops at the bottom", {5, 5, 62}, {5, 5, 70}, 2, {{5, 5, 62}, {5, 5, 63}}, {5, 5, 63}},
    {"stops at the top", {5, 5, 1}, {5, 5, -9}, 2, {{5, 5, 1}, {5, 5, 0}}, {5, 5, 0}},
    {"a far-off end does not overflow", {0, 0, 0}, {2000000000, 1, 0}, 64, {{0, 0, 0}, {1, 0, 0}}, {63, 0, 0}},
    {"the farthest ends do not overflow", {0, 0, 0}, {INT_MAX, INT_MIN, INT_MAX}, 2, {{0, 0, 0}, {0, 0, 1}}, {0, 0, 1}},
    {"a start outside the map gives nothing", {-1, 0, 0}, {3, 0, 0}, 0, {}, {0, 0, 0}},
    {"a start below the map gives nothing", {3, 3, 64}, {3, 3, 60}, 0, {}, {0, 0, 0}},
};

TEST(EditBlockLine, WalksTheTableOfLines) {
    for (const LineCase& c : kLines) {
        SCOPED_TRACE(c.name);
        VxlCell out[EDIT_LINE_MAX];
        int n = edit_block_line(c.a, c.b, out);
        // Must stop the test on a mismatch: the checks below read out up to the expected length,
        // and cells the walk did not write are uninitialised.
        ASSERT_EQ(n, c.want_count);
        // With a null out the walk only counts, and it has to give the same number, caps and map
        // edges included.
        EXPECT_EQ(edit_block_line(c.a, c.b, nullptr), n) << "count without out";
        for (size_t i = 0; i < c.want.size(); i++)
            EXPECT_TRUE(same(out[i], c.want[i])) << "cell " << i;
        // An empty walk has no last cell; out[n - 1] would read before the array.
        if (n > 0) {
            EXPECT_TRUE(same(out[n - 1], c.want_last));
        }
    }
}

TEST(EditBlockLine, EveryShortLineIsConnectedAndEndsAtItsEnd) {
    // 13 offsets per axis make 2197 lines. The longest has 6 + 6 + 6 + 1 = 19 cells and the start
    // is well inside the map, so neither the 64-cell cap nor an edge cuts a line short.
    for (int dx = -6; dx <= 6; dx++)
        for (int dy = -6; dy <= 6; dy++)
            for (int dz = -6; dz <= 6; dz++) {
                VxlCell out[EDIT_LINE_MAX];
                int n = edit_block_line({100, 100, 30}, {100 + dx, 100 + dy, 30 + dz}, out);
                // One cell per unit of distance on each axis, plus the start: an offset of 3, -2,
                // 1 gives 7 cells. Together with the end check this rules out detours.
                ASSERT_EQ(n, std::abs(dx) + std::abs(dy) + std::abs(dz) + 1) << dx << " " << dy << " " << dz;
                // Neighbouring cells must share a face: exactly one coordinate changes, by one, so
                // a diagonal step, which would sum to 2 or 3, fails.
                for (int i = 1; i < n; i++)
                    ASSERT_EQ(std::abs(out[i].x - out[i - 1].x) + std::abs(out[i].y - out[i - 1].y) +
                                  std::abs(out[i].z - out[i - 1].z),
                              1);
                EXPECT_TRUE(same(out[n - 1], {100 + dx, 100 + dy, 30 + dz}));
            }
}

// ---- block actions ----------------------------------------------------------------------

// An empty map: air, and the solid bottom layer (depth 63) the store always keeps.
struct EmptyMap {
    VxlMap map{};
    // Null data of size 0 gives the empty map; the listed cells are then set straight in the
    // store, without the edit rules, so a case can also place cells on the ground layer. The
    // destructor frees the map, which gives each table row its own.
    explicit EmptyMap(const std::vector<VxlCell>& solid = {}) {
        vxl_create(&map, 512, 512, 64, nullptr, 0);
        for (const VxlCell& c : solid)
            vxl_set(&map, c.x, c.y, c.z, 0x808080);
    }
    ~EmptyMap() { vxl_free(&map); }
    bool solid(VxlCell c) const { return vxl_is_solid(&map, c.x, c.y, c.z); }
};

// The 8 cells of the box x, y, z in [0, 2).
std::vector<VxlCell> corner_box() {
    // x is the outer loop and z the inner one, the same order in which the cube action is expected
    // to report its removals.
    std::vector<VxlCell> cells;
    for (int x = 0; x < 2; x++)
        for (int y = 0; y < 2; y++)
            for (int z = 0; z < 2; z++)
                cells.push_back({x, y, z});
    return cells;
}

// solid is set up before the action, removed must match both the cells and their order, and stays
// lists cells that must survive, including the bottom layer that no row has to place.
struct ActionCase {
    const char* name;
    std::vector<VxlCell> solid;  // before
    uint8_t action;
    VxlCell at;
    std::vector<VxlCell> removed;  // in removal order
    std::vector<VxlCell> stays;    // solid after
};

// Depth grows downwards, so "below" is z + 1 and comes first in a column. A column or cube reaches
// one cell each way from its centre: at depth -1 the column covers -2 to 0 and only depth 0 is on
// the map. The row at x -1 has a solid cell at x 511 to catch an index that wraps round. The
// INT_MIN and INT_MAX centres check that adding or subtracting that one cell does no harm.
const ActionCase kActions[] = {
    {"destroy one", {{10, 10, 30}}, EDIT_DESTROY, {10, 10, 30}, {{10, 10, 30}}, {}},
    {"destroy air", {}, EDIT_DESTROY, {10, 10, 30}, {}, {}},
    {"destroy spares depth 62, ground", {{10, 10, 62}}, EDIT_DESTROY, {10, 10, 62}, {}, {{10, 10, 62}}},
    {"destroy spares the bottom layer", {}, EDIT_DESTROY, {10, 10, 63}, {}, {{10, 10, 63}}},
    {"destroy off the map", {{511, 10, 30}}, EDIT_DESTROY, {-1, 10, 30}, {}, {{511, 10, 30}}},
    {"column: below, middle, above", {{20, 20, 28}, {20, 20, 29}, {20, 20, 30}, {20, 20, 31}, {20, 20, 32}},
     EDIT_COLUMN, {20, 20, 30}, {{20, 20, 31}, {20, 20, 30}, {20, 20, 29}}, {{20, 20, 28}, {20, 20, 32}}},
    {"column on the ground keeps depth 62", {{20, 20, 60}, {20, 20, 61}, {20, 20, 62}}, EDIT_COLUMN, {20, 20, 61},
     {{20, 20, 61}, {20, 20, 60}}, {{20, 20, 62}}},
    {"column above the map takes its top cell", {{20, 20, 0}, {20, 20, 1}}, EDIT_COLUMN, {20, 20, -1},
     {{20, 20, 0}}, {{20, 20, 1}}},
    {"cube at the corner: the cells inside, none across the edge", corner_box(), EDIT_CUBE, {0, 0, 0},
     {{0, 0, 0}, {0, 0, 1}, {0, 1, 0}, {0, 1, 1}, {1, 0, 0}, {1, 0, 1}, {1, 1, 0}, {1, 1, 1}}, {}},
    {"cube on the ground keeps depths 62 and 63", {{30, 30, 61}, {30, 30, 62}, {31, 30, 61}}, EDIT_CUBE,
     {30, 30, 62}, {{30, 30, 61}, {31, 30, 61}}, {{30, 30, 62}, {30, 30, 63}, {31, 31, 63}}},
    {"cube centred just off the map", {{0, 5, 5}, {1, 5, 5}}, EDIT_CUBE, {-1, 5, 5}, {{0, 5, 5}}, {{1, 5, 5}}},
    {"far-off cube", {{0, 0, 0}}, EDIT_CUBE, {INT_MIN, INT_MAX, INT_MIN}, {}, {{0, 0, 0}}},
    {"far-off column", {{0, 0, 0}}, EDIT_COLUMN, {INT_MAX, 0, INT_MAX}, {}, {{0, 0, 0}}},
};

TEST(EditAction, RemovesTheActionsCellsButNeverTheGround) {
    for (const ActionCase& c : kActions) {
        SCOPED_TRACE(c.name);
        EmptyMap m(c.solid);
        EditResult r;
        // True means the action is a known one, not that something was removed: destroying air or
        // a cell off the map returns true with empty lists. The colour 0 is a filler for actions
        // that only remove.
        ASSERT_TRUE(edit_action(&m.map, c.action, c.at, 0, &r));
        expect_cells(cells_of(r.removed, r.removed_count), c.removed);
        // For a removing action the changed list mirrors the removed list, cell for cell and in
        // the same order.
        expect_cells(cells_of(r.changed, r.changed_count), c.removed);
        EXPECT_EQ(r.built_count, 0);
        for (const VxlCell& cell : c.removed)
            EXPECT_FALSE(m.solid(cell));
        for (const VxlCell& cell : c.stays)
            EXPECT_TRUE(m.solid(cell)) << cell.x << "," << cell.y << "," << cell.z;
    }
}

TEST(EditAction, BuildsAnywhereOnTheMapInTheMemoryOrder) {
    const uint32_t orange = color_rgb(0xF0, 0x80, 0x10);
    struct Case {
        const char* name;
        std::vector<VxlCell> solid;
        VxlCell at;
        // changed counts cells whose state or colour was altered, built only those that were air
        // before; recolouring a solid cell therefore gives 1 and 0.
        int changed, built;
    };
    const Case cases[] = {
        {"into the air", {}, {10, 10, 30}, 1, 1},
        {"onto a solid cell: its colour changes", {{10, 10, 30}}, {10, 10, 30}, 1, 0},
        {"on the ground layer", {}, {10, 10, 62}, 1, 1},
        {"off the map", {}, {512, 10, 30}, 0, 0},
        {"far off", {}, {INT_MIN, INT_MIN, INT_MIN}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EmptyMap m(c.solid);
        EditResult r;
        ASSERT_TRUE(edit_action(&m.map, EDIT_BUILD, c.at, orange, &r));
        EXPECT_EQ(r.changed_count, c.changed);
        EXPECT_EQ(r.built_count, c.built);
        EXPECT_EQ(r.removed_count, 0);
        // Adding a cell cannot take away another cell's support, so a build leaves nothing to
        // check for falling.
        EXPECT_EQ(r.check_count, 0);
        if (c.changed) {
            EXPECT_TRUE(m.solid(c.at));
            // Taken out again, it reports the colour it was built in.
            EditResult gone;
            edit_action(&m.map, EDIT_DESTROY, c.at, 0, &gone);
            // The row at depth 62 builds on the ground layer, which a destroy spares, so its
            // colour cannot be read back this way.
            if (c.at.z < FLOATING_GROUND_DEPTH) {
                ASSERT_EQ(gone.removed_count, 1);
                EXPECT_EQ(gone.removed_colors[0], orange);
            }
        }
    }
    EmptyMap m;
    EditResult r;
    // An unknown action is the one case here that returns false, and it must leave the result with
    // no changes.
    EXPECT_FALSE(edit_action(&m.map, 4, {10, 10, 30}, orange, &r)) << "no such action";
    EXPECT_EQ(r.changed_count, 0);
}

// A built cell is kept as a cell of the same colour read from a file: the VXL writer hands
// both on alike. Flat ground at depth 40, every column's top cell blue 0x30, green 0x80, red 0x40.
TEST(EditAction, ABuiltCellIsStoredAsTheSameColourReadFromAFile) {
    std::vector<uint8_t> vxl;
    // 512 × 512 columns of 8 bytes make 2,097,152 bytes. The colour stands there as blue, green,
    // red, whereas color_rgb below takes red first, so the same colour is written in the opposite
    // order.
    for (int i = 0; i < 512 * 512; i++)
        vxl.insert(vxl.end(), {0, 40, 40, 0, 0x30, 0x80, 0x40, 0x7F});
    VxlMap map{};
    ASSERT_TRUE(vxl_create(&map, 512, 512, 64, vxl.data(), vxl.size()));
    EditResult r;
    // Depth 39 is the air cell directly on top of the surface at depth 40, so the new cell can be
    // compared with a neighbouring column's cell that came from the file.
    edit_action(&map, EDIT_BUILD, {10, 10, 39}, color_rgb(0x40, 0x80, 0x30), &r);
    // Only the low 24 bits are compared; the top byte is not part of the colour and may differ.
    EXPECT_EQ(vxl_get_color(&map, 10, 10, 39) & 0xFFFFFFu, vxl_get_color(&map, 11, 10, 40) & 0xFFFFFFu);
    edit_action(&map, EDIT_DESTROY, {20, 20, 40}, 0, &r);
    ASSERT_EQ(r.removed_count, 1);
    EXPECT_EQ(r.removed_colors[0], color_rgb(0x40, 0x80, 0x30)) << "a file's cell reports the memory order";
    vxl_free(&map);
}

// The cube out of a solid 5 × 5 × 5 block: its 54 outer neighbours are to be checked, each
// once, all solid, none of them removed; a lone cell's are its solid neighbours in order.
TEST(EditAction, RecordsEachSolidNeighbourOfTheRemovedCellsOnce) {
    // 125 cells, of which the cube takes the middle 27 and leaves a shell of 98. Of those, 6 faces
    // × 9 cells = 54 touch a removed cell; the shell's edges and corners do not.
    std::vector<VxlCell> block;
    for (int x = 98; x <= 102; x++)
        for (int y = 98; y <= 102; y++)
            for (int z = 28; z <= 32; z++)
                block.push_back({x, y, z});
    EmptyMap m(block);
    EditResult r;
    edit_action(&m.map, EDIT_CUBE, {100, 100, 30}, 0, &r);
    ASSERT_EQ(r.removed_count, 27);
    ASSERT_EQ(r.check_count, 54);
    for (int i = 0; i < r.check_count; i++) {
        const VxlCell& c = r.checks[i];
        EXPECT_TRUE(m.solid(c));
        // The largest offset is 2 for a cell of the shell and at most 1 for a removed one, so this
        // shows that the cube's own cells are not listed.
        EXPECT_EQ(std::max({std::abs(c.x - 100), std::abs(c.y - 100), std::abs(c.z - 30)}), 2);
        for (int k = 0; k < i; k++)
            EXPECT_FALSE(same(r.checks[k], c)) << "listed twice: " << i;
    }

    // +x, -x, +y, -y, below, above; nothing below at depth 61 (the ground), nothing past an edge.
    EmptyMap lone({{0, 5, 61}, {1, 5, 61}, {0, 6, 61}, {0, 4, 61}, {0, 5, 62}, {0, 5, 60}, {511, 5, 61}});
    // r still holds the 54 checks of the cube, so the action has to start its lists afresh. Of the
    // solid cells around, (0, 5, 62) is left out as ground, and (511, 5, 61) would turn up only if
    // x - 1 wrapped round the map.
    edit_action(&lone.map, EDIT_DESTROY, {0, 5, 61}, 0, &r);
    expect_cells(cells_of(r.checks, r.check_count), {{1, 5, 61}, {0, 6, 61}, {0, 4, 61}, {0, 5, 60}});
}

TEST(EditLine, FillsTheAirCellsOfTheWalkAndKeepsTheSolidOnes) {
    const uint32_t blue = color_rgb(0x10, 0x20, 0xF0), orange = color_rgb(0xF0, 0x80, 0x10);
    EmptyMap m;
    EditResult r;
    edit_action(&m.map, EDIT_BUILD, {11, 10, 50}, orange, &r);
    // The walk visits 10,10, then 11,10, 11,11, 12,11 and 13,11. The second is already solid and
    // is passed over, so four of the five cells are built; the solid cell neither ends the line
    // nor bends it.
    edit_line(&m.map, {10, 10, 50}, {13, 11, 50}, blue, &r);
    expect_cells(cells_of(r.changed, r.changed_count), {{10, 10, 50}, {11, 11, 50}, {12, 11, 50}, {13, 11, 50}});
    EXPECT_EQ(r.built_count, 4);
    EXPECT_FALSE(m.solid({12, 10, 50}));

    // A line of one cell is a line too: a solid cell keeps its colour.
    edit_line(&m.map, {11, 10, 50}, {11, 10, 50}, blue, &r);
    // This differs from EDIT_BUILD, which recolours a solid cell; destroying the cell below reads
    // back its colour and shows that it is still orange.
    EXPECT_EQ(r.changed_count, 0);
    edit_action(&m.map, EDIT_DESTROY, {11, 10, 50}, 0, &r);
    ASSERT_EQ(r.removed_count, 1);
    EXPECT_EQ(r.removed_colors[0], orange) << "the colour it had";

    // The line is not clipped to the map: cells 0 to 3 lie inside it, yet a bad start rejects the
    // whole line.
    edit_line(&m.map, {-1, 10, 50}, {3, 10, 50}, blue, &r);
    EXPECT_EQ(r.changed_count, 0) << "a start off the map builds nothing";
}

// ---- what falls --------------------------------------------------------------------------

// A bridge at depth 40 from x 100 to 110 on row y 100, on pillars at both ends reaching the
// ground (depth 62); the pillars stand on the bottom layer the store keeps.
std::vector<VxlCell> bridge(bool east_pillar = true) {
    // 11 deck cells and 22 per pillar below the deck. Without the east pillar the deck is a
    // cantilever held only at x 100.
    std::vector<VxlCell> cells;
    for (int x = 100; x <= 110; x++)
        cells.push_back({x, 100, 40});
    for (int z = 41; z <= 62; z++) {
        cells.push_back({100, 100, z});
        if (east_pillar)
            cells.push_back({110, 100, z});
    }
    return cells;
}

struct FallCase {
    const char* name;
    std::vector<VxlCell> solid;
    // The searches run after each destroy, so what an earlier one dropped is already gone for the
    // next.
    std::vector<VxlCell> destroy;   // one destroy action each, in turn
    int want_fallen;                // cells the searches took out
    std::vector<VxlCell> stays, falls;
};

// A bar at the west edge on a pillar, beside a grounded pillar at the east edge that it
// touches only through the wrap.
std::vector<VxlCell> edge_bar() {
    // The support under the bar is the single cell at depth 51, which the case destroys. Its only
    // solid neighbour is (3, 300, 50), so the search starts there and must take all four bar cells
    // without stepping from x 0 to x 511.
    std::vector<VxlCell> cells = {{0, 300, 50}, {1, 300, 50}, {2, 300, 50}, {3, 300, 50}, {3, 300, 51}};
    for (int z = 50; z <= 62; z++)
        cells.push_back({511, 300, z});
    return cells;
}

// In the bridge cut at both ends the first cut drops nothing, as x 102 to 110 still hangs on the
// east pillar; the second leaves x 102 to 108, seven cells, with no hold. In the depth 61 row the
// first destroy also drops nothing, because (5, 5, 61) reaches depth 62 through (6, 5, 61);
// removing that one leaves two separate cells, which fall one by one. An empty solid list selects
// the plate that the test builds.
const FallCase kFalls[] = {
    {"a bridge held at one end stays", bridge(), {{110, 100, 41}}, 0,
     {{110, 100, 40}, {105, 100, 40}, {110, 100, 42}}, {}},
    {"a bridge cut at both ends falls", bridge(), {{101, 100, 40}, {109, 100, 40}}, 7,
     {{100, 100, 40}, {110, 100, 40}}, {{102, 100, 40}, {105, 100, 40}, {108, 100, 40}}},
    {"the end cut off a cantilever falls", bridge(false), {{109, 100, 40}}, 1, {{108, 100, 40}},
     {{110, 100, 40}}},
    {"a cell on a cell at depth 62 stays", {{5, 5, 62}, {5, 5, 61}, {5, 5, 60}}, {{5, 5, 60}}, 0, {{5, 5, 61}}, {}},
    {"a cell at depth 61 over air falls", {{5, 5, 61}, {5, 5, 60}, {6, 5, 60}, {6, 5, 61}, {6, 5, 62}},
     {{5, 5, 60}, {6, 5, 61}}, 2, {{6, 5, 62}}, {{5, 5, 61}, {6, 5, 60}}},
    {"a bar does not hang on across the map's edge", edge_bar(), {{3, 300, 51}}, 4, {{511, 300, 50}},
     {{0, 300, 50}, {3, 300, 50}}},
    {"a plate that loses its pillar falls once, however many sides see it", {}, {{401, 401, 53}}, 8,
     {{401, 401, 54}}, {{400, 400, 53}, {402, 402, 53}}},
};

TEST(FloatingDrop, WhatNoLongerReachesTheGroundFallsAndNothingElse) {
    for (const FallCase& c : kFalls) {
        SCOPED_TRACE(c.name);
        std::vector<VxlCell> solid = c.solid;
        if (solid.empty()) {  // the plate: 3 × 3 at depth 53 on a pillar under its centre
            for (int x = 400; x <= 402; x++)
                for (int y = 400; y <= 402; y++)
                    solid.push_back({x, y, 53});
            for (int z = 54; z <= 62; z++)
                solid.push_back({401, 401, z});
        }
        // Setting cells starts no search, so a structure stays put, supported or not, until an
        // edit lists one of its cells.
        EmptyMap m(solid);
        FloatingSearch search{};
        floating_create(&search);
        int fallen = 0;
        for (const VxlCell& at : c.destroy) {
            EditResult r;
            edit_action(&m.map, EDIT_DESTROY, at, 0, &r);
            ASSERT_EQ(r.removed_count, 1);
            // Only neighbours of a removed cell can have lost their hold, so r.checks is all the
            // search needs as starting points. For the plate these are four sides and the pillar:
            // the first side takes out the ring of 8, the other sides are air by then, and the
            // total stays 8 rather than 32.
            fallen += floating_drop(&search, &m.map, r.checks, r.check_count);
        }
        EXPECT_EQ(fallen, c.want_fallen);
        for (const VxlCell& cell : c.stays)
            EXPECT_TRUE(m.solid(cell)) << cell.x << "," << cell.y << "," << cell.z;
        for (const VxlCell& cell : c.falls)
            EXPECT_FALSE(m.solid(cell)) << cell.x << "," << cell.y << "," << cell.z;
        floating_free(&search);
    }
}

// The verdicts themselves, and the fallen structure's cells in removal order.
TEST(FloatingSearch, GivesTheVerdictAndTheStructuresCellsColumnByColumn) {
    // Two separate structures: four joined cells around depth 21 with air beneath, and a cell at
    // depth 61 standing on one at depth 62.
    EmptyMap m({{7, 7, 20}, {7, 7, 21}, {8, 7, 21}, {7, 8, 21}, {9, 9, 62}, {9, 9, 61}});
    FloatingSearch s{};
    floating_create(&s);
    EXPECT_EQ(floating_search(&s, &m.map, nullptr, {7, 7, 40}), FLOATING_SKIPPED) << "air";
    EXPECT_EQ(floating_search(&s, &m.map, nullptr, {9, 9, 62}), FLOATING_SKIPPED) << "ground";
    EXPECT_EQ(floating_search(&s, &m.map, nullptr, {-1, 9, 20}), FLOATING_SKIPPED) << "off the map";
    EXPECT_EQ(floating_search(&s, &m.map, nullptr, {9, 9, 61}), FLOATING_GROUNDED);
    // visited counts the cells reached by the latest search, not a running total: 2 here for
    // depths 61 and 62, then 4 for the floating structure.
    EXPECT_EQ(s.visited, 2);
    ASSERT_EQ(floating_search(&s, &m.map, nullptr, {7, 7, 20}), FLOATING_FALLS);
    EXPECT_EQ(s.visited, 4);
    // Bit z of a column's word stands for depth z, so the 64 depths fill one uint64_t. Depths 20
    // and 21 give binary 11 shifted up by 20.
    EXPECT_EQ(floating_column(&s, 7, 7), uint64_t(3) << 20);
    EXPECT_EQ(floating_column(&s, 8, 7), uint64_t(1) << 21);
    // A column off the map reads as empty, so callers may ask for neighbours past an edge.
    EXPECT_EQ(floating_column(&s, -1, 7), 0u);
    std::vector<VxlCell> cells;
    // Reads the structure found by the last search, so it has to come before another search on the
    // same object.
    floating_cells(&s, &cells);
    // (y, x) from the highest column down, each from its deepest cell up.
    expect_cells(cells, {{7, 8, 21}, {8, 7, 21}, {7, 7, 21}, {7, 7, 20}});
    floating_free(&s);
}

}  // namespace
