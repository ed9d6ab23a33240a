// models_test.cpp — reads every generated KV6 model back and checks its layout and shape.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <numbers>
#include <string>
#include <tuple>
#include <vector>

namespace {

// An independent reader of the format: header, voxel records, per-x and per-column counts.
struct Voxel {
    int x, y, z;  // z from the top, as stored
    uint8_t b, g, r, faces, normal;
};

struct Kv6 {
    uint32_t xsiz = 0, ysiz = 0, zsiz = 0;
    float xpivot = 0, ypivot = 0, zpivot = 0;  // zpivot as stored: from the top
    std::vector<Voxel> voxels;
    std::string error;  // empty when the file is consistent
};

uint32_t u32(const std::vector<uint8_t>& d, size_t at) {
    return uint32_t(d[at]) | uint32_t(d[at + 1]) << 8 | uint32_t(d[at + 2]) << 16 | uint32_t(d[at + 3]) << 24;
}

float f32(const std::vector<uint8_t>& d, size_t at) {
    uint32_t v = u32(d, at);
    float f;
    std::memcpy(&f, &v, 4);
    return f;
}

Kv6 read_kv6(const std::string& path) {
    Kv6 k;
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> d((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (d.size() < 32 || std::memcmp(d.data(), "Kvxl", 4)) {
        k.error = "missing or no Kvxl magic";
        return k;
    }
    k.xsiz = u32(d, 4);
    k.ysiz = u32(d, 8);
    k.zsiz = u32(d, 12);
    k.xpivot = f32(d, 16);
    k.ypivot = f32(d, 20);
    k.zpivot = f32(d, 24);
    uint32_t n = u32(d, 28);
    size_t want = 32 + size_t(n) * 8 + 4 * size_t(k.xsiz) + 2 * size_t(k.xsiz) * k.ysiz;
    if (k.xsiz == 0 || k.ysiz == 0 || k.zsiz == 0 || k.xsiz > 256 || k.ysiz > 256 || k.zsiz > 256 ||
        d.size() != want) {
        k.error = "sizes and numvoxs do not match the file length";
        return k;
    }
    size_t per_x = 32 + size_t(n) * 8, per_col = per_x + 4 * k.xsiz;
    size_t next = 0;
    for (uint32_t x = 0; x < k.xsiz; x++) {
        uint32_t in_x = 0;
        for (uint32_t y = 0; y < k.ysiz; y++) {
            size_t at = per_col + 2 * (size_t(x) * k.ysiz + y);
            uint32_t c = uint32_t(d[at]) | uint32_t(d[at + 1]) << 8;
            in_x += c;
            for (uint32_t i = 0; i < c; i++, next++) {
                if (next >= n) {
                    k.error = "column counts exceed numvoxs";
                    return k;
                }
                const uint8_t* r = &d[32 + next * 8];
                Voxel v{int(x), int(y), int(r[4] | r[5] << 8), r[0], r[1], r[2], r[6], r[7]};
                k.voxels.push_back(v);
            }
        }
        if (in_x != u32(d, per_x + 4 * x)) {
            k.error = "per-x count differs from its columns";
            return k;
        }
    }
    if (next != n)
        k.error = "column counts do not add up to numvoxs";
    return k;
}

std::string kv6_path(const std::string& name) {
    return std::string(DELVORA_BUILD_DIR) + "/run/kv6/" + name + ".kv6";
}

// The model table of the client: file, voxel scale, dimension limit (0 = none).
struct ModelRow {
    const char* name;
    float scale, limit;
    bool team_part;  // carries team-coloured (pure black) voxels
};

const ModelRow kModels[] = {
    {"playerdead", 0.1f, 0, true},     {"playerhead", 0.1f, 1.2f, false}, {"playertorso", 0.1f, 1.8f, true},
    {"playertorsoc", 0.1f, 1.6f, true}, {"playerarms", 0.1f, 2, true},     {"playerleg", 0.1f, 2, true},
    {"playerlegc", 0.1f, 1.6f, true},  {"intel", 0.2f, 0, true},          {"cp", 0.278f, 0, true},
    {"semi", 0.05f, 2.25f, false},     {"smg", 0.05f, 2.25f, false},      {"shotgun", 0.05f, 2.25f, false},
    {"spade", 0.05f, 2.25f, false},    {"block", 0.05f, 2.25f, false},    {"grenade", 0.05f, 2.25f, false},
    {"semitracer", 0.05f, 0, false},   {"smgtracer", 0.05f, 0, false},    {"shotguntracer", 0.05f, 0, false},
    {"semicasing", 0.0125f, 0, false}, {"smgcasing", 0.0125f, 0, false},  {"shotguncasing", 0.0125f, 0, false},
};

// The 256-entry normal table, computed from its definition (golden-angle spiral).
void normal_of(int i, double out[3]) {
    if (i == 255) {
        out[0] = out[1] = 0;
        out[2] = 1;
        return;
    }
    double z = (2.0 * i + 1) / 255 - 1, r = std::sqrt(1 - z * z), a = i * (3 - std::sqrt(5.0)) * std::numbers::pi;
    out[0] = r * std::cos(a);
    out[1] = r * std::sin(a);
    out[2] = z;
}

using Cell = std::tuple<int, int, int>;

TEST(Models, EveryFileIsConsistentAndWithinItsLimit) {
    for (const ModelRow& row : kModels) {
        SCOPED_TRACE(row.name);
        Kv6 k = read_kv6(kv6_path(row.name));
        ASSERT_EQ(k.error, "");
        ASSERT_FALSE(k.voxels.empty());
        uint32_t largest = std::max({k.xsiz, k.ysiz, k.zsiz});
        if (row.limit > 0) {
            EXPECT_LE(largest * row.scale, row.limit + 1e-5f);
        }
        bool black = false;
        for (const Voxel& v : k.voxels) {
            EXPECT_LT(uint32_t(v.z), k.zsiz);
            black = black || (v.r == 0 && v.g == 0 && v.b == 0);
        }
        // Tools and effects must not pick up a team colour by accident.
        EXPECT_EQ(black, row.team_part);
    }
}

TEST(Models, FaceBitsMatchTheNeighbours) {
    // A face is visible exactly when no stored voxel and no implied interior lies beyond it;
    // a stored neighbour on that side contradicts the bit, and so does a hidden face at the edge.
    for (const ModelRow& row : kModels) {
        SCOPED_TRACE(row.name);
        Kv6 k = read_kv6(kv6_path(row.name));
        ASSERT_EQ(k.error, "");
        std::map<Cell, const Voxel*> at;
        for (const Voxel& v : k.voxels)
            at[{v.x, v.y, v.z}] = &v;
        static const int dirs[6][3] = {{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}};
        for (const Voxel& v : k.voxels) {
            ASSERT_NE(v.faces, 0) << "interior voxel stored";
            ASSERT_LT(v.faces, 64);
            for (int f = 0; f < 6; f++) {
                int nx = v.x + dirs[f][0], ny = v.y + dirs[f][1], nz = v.z + dirs[f][2];
                bool outside = nx < 0 || ny < 0 || nz < 0 || nx >= int(k.xsiz) || ny >= int(k.ysiz) ||
                               nz >= int(k.zsiz);
                bool visible = v.faces & (1 << f);
                if (outside) {
                    EXPECT_TRUE(visible) << v.x << "," << v.y << "," << v.z << " face " << f;
                }
                if (visible && !outside) {
                    EXPECT_EQ(at.count({nx, ny, nz}), 0u) << v.x << "," << v.y << "," << v.z << " face " << f;
                }
            }
        }
    }
}

TEST(Models, NormalsPointOutOfTheSurface) {
    // A voxel open on one side only has its normal on that side (tilted at most toward an
    // opening nearby); in the middle of a flat face it is the face's own direction.
    static const double dirs[6][3] = {{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}};
    for (const ModelRow& row : kModels) {
        SCOPED_TRACE(row.name);
        Kv6 k = read_kv6(kv6_path(row.name));
        ASSERT_EQ(k.error, "");
        for (const Voxel& v : k.voxels) {
            if (__builtin_popcount(v.faces) != 1)
                continue;
            int f = __builtin_ctz(v.faces);
            double n[3];
            normal_of(v.normal, n);
            double along = n[0] * dirs[f][0] + n[1] * dirs[f][1] + n[2] * dirs[f][2];
            EXPECT_GT(along, 0.25) << v.x << "," << v.y << "," << v.z << " normal " << int(v.normal);
            bool face_middle = std::string(row.name) == "block" &&
                               (f < 2 || (v.x >= 3 && v.x <= 4)) && (f / 2 == 1 || (v.y >= 3 && v.y <= 4)) &&
                               (f >= 4 || (v.z >= 3 && v.z <= 4));
            if (face_middle) {
                EXPECT_GT(along, 0.97) << v.x << "," << v.y << "," << v.z;
            }
        }
    }
    double first[3];
    normal_of(0, first);
    EXPECT_NEAR(first[0], 0.08847, 1e-5);
    EXPECT_NEAR(first[2], -0.99608, 1e-5);
}

// Hit boxes of the body parts: pivot (px, py, pz from the bottom) and size.
struct BoxRow {
    const char* name;
    float px, py, pz;
    uint32_t sx, sy, sz;
};

TEST(Models, BodyPartsHaveTheirHitBoxes) {
    const BoxRow boxes[] = {
        {"playerhead", 2.5f, 2.5f, 0.5f, 6, 6, 6},   {"playertorso", 3.5f, 1.5f, 9.5f, 8, 4, 9},
        {"playertorsoc", 3.5f, 6.5f, 6.5f, 8, 8, 7}, {"playerleg", 1, 1.5f, 12, 3, 5, 12},
        {"playerlegc", 1, 1.5f, 7, 3, 7, 8},
    };
    for (const BoxRow& b : boxes) {
        SCOPED_TRACE(b.name);
        Kv6 k = read_kv6(kv6_path(b.name));
        ASSERT_EQ(k.error, "");
        EXPECT_EQ(k.xsiz, b.sx);
        EXPECT_EQ(k.ysiz, b.sy);
        EXPECT_EQ(k.zsiz, b.sz);
        EXPECT_FLOAT_EQ(k.xpivot, b.px);
        EXPECT_FLOAT_EQ(k.ypivot, b.py);
        EXPECT_FLOAT_EQ(float(k.zsiz) - k.zpivot, b.pz);
    }
}

TEST(Models, ArmsFillBothArmBoxes) {
    // Box 1: x -5.5..-3.5, y 0.5..9.5, height -5.5..0.5 around the pivot (5.5, -0.5, 5.5).
    // Box 2, turned -45 degrees about the vertical: x 3.5..6.5, y -4.25..9.75, height -1.5..0.5.
    Kv6 k = read_kv6(kv6_path("playerarms"));
    ASSERT_EQ(k.error, "");
    EXPECT_FLOAT_EQ(k.xpivot, 5.5f);
    EXPECT_FLOAT_EQ(k.ypivot, -0.5f);
    EXPECT_FLOAT_EQ(float(k.zsiz) - k.zpivot, 5.5f);
    int in_first = 0, in_second = 0;
    const double s = std::sqrt(0.5);
    for (const Voxel& v : k.voxels) {
        double x = v.x + 0.5 - k.xpivot, y = v.y + 0.5 - k.ypivot;
        double h = (k.zsiz - v.z - 1) + 0.5 - (k.zsiz - k.zpivot);
        bool first = x > -5.5 && x < -3.5 && y > 0.5 && y < 9.5 && h > -5.5 && h < 0.5;
        double bx = (x + y) * s, by = (y - x) * s;
        bool second = bx >= 3.5 && bx <= 6.5 && by >= -4.25 && by <= 9.75 && h > -1.5 && h < 0.5;
        EXPECT_TRUE(first || second) << "voxel outside both arm boxes: " << v.x << "," << v.y << "," << v.z;
        in_first += first;
        in_second += second;
    }
    EXPECT_GT(in_first, 20);
    EXPECT_GT(in_second, 20);
}

TEST(Models, BlockIsGreyForTinting) {
    Kv6 k = read_kv6(kv6_path("block"));
    ASSERT_EQ(k.error, "");
    for (const Voxel& v : k.voxels) {
        EXPECT_EQ(v.r, v.g);
        EXPECT_EQ(v.g, v.b);
        EXPECT_GT(v.r, 0);
    }
}

}  // namespace
