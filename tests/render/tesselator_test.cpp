// tesselator_test.cpp — growth, attribute filling and the cube-face corner table.
#include "render/tesselator.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Adds one quad more than the first capacity of 128, which forces a single doubling. The values
// differ from quad to quad, so data lost or shifted by the move shows up.
TEST(Tesselator, GrowthKeepsEveryEarlierQuadWithItsAttributes) {
    Tesselator t;
    tesselator_create(&t, VERTEX_INT, 1);
    ASSERT_EQ(t.capacity, 128u);
    for (int q = 0; q < 129; q++) {
        // Colour and normal are set before the quad because the add stamps the current ones on all
        // four corners.
        tesselator_set_color(&t, 0xFF000000u | uint32_t(q));
        // The remainder keeps the value inside int8. It takes the sign of the dividend, so q = 128
        // gives 28 and -28.
        tesselator_set_normal(&t, int8_t(q % 100), int8_t(-q % 100), 7);
        int16_t corners[12];
        for (int i = 0; i < 12; i++)
            corners[i] = int16_t(q * 12 + i);
        tesselator_add_quad_int(&t, corners);
    }
    EXPECT_EQ(t.quad_count, 129u);
    EXPECT_EQ(t.capacity, 256u);
    auto* v = static_cast<const int16_t*>(t.vertices);
    for (int q = 0; q < 129; q++) {
        for (int i = 0; i < 12; i++)
            ASSERT_EQ(v[q * 12 + i], q * 12 + i) << "quad " << q;
        for (int i = 0; i < 4; i++) {
            ASSERT_EQ(t.colors[q * 4 + i], 0xFF000000u | uint32_t(q));
            ASSERT_EQ(t.normals[q * 12 + i * 3 + 0], q % 100);
            ASSERT_EQ(t.normals[q * 12 + i * 3 + 1], -q % 100);
            ASSERT_EQ(t.normals[q * 12 + i * 3 + 2], 7);
        }
    }
    // Clearing drops the quads but keeps the grown buffer for reuse.
    tesselator_clear(&t);
    EXPECT_EQ(t.quad_count, 0u);
    EXPECT_EQ(t.capacity, 256u);
    tesselator_free(&t);
}

TEST(Tesselator, WithoutNormalsNoAddOperationWritesNormals) {
    Tesselator t;
    tesselator_create(&t, VERTEX_INT, 0);
    EXPECT_EQ(t.normals, nullptr);
    const int16_t corners[12] = {};
    const uint32_t colors[4] = {1, 2, 3, 4};
    const int8_t normals[12] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    // Three quads per round reach 900, so the buffers also grow several times while normals are
    // switched off. The normals handed to the second call have to be ignored.
    for (int i = 0; i < 300; i++) {
        tesselator_add_quad_int(&t, corners);
        tesselator_add_quad_colors(&t, corners, colors, normals);
        tesselator_add_cube_face_int(&t, CUBE_FACE_TOP, 0, 0, 0, 1, 1, 1);
    }
    EXPECT_EQ(t.normals, nullptr);
    EXPECT_EQ(t.quad_count, 900u);
    EXPECT_EQ(t.colors[4 * 1 + 2], 3u);  // the per-corner colours of the second quad
    tesselator_free(&t);
}

// Expected corners written out from the face table for the box (1, 2, 3) + (4, 5, 6).
TEST(Tesselator, CubeFacesFollowTheFaceTable) {
    struct Case {
        int face;
        int16_t want[12];
    };
    // The box spans x 1 to 5, y 2 to 7 and z 3 to 9, with different numbers on each axis so that a
    // swapped axis or edge shows.
    const Case cases[] = {
        {CUBE_FACE_LEFT, {1, 2, 3, 1, 2, 9, 1, 7, 9, 1, 7, 3}},
        {CUBE_FACE_RIGHT, {5, 2, 3, 5, 7, 3, 5, 7, 9, 5, 2, 9}},
        {CUBE_FACE_BOTTOM, {1, 2, 3, 5, 2, 3, 5, 2, 9, 1, 2, 9}},
        {CUBE_FACE_TOP, {1, 7, 3, 1, 7, 9, 5, 7, 9, 5, 7, 3}},
        {CUBE_FACE_BACK, {1, 2, 3, 1, 7, 3, 5, 7, 3, 5, 2, 3}},
        {CUBE_FACE_FRONT, {1, 2, 9, 5, 2, 9, 5, 7, 9, 1, 7, 9}},
    };
    for (const Case& c : cases) {
        Tesselator ti, tf;
        tesselator_create(&ti, VERTEX_INT, 0);
        tesselator_create(&tf, VERTEX_FLOAT, 0);
        tesselator_set_color(&ti, 0xFF00FF00u);
        tesselator_add_cube_face_int(&ti, c.face, 1, 2, 3, 4, 5, 6);
        auto* v = static_cast<const int16_t*>(ti.vertices);
        for (int i = 0; i < 12; i++)
            EXPECT_EQ(v[i], c.want[i]) << "face " << c.face << " value " << i;
        EXPECT_EQ(ti.colors[3], 0xFF00FF00u);
        // The float variant uses one edge length; compare it on the unit box.
        tesselator_add_cube_face_float(&tf, c.face, 0.5f, 0.5f, 0.5f, 2.0f);
        auto* f = static_cast<const float*>(tf.vertices);
        // The integer unit cube supplies corners of 0 and 1; with origin 0.5 and edge 2 they must
        // land on 0.5 and 2.5.
        Tesselator unit;
        tesselator_create(&unit, VERTEX_INT, 0);
        tesselator_add_cube_face_int(&unit, c.face, 0, 0, 0, 1, 1, 1);
        auto* u = static_cast<const int16_t*>(unit.vertices);
        for (int i = 0; i < 12; i++)
            EXPECT_FLOAT_EQ(f[i], 0.5f + 2.0f * u[i]) << "float face " << c.face;
        tesselator_free(&unit);
        tesselator_free(&ti);
        tesselator_free(&tf);
    }
}

TEST(Tesselator, BufferObjectsNeedVersionTwo) {
    struct Case {
        const char* version;
        bool want;
    };
    // "10.1" guards against reading just the first digit. An empty or null version counts as
    // having no buffer objects.
    const Case cases[] = {
        {"1.5 Mesa", false}, {"1.1", false}, {"2.0", true}, {"4.5 (Compatibility Profile) Mesa 22.3.6", true},
        {"", false},         {nullptr, false}, {"10.1", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(gl_version_allows_buffers(c.version), c.want) << (c.version ? c.version : "null");
}

}  // namespace
