// matrix_test.cpp — the matrix stack limits and the frustum planes and box test.
#include "render/matrix.h"

#include <gtest/gtest.h>

namespace {

TEST(Matrix, StackRefusesANinthPushAndAPopWhenEmpty) {
    mat4 m;
    glm_mat4_identity(m);
    for (int i = 0; i < 8; i++) {
        m[3][0] = float(i);
        matrix_push(m);
    }
    EXPECT_EQ(matrix_stack_depth(), 8);
    m[3][0] = 99;
    matrix_push(m);  // logged, ignored
    EXPECT_EQ(matrix_stack_depth(), 8);
    for (int i = 7; i >= 0; i--) {
        matrix_pop(m);
        EXPECT_EQ(m[3][0], float(i));
    }
    m[3][0] = 42;
    matrix_pop(m);  // logged, leaves m alone
    EXPECT_EQ(matrix_stack_depth(), 0);
    EXPECT_EQ(m[3][0], 42);
}

// Camera at the origin looking down -z, 90° field of view, near 0.1, far 100.
class Frustum : public ::testing::Test {
protected:
    void SetUp() override {
        glm_perspective(glm_rad(90.0f), 1.0f, 0.1f, 100.0f, matrix_projection);
        glm_mat4_identity(matrix_view);
        glm_mat4_identity(matrix_model);
        frustum_update();
    }
    static float side(int plane, float x, float y, float z) {
        const vec4& p = frustum_planes[plane];
        return p[0] * x + p[1] * y + p[2] * z + p[3];
    }
};

TEST_F(Frustum, PlanesAreNormalisedAndInTheirOrder) {
    for (const vec4& p : frustum_planes)
        EXPECT_NEAR(p[0] * p[0] + p[1] * p[1] + p[2] * p[2], 1.0f, 1e-5);
    // A point just outside each side is outside exactly the plane of that side.
    struct Case {
        float x, y, z;
        int plane;
    };
    const Case cases[] = {
        {20, 0, -10, 0},  {-20, 0, -10, 1}, {0, -20, -10, 2},
        {0, 20, -10, 3},  {0, 0, -200, 4},  {0, 0, -0.05f, 5},
    };
    for (const Case& c : cases)
        for (int p = 0; p < 6; p++)
            EXPECT_EQ(side(p, c.x, c.y, c.z) <= 0, p == c.plane) << "point " << c.plane << " plane " << p;
}

TEST_F(Frustum, BoxTestTellsOutsideStraddlingAndInside) {
    EXPECT_EQ(box_in_frustum(0, 0, -10, 1, 1), 2);
    EXPECT_EQ(box_in_frustum(0, 0, 10, 1, 1), 0);     // behind the camera
    EXPECT_EQ(box_in_frustum(10, 0, -10, 1, 1), 1);   // on the right edge
    EXPECT_EQ(box_in_frustum(0, 0, -150, 8, 8), 0);   // beyond far
    EXPECT_EQ(box_in_frustum(0, -20, -10, 1, 1), 0);  // below
    EXPECT_EQ(box_in_frustum(0, -20, -10, 1, 30), 1); // only its height reaches in
}

TEST_F(Frustum, FollowsTheViewMatrix) {
    // Turning the camera round makes what was behind it visible.
    glm_rotate_y(matrix_view, glm_rad(180.0f), matrix_view);
    frustum_update();
    EXPECT_EQ(box_in_frustum(0, 0, 10, 1, 1), 2);
    EXPECT_EQ(box_in_frustum(0, 0, -10, 1, 1), 0);
}

}  // namespace
