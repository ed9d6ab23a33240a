// images_test.cpp — reads back every generated PNG of the run-time directory: sizes, the flag
// atlas layout the server browser samples, and the properties the HUD relies on.
#include <gtest/gtest.h>
#include <lodepng.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Image {
    unsigned width = 0, height = 0;
    std::vector<unsigned char> rgba;

    const unsigned char* at(unsigned x, unsigned y) const {
        return &rgba[(size_t(y) * width + x) * 4];
    }
};

bool load(const std::string& path, Image& image) {
    unsigned char* pixels = nullptr;
    unsigned error = lodepng_decode32_file(&pixels, &image.width, &image.height, path.c_str());
    if (error) {
        ADD_FAILURE() << path << ": " << lodepng_error_text(error);
        return false;
    }
    image.rgba.assign(pixels, pixels + size_t(image.width) * image.height * 4);
    std::free(pixels);
    return true;
}

struct ImageCase {
    const char* path;
    unsigned width, height;
    bool partly_clear;  // icons and markers: a shape on a transparent ground
};

// Sizes fixed by how the HUD draws them: the crosshair and the hit indicator 1:1, the flag
// atlas by its texture coordinates, the splash at 4 : 3, the menu background tiled per 512 px.
const ImageCase kImages[] = {
    {"png/splash.png", 512, 384, false},       {"png/health.png", 32, 32, true},
    {"png/block.png", 32, 32, true},           {"png/grenade.png", 32, 32, true},
    {"png/semiammo.png", 32, 32, true},        {"png/smgammo.png", 32, 32, true},
    {"png/shotgunammo.png", 32, 32, true},     {"png/semi.png", 512, 512, true},
    {"png/smg.png", 512, 512, true},           {"png/shotgun.png", 512, 512, true},
    {"png/white.png", 4, 4, false},            {"png/target.png", 16, 16, true},
    {"png/indicator.png", 200, 200, true},     {"png/player.png", 16, 16, true},
    {"png/medical.png", 16, 16, true},         {"png/intel.png", 16, 16, true},
    {"png/command.png", 16, 16, true},         {"png/tracer.png", 16, 16, true},
    {"png/ui/wait.png", 64, 64, true},         {"png/ui/join.png", 64, 64, true},
    {"png/ui/reload.png", 64, 64, true},       {"png/ui/bg.png", 512, 512, false},
    {"png/ui/input.png", 64, 16, true},       {"png/ui/box_empty.png", 32, 32, true},
    {"png/ui/box_check.png", 32, 32, true},    {"png/ui/collapsed.png", 32, 32, true},
    {"png/ui/expanded.png", 32, 32, true},     {"png/ui/flags.png", 256, 256, true},
    {"png/ui/alert.png", 64, 64, true},
};

TEST(GeneratedImages, EveryTextureDecodesAtItsSize) {
    for (const ImageCase& c : kImages) {
        SCOPED_TRACE(c.path);
        Image image;
        if (!load(c.path, image))
            continue;
        EXPECT_EQ(image.width, c.width);
        EXPECT_EQ(image.height, c.height);
        size_t opaque = 0, clear = 0, visible = 0;
        for (size_t i = 3; i < image.rgba.size(); i += 4) {
            opaque += image.rgba[i] == 255;
            visible += image.rgba[i] >= 128;
            clear += image.rgba[i] == 0;
        }
        if (c.partly_clear) {
            EXPECT_GT(visible, 0u) << "nothing drawn";
            EXPECT_GT(clear, 0u) << "no transparent ground";
        } else {
            EXPECT_EQ(opaque, size_t(image.width) * image.height) << "must be opaque";
        }
    }
}

TEST(GeneratedImages, ScopesAreBlackAtTheStretchedEdgesAndClearInTheMiddle) {
    for (const char* path : {"png/semi.png", "png/smg.png", "png/shotgun.png"}) {
        SCOPED_TRACE(path);
        Image image;
        if (!load(path, image))
            continue;
        // The HUD fills the screen beside the scope by stretching its outer columns.
        for (unsigned y = 0; y < image.height; y++) {
            for (unsigned x : {0u, image.width - 1}) {
                const unsigned char* p = image.at(x, y);
                ASSERT_EQ(p[3], 255) << x << "," << y;
                ASSERT_LT(p[0] + p[1] + p[2], 30) << x << "," << y;
            }
        }
        // Somewhere between the centre and the rim the lens is see-through.
        EXPECT_EQ(image.at(image.width / 2 + 40, image.height / 2 + 40)[3], 0);
    }
}

TEST(GeneratedImages, MenuBackgroundTilesWithoutASeam) {
    Image image;
    if (!load("png/ui/bg.png", image))
        return;
    // The step across the wrap-around edge must look like the steps inside the picture.
    auto step = [&](unsigned xa, unsigned xb, bool rows) {
        long sum = 0;
        for (unsigned i = 0; i < image.width; i++) {
            const unsigned char* a = rows ? image.at(i, xa) : image.at(xa, i);
            const unsigned char* b = rows ? image.at(i, xb) : image.at(xb, i);
            for (int ch = 0; ch < 3; ch++)
                sum += std::labs(long(a[ch]) - long(b[ch]));
        }
        return sum;
    };
    for (bool rows : {false, true}) {
        long seam = step(image.width - 1, 0, rows);
        long inside = 0;
        int samples = 0;
        for (unsigned x = 7; x + 1 < image.width; x += 64, samples++)
            inside += step(x, x + 1, rows);
        EXPECT_LT(seam, 2 * inside / samples) << (rows ? "rows" : "columns");
    }
}

// The country codes in the order the server browser indexes the atlas.
const char kCountryTable[] =
    "AD AE AF AG AI AL AM AN AO AQ AR AS AT AU AW AX AZ BA BB BD BE BF BG BH BI BJ BL BM BN BO "
    "BR BS BT BV BW BY BZ CA CC CD CF CG CH CI CK CL CM CN CO CR CS CU CV CX CY CZ DE DJ DK DM "
    "DO DZ EC EE EG EH ER ES ET FI FJ FK FM FO FR FX GA GB GD GE GF GG GH GI GL GM GN GP GQ GR "
    "GS GT GU GW GY HK HM HN HR HT HU ID IE IL IN IO IQ IR IS IT JE JM JO JP KE KG KH KI KM KN "
    "KP KR KW KY KZ LA LAN LB LC LI LK LR LS LT LU LV LY MA MC MD ME MF MG MH MK ML MM MN MO MP "
    "MQ MR MS MT MU MV MW MX MY MZ NA NC NE NF NG NI NL NO NP NR NU NZ OM PA PE PF PG PH PK PL "
    "PM PN PR PS PT PW PY QA RE RO RS RU RW SA SB SC SD SE SG SH SI SJ SK SL SM SN SO SR ST SV "
    "SY SZ TC TD TF TG TH TJ TK TL TM TN TO TP TR TT TV TW TZ UA UG UM US UY UZ VA VC VE VG VI "
    "VN VU WF WS XT YE YT YU ZA ZM ZW";

std::vector<std::string> country_codes() {
    std::vector<std::string> codes;
    std::istringstream in(kCountryTable);
    for (std::string code; in >> code;)
        codes.push_back(code);
    return codes;
}

struct Cell {
    unsigned x, y;
};

Cell flag_cell(int index) {
    return {unsigned(index % 14) * 18, unsigned(index / 14) * 12};
}

int flag_index(const std::string& code) {
    std::vector<std::string> codes = country_codes();
    for (size_t i = 0; i < codes.size(); i++)
        if (codes[i] == code)
            return int(i);
    return -1;
}

std::string cell_bytes(const Image& atlas, Cell c) {
    std::string bytes;
    for (unsigned y = c.y; y < c.y + 12; y++)
        bytes.append(reinterpret_cast<const char*>(atlas.at(c.x, y)), 18 * 4);
    return bytes;
}

TEST(FlagAtlas, EveryCountryHasItsOwnOpaqueCellAndTheRestIsClear) {
    Image atlas;
    if (!load("png/ui/flags.png", atlas))
        return;
    std::vector<std::string> codes = country_codes();
    ASSERT_EQ(codes.size(), 251u);
    std::vector<Cell> cells;
    for (size_t i = 0; i < codes.size(); i++)
        cells.push_back(flag_cell(int(i)));
    // 0.9375 × 256: the unknown-country flag.
    cells.push_back({0, 240});

    std::vector<bool> covered(size_t(atlas.width) * atlas.height, false);
    std::set<std::string> seen;
    for (size_t i = 0; i < cells.size(); i++) {
        SCOPED_TRACE(i < codes.size() ? codes[i] : "unknown");
        for (unsigned y = cells[i].y; y < cells[i].y + 12; y++) {
            for (unsigned x = cells[i].x; x < cells[i].x + 18; x++) {
                EXPECT_EQ(atlas.at(x, y)[3], 255) << x << "," << y;
                covered[size_t(y) * atlas.width + x] = true;
            }
        }
        EXPECT_TRUE(seen.insert(cell_bytes(atlas, cells[i])).second) << "same flag twice";
    }
    // Nothing outside the cells: a shifted or extra cell would show here.
    for (unsigned y = 0; y < atlas.height; y++) {
        for (unsigned x = 0; x < atlas.width; x++) {
            if (!covered[size_t(y) * atlas.width + x]) {
                ASSERT_EQ(atlas.at(x, y)[3], 0) << x << "," << y;
            }
        }
    }
}

struct FlagColour {
    const char* code;
    unsigned x, y;        // inside the cell
    unsigned char rgb[3];  // roughly
};

// Spots of well-known flags: they fail when the atlas order slips against the table.
const FlagColour kFlagSpots[] = {
    {"JP", 9, 6, {188, 0, 45}},    {"JP", 1, 1, {255, 255, 255}}, {"DE", 9, 1, {16, 16, 16}},
    {"DE", 9, 6, {221, 0, 0}},     {"DE", 9, 10, {255, 206, 0}},  {"FR", 1, 6, {0, 35, 149}},
    {"FR", 16, 6, {237, 41, 57}},  {"UA", 9, 2, {0, 87, 183}},    {"UA", 9, 9, {255, 215, 0}},
    {"SE", 14, 2, {0, 106, 167}},  {"SE", 14, 6, {254, 204, 0}},  {"CH", 1, 1, {218, 41, 28}},
    {"CH", 9, 6, {255, 255, 255}}, {"PL", 9, 2, {255, 255, 255}}, {"PL", 9, 9, {220, 20, 60}},
    {"IT", 1, 6, {0, 146, 70}},    {"RU", 9, 6, {0, 57, 166}},    {"NL", 9, 10, {33, 70, 139}},
};

TEST(FlagAtlas, KnownFlagsSitAtTheirTablePositions) {
    Image atlas;
    if (!load("png/ui/flags.png", atlas))
        return;
    for (const FlagColour& spot : kFlagSpots) {
        SCOPED_TRACE(spot.code);
        int index = flag_index(spot.code);
        ASSERT_GE(index, 0);
        Cell c = flag_cell(index);
        const unsigned char* p = atlas.at(c.x + spot.x, c.y + spot.y);
        for (int ch = 0; ch < 3; ch++)
            EXPECT_NEAR(int(p[ch]), int(spot.rgb[ch]), 24) << "channel " << ch;
    }
    // The LAN flag is neither a country's nor the unknown one (the cell test keeps it unique);
    // it must at least not be the grey of the unknown flag.
    Cell lan = flag_cell(flag_index("LAN"));
    const unsigned char* lan_ground = atlas.at(lan.x + 1, lan.y + 1);
    const unsigned char* unknown_ground = atlas.at(1, 241);
    EXPECT_FALSE(lan_ground[0] == unknown_ground[0] && lan_ground[1] == unknown_ground[1] &&
                 lan_ground[2] == unknown_ground[2]);
}

}  // namespace
