// model_test.cpp — the KV6 loader on hand-written bytes, the shipped models, size limits, cube meshes, sunlight.
#include "render/model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "core/config.h"
#include "core/log.h"
#include "render/matrix.h"
#include "world/map.h"
#include "common/log_capture.h"

namespace {

// KV6 bytes written field by field from the format's table.
struct Bytes {
    // Every writer appends here and returns *this, so one chained expression lists the fields in
    // file order.
    std::vector<uint8_t> d;
    Bytes& u8(uint8_t v) {
        d.push_back(v);
        return *this;
    }
    // Low byte first, so 0x1234 is stored as 34 12. u32 builds on this and puts its low half
    // first.
    Bytes& u16(uint16_t v) {
        return u8(uint8_t(v)).u8(uint8_t(v >> 8));
    }
    Bytes& u32(uint32_t v) {
        return u16(uint16_t(v)).u16(uint16_t(v >> 16));
    }
    // The float's bit pattern is copied out with memcpy and goes through u32, which keeps NaN
    // intact for the pivot case.
    Bytes& f32(float f) {
        uint32_t v;
        std::memcpy(&v, &f, 4);
        return u32(v);
    }
    // Stops before the terminating zero, so "Kvxl" adds exactly four bytes.
    Bytes& text(const char* s) {
        while (*s)
            u8(uint8_t(*s++));
        return *this;
    }
    // blue, green, red, ignored byte, z from the top, face bits, normal index
    Bytes& voxel(uint8_t b, uint8_t g, uint8_t r, uint16_t z, uint8_t faces, uint8_t normal) {
        // One record is 8 bytes. The 0x80 fills the ignored byte; it must not turn up in a loaded
        // colour.
        return u8(b).u8(g).u8(r).u8(0x80).u16(z).u8(faces).u8(normal);
    }
    // 4 magic bytes, 12 of sizes, 12 of pivots and 4 of voxel count make 32. The cut offsets in
    // bad_cases() rely on that sum.
    Bytes& header(uint32_t x, uint32_t y, uint32_t z, float px, float py, float pz, uint32_t n) {
        return text("Kvxl").u32(x).u32(y).u32(z).f32(px).f32(py).f32(pz).u32(n);
    }
};

// 2 × 1 × 3: column (0,0) holds file z 0 and 2, column (1,0) holds file z 1.
Bytes small_model() {
    // The whole file is 68 bytes: 32 of header, 3 × 8 of records, 2 × 4 of per-x counts and 2 × 2
    // of column counts. The records carry no x or y; a voxel's column follows from the counts, so
    // the records and both count tables have to change together.
    Bytes b;
    b.header(2, 1, 3, 1.0f, 0.5f, 2.5f, 3);
    b.voxel(0x10, 0x20, 0x30, 0, 0x3F, 7);
    b.voxel(0, 0, 0, 2, 0x20, 255);
    b.voxel(0xAA, 0xBB, 0xCC, 1, 0x02, 0);
    b.u32(2).u32(1);  // per-x counts
    b.u16(2).u16(1);  // per-column counts, x major
    return b;
}

// The search resumes one character after each hit, so overlapping matches count too. With "\n" as
// the pattern it gives the number of log lines.
int count_of(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        n++;
    return n;
}

// Passes the exact byte count, so a truncated case really ends where its vector ends.
bool parse(KV6Model* m, const Bytes& b, float scale = 0.1f) {
    return kv6_parse(m, b.d.data(), b.d.size(), scale);
}

TEST(Kv6Load, SmallModelFieldsFromTheFileTable) {
    // The model has to start zeroed, because a load also disposes of the voxels the model held
    // before.
    KV6Model m{};
    ASSERT_TRUE(parse(&m, small_model(), 0.25f));
    EXPECT_EQ(m.xsiz, 2);
    EXPECT_EQ(m.ysiz, 1);
    EXPECT_EQ(m.zsiz, 3);
    EXPECT_FLOAT_EQ(m.xpivot, 1.0f);
    EXPECT_FLOAT_EQ(m.ypivot, 0.5f);
    EXPECT_FLOAT_EQ(m.zpivot, 0.5f);  // 3 - 2.5: measured from the bottom
    EXPECT_FLOAT_EQ(m.scale, 0.25f);
    EXPECT_EQ(m.has_meshes, 0);
    EXPECT_EQ(m.colorize, 0);
    ASSERT_EQ(m.voxel_count, 3u);
    struct Want {
        int x, y, z, visible;
        uint32_t color;
    };
    // Voxels are expected in file order. The colour packs the normal index above red, green and
    // blue: normal 7 with the bytes 10 20 30 gives 0x07302010.
    const Want want[] = {
        {0, 0, 2, 0x3F, 0x07302010u},  // file z 0 is the top: height 3 - 0 - 1
        {0, 0, 0, 0x20, 0xFF000000u},  // black with normal 255
        {1, 0, 1, 0x02, 0x00CCBBAAu},
    };
    for (int i = 0; i < 3; i++) {
        const KV6Voxel& v = m.voxels[i];
        EXPECT_EQ(v.x, want[i].x) << i;
        EXPECT_EQ(v.y, want[i].y) << i;
        EXPECT_EQ(v.z, want[i].z) << i;
        EXPECT_EQ(v.visible, want[i].visible) << i;
        EXPECT_EQ(v.reserved, 0) << i;
        EXPECT_EQ(v.color, want[i].color) << i;
    }
    // Bytes after the column counts are not part of the model.
    Bytes longer = small_model();
    longer.text("trailing junk");
    KV6Model n{};
    ASSERT_TRUE(parse(&n, longer));
    EXPECT_EQ(n.voxel_count, 3u);
    // Loading again over a model replaces its voxels (ASan sees the old array freed).
    ASSERT_TRUE(parse(&n, small_model()));
    EXPECT_EQ(n.voxel_count, 3u);
    // Each successful parse leaves an array that its model owns, so both models are released.
    kv6_free(&m);
    kv6_free(&n);
}

struct BadCase {
    // The name labels a failing case in the test output; message is a piece of text the logged
    // error has to contain.
    const char* name;
    Bytes bytes;
    const char* message;
};

std::vector<BadCase> bad_cases() {
    std::vector<BadCase> cases;
    Bytes full = small_model();
    // Returns the first n bytes of the valid file, so the data is correct up to the cut. n may not
    // exceed full's 68 bytes.
    auto cut = [&](size_t n) {
        Bytes b;
        b.d.assign(full.d.begin(), full.d.begin() + std::ptrdiff_t(n));
        return b;
    };
    cases.push_back({"empty", Bytes{}, "Data not in kv6 format"});
    cases.push_back({"three magic bytes", cut(3), "Data not in kv6 format"});
    Bytes wrong = full;
    wrong.d[3] = 'm';
    cases.push_back({"wrong magic", wrong, "Data not in kv6 format"});
    // 16 bytes hold the magic and the three sizes, with no pivots. The next case stops one byte
    // short of the full 32.
    cases.push_back({"header cut after the sizes", cut(16), "header"});
    cases.push_back({"header cut before numvoxs ends", cut(31), "header"});
    // 51 bytes: two whole records and 3 bytes of the third. The next case keeps all three records
    // but just one of the two per-x counts.
    cases.push_back({"records cut", cut(32 + 8 * 2 + 3), "voxel count"});
    cases.push_back({"per-x counts cut", cut(32 + 8 * 3 + 4), "column counts"});
    cases.push_back({"last column count cut", cut(full.d.size() - 1), "column counts"});
    Bytes huge;
    // No records follow this header, so the count has to be checked against the bytes present
    // before it is used to size anything.
    huge.header(2, 1, 3, 0, 0, 0, 0xFFFFFFFFu);
    cases.push_back({"numvoxs near 2^32", huge, "voxel count"});
    // numvoxs * 8 wraps to 8 in 32 bits.
    Bytes wraps;
    // 0x20000001 × 8 is 0x100000008. The file holds exactly one 8-byte record, so a check done in
    // 32 bits would find the size right and accept the count.
    wraps.header(1, 1, 1, 0, 0, 0, 0x20000001u).voxel(1, 2, 3, 0, 1, 0).u32(1).u16(1);
    cases.push_back({"numvoxs whose byte size wraps", wraps, "voxel count"});
    Bytes wide;
    wide.header(KV6_MAX_SIZE + 1, 1, 1, 0, 0, 0, 0);
    cases.push_back({"xsiz past the limit", wide, "sizes"});
    Bytes tall;
    // Stored in 16 bits, 70000 would become 4464 and look like a usable size, so the check has to
    // come before the narrowing.
    tall.header(1, 1, 70000, 0, 0, 0, 0).u32(0).u16(0);
    cases.push_back({"zsiz past 16 bits", tall, "sizes"});
    Bytes flat;
    flat.header(1, 0, 1, 0, 0, 0, 0).u32(0);
    cases.push_back({"ysiz zero", flat, "sizes"});
    // 1024 × 1024 columns need 2 MiB of counts that are not there.
    Bytes columns;
    columns.header(KV6_MAX_SIZE, KV6_MAX_SIZE, 1, 0, 0, 0, 0);
    cases.push_back({"column table larger than the file", columns, "column counts"});
    Bytes over;
    // The columns claim 2 + 1 = 3 voxels where the header promises 2. The following case claims 1
    // + 0 and leaves a record that belongs to no column.
    over.header(1, 2, 4, 0, 0, 0, 2).voxel(1, 1, 1, 0, 1, 0).voxel(1, 1, 1, 1, 1, 0).u32(2).u16(2).u16(1);
    cases.push_back({"column counts past numvoxs", over, "exceed the voxel count"});
    Bytes under;
    under.header(1, 2, 4, 0, 0, 0, 2).voxel(1, 1, 1, 0, 1, 0).voxel(1, 1, 1, 1, 1, 0).u32(1).u16(1).u16(0);
    cases.push_back({"column counts short of numvoxs", under, "fall short"});
    Bytes deep;
    // Valid file z runs from 0 to 2 here. Flipping z 3 would give the height 3 - 3 - 1 = -1.
    deep.header(1, 1, 3, 0, 0, 0, 1).voxel(1, 1, 1, 3, 1, 0).u32(1).u16(1);
    cases.push_back({"voxel z at zsiz", deep, "bottom"});
    Bytes order;
    // File z must strictly rise within a column. Here it goes from 2 to 1; in the next case it
    // stays at 1, which would put two voxels in one cell.
    order.header(1, 1, 3, 0, 0, 0, 2).voxel(1, 1, 1, 2, 1, 0).voxel(1, 1, 1, 1, 1, 0).u32(2).u16(2);
    cases.push_back({"column bottom to top", order, "out of order"});
    Bytes twice;
    twice.header(1, 1, 3, 0, 0, 0, 2).voxel(1, 1, 1, 1, 1, 0).voxel(1, 1, 1, 1, 1, 0).u32(2).u16(2);
    cases.push_back({"one cell twice", twice, "out of order"});
    Bytes volume;
    // The repeated z breaks the column order as well, so the wanted message also fixes that the
    // volume check speaks first.
    volume.header(1, 1, 1, 0, 0, 0, 2).voxel(1, 1, 1, 0, 1, 0).voxel(1, 1, 1, 0, 1, 0).u32(2).u16(2);
    cases.push_back({"more voxels than cells", volume, "volume"});
    Bytes nan;
    // The sizes and the zero counts are valid, which leaves the pivot as the sole reason to
    // refuse.
    nan.header(1, 1, 1, std::numeric_limits<float>::quiet_NaN(), 0, 0, 0).u32(0).u16(0);
    cases.push_back({"pivot NaN", nan, "pivot"});
    return cases;
}

// Each bad file is parsed over a loaded model, so stale sizes or voxels would show up as
// leftovers. The scale is the exception: it takes the new value even when the load is refused.
TEST(Kv6Load, RefusedDataLeavesAnEmptyModelAndOneErrorLine) {
    for (const BadCase& c : bad_cases()) {
        KV6Model m{};
        ASSERT_TRUE(parse(&m, small_model()));  // a refused load also drops what was there
        // Capturing starts after the good load, so the text below belongs to the refused one
        // alone.
        LogCapture log;
        EXPECT_FALSE(parse(&m, c.bytes, 0.5f)) << c.name;
        EXPECT_EQ(m.xsiz + m.ysiz + m.zsiz, 0) << c.name;
        EXPECT_EQ(m.voxel_count, 0u) << c.name;
        EXPECT_EQ(m.voxels, nullptr) << c.name;
        EXPECT_FLOAT_EQ(m.scale, 0.5f) << c.name;
        std::string text = log.text();
        EXPECT_EQ(count_of(text, "\n"), 1) << c.name << ": " << text;
        EXPECT_NE(text.find("ERROR"), std::string::npos) << c.name << ": " << text;
        EXPECT_NE(text.find(c.message), std::string::npos) << c.name << ": " << text;
    }
}

TEST(Kv6Load, NormalTableEnds) {
    EXPECT_NEAR(kv6_normals[0][0], 0.08847f, 1e-6);
    EXPECT_NEAR(kv6_normals[0][1], 0.0f, 1e-6);
    EXPECT_NEAR(kv6_normals[0][2], -0.99608f, 1e-6);
    // Compared exactly, since this entry does not follow the progression of the first two: 511/255
    // - 1 would lie above 1, off the unit sphere. The black voxel in the cube test uses it as a
    // plain axis direction.
    EXPECT_EQ(kv6_normals[255][0], 0.0f);
    EXPECT_EQ(kv6_normals[255][1], 0.0f);
    EXPECT_EQ(kv6_normals[255][2], 1.0f);
    // Entry 1: z = 3/255 - 1, golden angle 2.3999632.
    double z = 3.0 / 255.0 - 1.0, r = std::sqrt(1 - z * z);
    EXPECT_NEAR(kv6_normals[1][0], r * std::cos(2.3999632), 1e-5);
    EXPECT_NEAR(kv6_normals[1][1], r * std::sin(2.3999632), 1e-5);
    // Checks the squared length, which is 1 for a unit vector, so no square root is needed.
    for (int i = 0; i < 256; i++) {
        const float* n = kv6_normals[i];
        EXPECT_NEAR(n[0] * n[0] + n[1] * n[1] + n[2] * n[2], 1.0, 1e-4) << i;
    }
}

TEST(Kv6Load, SizeLimitAgainstLargestExtentTimesScale) {
    struct Case {
        uint16_t x, y, z;
        float scale, limit;
        bool kept;
    };
    // The rows exactly at the limit depend on rounding: 18 × 0.1f is about 1.80000003, while 1.8f
    // is about 1.79999995. A bare float comparison would refuse that row, yet it has to be kept.
    const Case cases[] = {
        {20, 5, 5, 0.1f, 1.8f, false},    // 2.0 > 1.8
        {18, 5, 5, 0.1f, 1.8f, true},     // 1.8 is not above 1.8
        {5, 5, 19, 0.1f, 1.8f, false},    // the largest size counts, whichever axis
        {45, 10, 10, 0.05f, 2.25f, true},
        {46, 10, 10, 0.05f, 2.25f, false},
        {12, 12, 12, 0.1f, 1.2f, true},
    };
    for (const Case& c : cases) {
        KV6Model m{};
        m.xsiz = c.x;
        m.ysiz = c.y;
        m.zsiz = c.z;
        m.scale = c.scale;
        // A marker with no array behind it: 9 surviving means the model was kept, 0 means it was
        // dropped.
        m.voxel_count = 9;
        LogCapture log;
        kv6_check_size(&m, c.limit);
        EXPECT_EQ(m.voxel_count, c.kept ? 9u : 0u) << c.x << "x" << c.y << "x" << c.z;
        EXPECT_EQ(count_of(log.text(), "Model dimensions too large"), c.kept ? 0 : 1);
    }
}

TEST(Kv6Load, EveryShippedModelLoadsWithinItsLimit) {
    LogCapture log;
    kv6_init();
    // Refused files and oversized models are both expected to log a line, as the tests above show,
    // so silence here means that none of the shipped models was turned down.
    EXPECT_EQ(log.text(), "");
    for (int i = 0; i < MODEL_COUNT; i++) {
        const KV6Model& m = models[i];
        SCOPED_TRACE(model_table[i].path);
        EXPECT_GT(m.voxel_count, 0u);
        EXPECT_FLOAT_EQ(m.scale, model_table[i].scale);
        EXPECT_EQ(m.colorize, i == MODEL_BLOCK ? 1 : 0);
        // Stops at the first bad voxel, so one broken model does not flood the output. The mask
        // keeps the six face bits.
        for (uint32_t k = 0; k < m.voxel_count; k++) {
            ASSERT_LT(m.voxels[k].x, m.xsiz);
            ASSERT_LT(m.voxels[k].y, m.ysiz);
            ASSERT_LT(m.voxels[k].z, m.zsiz);
            ASSERT_NE(m.voxels[k].visible & 0x3F, 0) << "a stored voxel shows a face";
        }
    }
    EXPECT_STREQ(model_table[MODEL_CP].path, "kv6/cp.kv6");
    EXPECT_FLOAT_EQ(model_table[MODEL_CP].scale, 0.278f);
    EXPECT_FLOAT_EQ(model_table[MODEL_PLAYERTORSO].limit, 1.8f);
}

// [SECTION] cube meshes

// A model built in memory: voxels listed in the loader's order.
struct Grid {
    KV6Model m{};
    // Owns the voxels that m points to, so a Grid's model must not be handed to kv6_free.
    std::vector<KV6Voxel> v;
    Grid(int x, int y, int z) {
        m.xsiz = uint16_t(x);
        m.ysiz = uint16_t(y);
        m.zsiz = uint16_t(z);
        m.scale = 1.0f;
    }
    void add(int x, int y, int z, uint8_t faces, uint32_t color) {
        v.push_back({uint16_t(x), uint16_t(y), uint16_t(z), faces, 0, color});
    }
    KV6Model* model() {
        // The pointer is refreshed on each call because add() can move the vector's storage. Call
        // model() again after adding voxels rather than keeping an earlier result.
        m.voxels = v.data();
        m.voxel_count = uint32_t(v.size());
        return &m;
    }
};

struct Quads {
    Tesselator t[2];
    // Fills both meshes: t[0] takes the coloured voxels, t[1] the black ones meant for the team
    // colour. The destructor frees both, so helpers take a Quads by reference.
    Quads(const KV6Model* m, bool greedy) { kv6_build_cubes(m, greedy, t); }
    ~Quads() {
        tesselator_free(&t[0]);
        tesselator_free(&t[1]);
    }
    std::vector<int> corners(int mesh, uint32_t q) const {
        // A quad is 4 corners of 3 int16 values, hence the step of 12. q has to be below the
        // mesh's quad_count.
        auto* c = static_cast<const int16_t*>(t[mesh].vertices) + q * 12;
        return std::vector<int>(c, c + 12);
    }
};

TEST(Kv6Cubes, OneVoxelFacesCornersShadesAndNormal) {
    Grid g(1, 1, 1);
    // The top byte 255 picks the last normal table entry. All six face bits are set, so each face
    // gives one quad.
    g.add(0, 0, 0, 0x3F, 0x00C86432u | 255u << 24);  // red 200, green 100, blue 50; normal (0, 0, 1)
    Quads q(g.model(), false);
    ASSERT_EQ(q.t[0].quad_count, 6u);
    EXPECT_EQ(q.t[1].quad_count, 0u);
    struct Face {
        std::vector<int> corners;
        float shade;
    };
    // top, bottom, -y, +y, -x, +x, corners in (x, height, y)
    const Face want[6] = {
        {{0, 1, 0, 0, 1, 1, 1, 1, 1, 1, 1, 0}, 1.0f},  {{0, 0, 0, 1, 0, 0, 1, 0, 1, 0, 0, 1}, 0.6f},
        {{0, 0, 0, 0, 1, 0, 1, 1, 0, 1, 0, 0}, 0.95f}, {{0, 0, 1, 1, 0, 1, 1, 1, 1, 0, 1, 1}, 0.9f},
        {{0, 0, 0, 0, 0, 1, 0, 1, 1, 0, 1, 0}, 0.85f}, {{1, 0, 0, 1, 1, 0, 1, 1, 1, 1, 0, 1}, 0.8f},
    };
    for (int f = 0; f < 6; f++) {
        EXPECT_EQ(q.corners(0, uint32_t(f)), want[f].corners) << "face " << f;
        uint32_t c = q.t[0].colors[f * 4];
        // The shaded value is cut, not rounded: blue 50 × 0.95 is 47.5 and becomes 47. Red now
        // sits in the low byte, where the voxel colour had blue.
        EXPECT_EQ(c & 0xFF, uint32_t(uint8_t(200 * want[f].shade))) << f;
        EXPECT_EQ(c >> 8 & 0xFF, uint32_t(uint8_t(100 * want[f].shade))) << f;
        EXPECT_EQ(c >> 16 & 0xFF, uint32_t(uint8_t(50 * want[f].shade))) << f;
        EXPECT_EQ(c >> 24, 0u) << "alpha 0";
        // file normal (0, 0, 1) points down: (nx, -nz, ny) in GL axes
        EXPECT_EQ(q.t[0].normals[f * 12 + 0], 0);
        // The component -1 is stored as -128, the lowest int8 value.
        EXPECT_EQ(q.t[0].normals[f * 12 + 1], -128);
        EXPECT_EQ(q.t[0].normals[f * 12 + 2], 0);
    }
    // Each quad faces outward: counter-clockwise seen from outside the cube.
    const int outward[6][3] = {{0, 1, 0}, {0, -1, 0}, {0, 0, -1}, {0, 0, 1}, {-1, 0, 0}, {1, 0, 0}};
    for (int f = 0; f < 6; f++) {
        std::vector<int> c = q.corners(0, uint32_t(f));
        // e1 runs to the second corner and e2 to the third, the diagonal; their cross product is
        // the face normal. For the top face, (0, 0, 1) × (1, 0, 1) gives (0, 1, 0).
        int e1[3] = {c[3] - c[0], c[4] - c[1], c[5] - c[2]}, e2[3] = {c[6] - c[0], c[7] - c[1], c[8] - c[2]};
        int n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
        for (int k = 0; k < 3; k++)
            EXPECT_EQ(n[k], outward[f][k]) << "face " << f;
    }
}

TEST(Kv6Cubes, BlackVoxelsGoWhiteToTheTeamMeshAndColorizeWhitensTheRest) {
    // Top faces have shade 1.0, so the colours reach the mesh unchanged, and one face per voxel
    // makes one quad per mesh.
    Grid g(2, 1, 1);
    g.add(0, 0, 0, KV6_FACE_TOP, 0x00000000u);
    g.add(1, 0, 0, KV6_FACE_TOP, 0x00102030u);
    {
        Quads q(g.model(), false);
        ASSERT_EQ(q.t[0].quad_count, 1u);
        ASSERT_EQ(q.t[1].quad_count, 1u);
        EXPECT_EQ(q.t[1].colors[0], 0x00FFFFFFu);
        EXPECT_EQ(q.t[0].colors[0], 0x00302010u);  // RGBA: red 0x10 in the low byte
        // The first corner's x tells the voxels apart: the black one stands at x 0, the coloured
        // one at x 1.
        EXPECT_EQ(q.corners(1, 0)[0], 0);
        EXPECT_EQ(q.corners(0, 0)[0], 1);
    }
    g.m.colorize = 1;
    // The flag acts while the mesh is built, so a new one is needed. The black voxel stays in the
    // team mesh.
    Quads q(g.model(), false);
    EXPECT_EQ(q.t[0].colors[0], 0x00FFFFFFu);
    EXPECT_EQ(q.t[1].colors[0], 0x00FFFFFFu);
}

// Every visible face of every voxel is covered exactly once, merged or not.
void expect_faces_covered(const KV6Model* m, const Quads& q) {
    // Counts how many quads cover each unit face. Merged quads are split back into unit faces, so
    // both building modes can be held against the same voxel list.
    std::map<std::tuple<int, int, int, int>, int> seen;  // (x, height, y, direction)
    for (int mesh = 0; mesh < 2; mesh++)
        for (uint32_t k = 0; k < q.t[mesh].quad_count; k++) {
            std::vector<int> c = q.corners(mesh, k);
            // A quad lies in a plane across one axis, where all four corners agree; flat records
            // that axis, 0 for x, 1 for height, 2 for y.
            int lo[3], hi[3], flat = -1;
            for (int a = 0; a < 3; a++) {
                lo[a] = std::min({c[a], c[3 + a], c[6 + a], c[9 + a]});
                hi[a] = std::max({c[a], c[3 + a], c[6 + a], c[9 + a]});
                if (lo[a] == hi[a])
                    flat = a;
            }
            ASSERT_GE(flat, 0);
            int e1[3] = {c[3] - c[0], c[4] - c[1], c[5] - c[2]}, e2[3] = {c[6] - c[0], c[7] - c[1], c[8] - c[2]};
            int n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
            // Each axis has two directions, the odd one positive. A top face has flat 1 and a
            // positive normal, so 1 × 2 + 1 = 3.
            int dir = flat * 2 + (n[flat] > 0 ? 1 : 0);
            // On the flat axis hi equals lo, so the upper bound is raised by one to let that loop
            // run once. A 4 × 4 top quad thus visits 16 cells.
            for (int x = lo[0]; x < std::max(hi[0], lo[0] + 1); x++)
                for (int h = lo[1]; h < std::max(hi[1], lo[1] + 1); h++)
                    for (int y = lo[2]; y < std::max(hi[2], lo[2] + 1); y++) {
                        int cell[3] = {x, h, y};
                        if (dir % 2)
                            cell[flat] -= 1;  // a +face lies on the far side of its cell
                        seen[{cell[0], cell[1], cell[2], dir}]++;
                    }
        }
    // direction: 0 -x, 1 +x, 2 bottom, 3 top, 4 -y, 5 +y
    const uint8_t bit_of[6] = {KV6_FACE_NEG_X, KV6_FACE_POS_X, KV6_FACE_BOTTOM,
                               KV6_FACE_TOP,   KV6_FACE_NEG_Y, KV6_FACE_POS_Y};
    size_t faces = 0;
    for (uint32_t i = 0; i < m->voxel_count; i++) {
        const KV6Voxel& v = m->voxels[i];
        for (int dir = 0; dir < 6; dir++)
            if (v.visible & bit_of[dir]) {
                faces++;
                // The key takes z second because the mesh's middle coordinate is the height.
                auto it = seen.find({v.x, v.z, v.y, dir});
                ASSERT_NE(it, seen.end()) << v.x << "," << v.y << "," << v.z << " dir " << dir;
                ASSERT_EQ(it->second, 1) << v.x << "," << v.y << "," << v.z << " dir " << dir;
            }
    }
    // All wanted faces were found above, so equal sizes leave no room for an extra one.
    EXPECT_EQ(seen.size(), faces) << "no quad covers a face that is not there";
}

TEST(Kv6Cubes, GreedyMergesEqualFacesIntoRectangles) {
    // A 4 × 4 slab one voxel high, top faces only: one quad.
    Grid slab(4, 4, 1);
    for (int x = 0; x < 4; x++)
        for (int y = 0; y < 4; y++)
            slab.add(x, y, 0, KV6_FACE_TOP, 0x00336699u);
    {
        // Corners are compared in full to fix the merged quad's winding as well as its extent.
        Quads q(slab.model(), true);
        ASSERT_EQ(q.t[0].quad_count, 1u);
        EXPECT_EQ(q.corners(0, 0), (std::vector<int>{0, 1, 0, 0, 1, 4, 4, 1, 4, 4, 1, 0}));
        expect_faces_covered(slab.model(), q);
    }
    // One voxel of another colour in the middle: it keeps its own quad, the rest still covers once.
    slab.v[5].color = 0x00FF0000u;  // (1, 1)
    {
        // Index 5 is x 1, y 1, since the slab was filled with y running fastest. The 15 voxels
        // around it cannot form one rectangle, so more than two quads are certain; the exact split
        // is left open.
        Quads q(slab.model(), true);
        EXPECT_GT(q.t[0].quad_count, 2u);
        EXPECT_LT(q.t[0].quad_count, 16u);
        expect_faces_covered(slab.model(), q);
    }
    // A row that falls short ends the rectangle and gives its voxels back for later quads.
    Grid ell(2, 2, 1);
    // Colour 1 is nearly black but not zero, which keeps these voxels in the coloured mesh.
    ell.add(0, 0, 0, KV6_FACE_TOP, 1);
    ell.add(0, 1, 0, KV6_FACE_TOP, 1);
    ell.add(1, 0, 0, KV6_FACE_TOP, 1);
    Quads q(ell.model(), true);
    // The run from (0, 0) takes both cells along y. The row at x 1 has just y 0, so the rectangle
    // stops at one column and (1, 0) gets its own quad.
    ASSERT_EQ(q.t[0].quad_count, 2u);
    EXPECT_EQ(q.corners(0, 0), (std::vector<int>{0, 1, 0, 0, 1, 2, 1, 1, 2, 1, 1, 0}));  // x 0, y 0..2
    EXPECT_EQ(q.corners(0, 1), (std::vector<int>{1, 1, 0, 1, 1, 1, 2, 1, 1, 2, 1, 0}));  // x 1, y 0
    expect_faces_covered(ell.model(), q);
}

TEST(Kv6Cubes, ShippedModelsCoverEveryFaceOnceBothWays) {
    kv6_init();
    for (int i = 0; i < MODEL_COUNT; i++) {
        SCOPED_TRACE(model_table[i].path);
        size_t plain_quads = 0;
        // The plain build has to come first: its quad count is the bound for the greedy one.
        for (bool greedy : {false, true}) {
            Quads q(&models[i], greedy);
            expect_faces_covered(&models[i], q);
            size_t quads = q.t[0].quad_count + q.t[1].quad_count;
            if (!greedy)
                plain_quads = quads;
            else
                EXPECT_LE(quads, plain_quads);
        }
    }
}

// [SECTION] lighting and point size

TEST(Kv6Light, SunlightFromCellsAboveTowardMinusY) {
    ASSERT_TRUE(vxl_create(&map, 512, 512, 64, nullptr, 0));
    // With nothing set in the map the result is the full value, 0.5. Positions outside the map
    // give the same.
    EXPECT_FLOAT_EQ(kv6_sunlight(100, 10, 100), 0.5f);
    EXPECT_FLOAT_EQ(kv6_sunlight(-1, 10, 100), 0.5f);
    EXPECT_FLOAT_EQ(kv6_sunlight(100, 10, -3), 0.5f);
    // Client cell (x, height + k, y - k) shades with 20 - 2k.
    map_set(100, 11, 99, 0x112233);
    // Step k = 1 costs 18, leaving 109 of 127. The second block, at k = 2, costs another 16 and
    // leaves 93.
    EXPECT_FLOAT_EQ(kv6_sunlight(100, 10, 100), (127 - 18) / 127.0f * 0.5f);
    map_set(100, 12, 98, 0x112233);
    EXPECT_FLOAT_EQ(kv6_sunlight(100, 10, 100), (127 - 18 - 16) / 127.0f * 0.5f);
    // Straight above does not shade; nor does a cell past the ninth step.
    map_set(100, 11, 100, 0x112233);
    map_set(100, 20, 90, 0x112233);
    EXPECT_FLOAT_EQ(kv6_sunlight(100, 10, 100), (127 - 18 - 16) / 127.0f * 0.5f);
    // Near the top of the map the walk stops at the sky.
    map_set(5, 63, 4, 0x112233);
    // The first step reaches height 63, the last one in the map, and the second would be at 64.
    // Starting from 63 there is no cell to test, so the light is full.
    EXPECT_FLOAT_EQ(kv6_sunlight(5, 62, 5), (127 - 18) / 127.0f * 0.5f);
    EXPECT_FLOAT_EQ(kv6_sunlight(5, 63, 5), 0.5f);
    vxl_free(&map);
}

TEST(Kv6Light, PointSizeFromProjectionAndModelScale) {
    glm_perspective(glm_rad(90.0f), 4.0f / 3.0f, 0.1f, 100.0f, matrix_projection);
    glm_mat4_identity(matrix_model);
    KV6Model m{};
    m.scale = 0.1f;
    // fovy 90: 600 / (2 tan 45°) = 300 pixels per unit at distance 1
    EXPECT_NEAR(kv6_point_size(&m, 600), 300.0f * 1.414f * 0.1f, 1e-3);
    // A uniform scale of 2 doubles the size from about 42.4 to 84.8 pixels. The rotation changes
    // the matrix entries but not the length of its axes, so it must not alter the result.
    glm_scale_uni(matrix_model, 2.0f);
    glm_rotate_y(matrix_model, 0.7f, matrix_model);
    EXPECT_NEAR(kv6_point_size(&m, 600), 2.0f * 300.0f * 1.414f * 0.1f, 1e-3);
    // The matrix is a global, so it goes back to identity for whatever runs next.
    glm_mat4_identity(matrix_model);
}

}  // namespace
