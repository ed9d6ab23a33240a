// maps_test.cpp — reads the generated maps back through the map store and checks what they hold.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "core/color.h"
#include "core/file.h"
#include "world/vxl.h"

namespace {

// Reads the generated island and town maps back through vxl_create and judges them by counting
// cells and columns against thresholds. z runs downwards from 0 at the top to BOTTOM, so a smaller
// z means higher ground. Each test fills a Loaded through load and must check decoded before it
// scans the map, because top_of and classify need real columns. The last test runs the generator
// with another seed and compares the result with the usual maps.
constexpr int N = 512, D = 64, BOTTOM = D - 1;

struct Loaded {
    VxlMap map{};
    bool decoded = false;
    size_t bytes = 0;
    ~Loaded() { vxl_free(&map); }
};

// A failed ASSERT_NE leaves only this function, not the calling test. decoded then stays false,
// and the caller's own ASSERT_TRUE on it stops the test. The file buffer is freed here, so the map
// must not depend on it afterwards.
void load(const char* name, Loaded* out, const std::string& dir = std::string(DELVORA_BUILD_DIR) + "/run") {
    std::string path = dir + "/maps/" + name;
    char* data = file_try_load(path.c_str(), &out->bytes);
    ASSERT_NE(data, nullptr) << path;
    out->decoded = vxl_create(&out->map, N, N, D, data, out->bytes);
    std::free(data);
}

// Has no lower limit: the loop ends only at a solid cell, so the column must hold one, at the
// latest at BOTTOM.
int top_of(const VxlMap* m, int x, int y) {
    int z = 0;
    while (!vxl_is_solid(m, x, y, z))
        z++;
    return z;
}

// Rough colour families of the top cells, enough to tell the materials apart.
struct Families {
    int grass = 0, sand = 0, rock = 0, brown = 0, brick = 0, water = 0, land = 0;
    std::set<uint32_t> grass_shades;
};

Families classify(const VxlMap* m) {
    Families f;
    for (int y = 0; y < N; y++)
        for (int x = 0; x < N; x++) {
            int z = top_of(m, x, y);
            uint32_t c = vxl_get_color(m, x, y, z);
            int r = color_red(c), g = color_green(c), b = color_blue(c);
            if (z == BOTTOM) {
                f.water += b > r + 40 && b > g;
                continue;
            }
            f.land++;
            // The order of the tests matters, since the families overlap. A sand tone such as 220,
            // 190, 130 also fits brown, and 200, 100, 50 fits both brick and brown; the first
            // match wins. Land that fits no family still counts in land.
            if (g > r + 10 && g > b + 10) {
                f.grass++;
                // The mask drops the top byte, so two cells count as different shades only if
                // their red, green or blue differs.
                f.grass_shades.insert(c & 0xFFFFFF);
            } else if (r > 180 && g > 150 && r > b + 40) {
                f.sand++;
            } else if (std::abs(r - g) < 14 && std::abs(g - b) < 16 && r > 60 && r < 180) {
                f.rock++;
            } else if (r > g + 50 && r > b + 50) {
                f.brick++;
            } else if (r > g && g > b && r - b > 30) {
                f.brown++;
            }
        }
    return f;
}

TEST(Maps, ReadBackWholeWithWaterAtTheBottom) {
    for (const char* name : {"island.vxl", "town.vxl"}) {
        SCOPED_TRACE(name);
        Loaded l;
        load(name, &l);
        ASSERT_TRUE(l.decoded) << "map data ends early or holds a malformed span";
        int exposed = 0, wrong = 0;
        for (int y = 0; y < N; y++)
            for (int x = 0; x < N; x++) {
                ASSERT_TRUE(vxl_is_solid(&l.map, x, y, BOTTOM));
                if (vxl_is_solid(&l.map, x, y, BOTTOM - 1))
                    continue;
                exposed++;
                uint32_t c = vxl_get_color(&l.map, x, y, BOTTOM);
                wrong += !(color_blue(c) > color_red(c) + 40);  // blue well above red
            }
        EXPECT_GT(exposed, N * N / 5) << "too little sea";
        EXPECT_EQ(wrong, 0) << "bottom cells open to the air that are not water-coloured";
        // Everything a map must reach: high ground, and nothing at the very top of the map.
        int highest = D;
        for (int y = 0; y < N; y += 2)
            for (int x = 0; x < N; x += 2)
                highest = std::min(highest, top_of(&l.map, x, y));
        EXPECT_GT(highest, 0);
        // Some sampled column must rise to z 39 or higher, at least 24 cells above the bottom.
        EXPECT_LT(highest, 40);
    }
}

TEST(Maps, IslandHasGrassSandRockWoodAndCaves) {
    Loaded l;
    load("island.vxl", &l);
    ASSERT_TRUE(l.decoded);
    Families f = classify(&l.map);
    EXPECT_GT(f.grass, f.land / 2);
    EXPECT_GT(f.sand, f.land / 100);
    EXPECT_GT(f.rock, f.land / 500);
    EXPECT_GT(f.grass_shades.size(), 500u) << "grass without per-block variation";
    // Caves: air with at least eight solid cells over it in its column.
    int buried = 0, trunks = 0;
    for (int y = 0; y < N; y++)
        for (int x = 0; x < N; x++) {
            // Not reset at air, so it totals all solid cells above: two layers of four with a gap
            // between them also make the air below them buried.
            int solid_run = 0;
            for (int z = 0; z < BOTTOM; z++) {
                if (vxl_is_solid(&l.map, x, y, z)) {
                    solid_run++;
                    continue;
                }
                buried += solid_run >= 8;
            }
            // Trunks: brown cells standing free, with air on all four sides.
            for (int z = 0; z < BOTTOM - 1; z++) {
                if (!vxl_is_solid(&l.map, x, y, z) || vxl_is_solid(&l.map, x + 1, y, z) ||
                    vxl_is_solid(&l.map, x - 1, y, z) || vxl_is_solid(&l.map, x, y + 1, z) ||
                    vxl_is_solid(&l.map, x, y - 1, z))
                    continue;
                uint32_t c = vxl_get_color(&l.map, x, y, z);
                // Adds one per cell, not per tree: a free-standing trunk five cells tall adds
                // five. The upper limit on red keeps bright sand tones out.
                trunks += color_red(c) > color_blue(c) + 40 && color_red(c) < 140;
            }
        }
    EXPECT_GT(buried, 2000);
    EXPECT_GT(trunks, 100);
}

TEST(Maps, TownHasBuildingsBridgesAndOverhangs) {
    Loaded l;
    load("town.vxl", &l);
    ASSERT_TRUE(l.decoded);
    Families f = classify(&l.map);
    EXPECT_GT(f.brick, 2000) << "brick or tiled roofs";
    EXPECT_GT(f.rock, 2000) << "streets, stone and slate";
    EXPECT_GT(f.grass, 2000);
    int over_water = 0, storeys = 0;
    for (int y = 0; y < N; y++)
        for (int x = 0; x < N; x++) {
            // A deck over open water: held only at its ends, so digging them drops it.
            bool water = !vxl_is_solid(&l.map, x, y, BOTTOM - 1);
            int gaps = 0;
            bool solid_above = false;
            for (int z = 0; z < BOTTOM; z++) {
                bool s = vxl_is_solid(&l.map, x, y, z);
                // Counts the first air cell under each solid layer. With solid at 20, air from 21
                // to 24, solid at 25 and air from 26, gaps rises at 21 and at 26, which makes two.
                if (!s && solid_above && (z == 0 || vxl_is_solid(&l.map, x, y, z - 1)))
                    gaps++;
                solid_above = solid_above || s;
            }
            over_water += water && solid_above;
            storeys += gaps >= 2;  // rooms over rooms
        }
    EXPECT_GT(over_water, 300);
    EXPECT_GT(storeys, 5000);
}

TEST(Maps, AnotherSeedGivesOtherValidMaps) {
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("delvora-seed-" + std::to_string(getpid()));
    std::string command = std::string(DELVORA_BUILD_DIR) + "/assetgen --seed 7 --out " + dir.string() + " > /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    for (const char* name : {"island.vxl", "town.vxl"}) {
        SCOPED_TRACE(name);
        Loaded other, usual;
        load(name, &other, dir.string());
        load(name, &usual);
        ASSERT_TRUE(other.decoded);
        ASSERT_TRUE(usual.decoded);
        int differ = 0;
        for (int y = 0; y < N; y += 4)
            for (int x = 0; x < N; x += 4) {
                ASSERT_TRUE(vxl_is_solid(&other.map, x, y, BOTTOM));
                differ += top_of(&other.map, x, y) != top_of(&usual.map, x, y);
            }
        // Every fourth x and y gives 128 × 128 = 16384 columns; more than 1638 of them, a tenth,
        // must differ in top height.
        EXPECT_GT(differ, N * N / 16 / 10) << "the seed hardly changes the map";
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
