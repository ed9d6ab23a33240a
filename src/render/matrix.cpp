// matrix.cpp — the three matrices of the frame, their 8-deep stack and the frustum box test.
#include "render/matrix.h"

#include <GL/glew.h>

#include <cmath>
#include <cstring>

#include "core/log.h"

// Keeps the frame's placement in three global matrices that callers change in place, and copies
// them to OpenGL's matrix stacks on request. Nothing follows a change by itself: matrix_upload or
// matrix_upload_projection must run before OpenGL sees it, and frustum_update before
// box_in_frustum tests against new planes. Saved matrices share one stack, so pops must mirror
// pushes.
mat4 matrix_projection = GLM_MAT4_IDENTITY_INIT;
mat4 matrix_view = GLM_MAT4_IDENTITY_INIT;
mat4 matrix_model = GLM_MAT4_IDENTITY_INIT;
vec4 frustum_planes[6];

namespace {

constexpr int kStackDepth = 8;

struct MatrixState {
    mat4 stack[kStackDepth];
    int depth;
};

MatrixState matrices;

}  // namespace

void matrix_push(mat4 matrix) {
    if (matrices.depth == kStackDepth) {
        log_fatal("Matrix stack overflow!");
        return;
    }
    glm_mat4_copy(matrix, matrices.stack[matrices.depth]);
    matrices.depth++;
}

void matrix_pop(mat4 matrix) {
    if (matrices.depth == 0) {
        log_fatal("Matrix stack underflow!");
        return;
    }
    matrices.depth--;
    glm_mat4_copy(matrices.stack[matrices.depth], matrix);
}

int matrix_stack_depth() {
    return matrices.depth;
}

void matrix_upload() {
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(&matrix_view[0][0]);
    glMultMatrixf(&matrix_model[0][0]);
}

void matrix_upload_projection() {
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(&matrix_projection[0][0]);
}

void frustum_update() {
    mat4 pv, m;
    glm_mat4_mul(matrix_projection, matrix_view, pv);
    // With the model matrix included, the planes lie in model coordinates, and boxes must be given
    // in those.
    glm_mat4_mul(pv, matrix_model, m);
    // Row i of a column-major matrix is (m[0][i], m[1][i], m[2][i], m[3][i]).
    auto row = [&](int i, int k) { return m[k][i]; };
    // p = 0 gives row 3 − row 0, the right plane; p = 1 gives row 3 + row 0, the left one.
    const int rows[6] = {0, 0, 1, 1, 2, 2};
    const float signs[6] = {-1, 1, 1, -1, -1, 1};
    for (int p = 0; p < 6; p++) {
        float plane[4];
        for (int k = 0; k < 4; k++)
            plane[k] = row(3, k) + signs[p] * row(rows[p], k);
        float length = std::sqrt(plane[0] * plane[0] + plane[1] * plane[1] + plane[2] * plane[2]);
        if (length > 0)
            for (float& v : plane)
                v /= length;
        std::memcpy(frustum_planes[p], plane, sizeof plane);
    }
}

int box_in_frustum(float x, float y, float z, float size, float height) {
    const float xs[2] = {x - size, x + size};
    const float ys[2] = {y - size, y + height};
    const float zs[2] = {z - size, z + size};
    bool all_inside = true;
    for (const vec4& p : frustum_planes) {
        int inside = 0;
        for (int c = 0; c < 8; c++) {
            // The bits of c pick the ends: c = 5 is (x + size, y − size, z + size).
            float v = p[0] * xs[c & 1] + p[1] * ys[(c >> 1) & 1] + p[2] * zs[c >> 2] + p[3];
            if (v > 0)
                inside++;
        }
        // Eight corners behind one plane prove the box outside. A box near a frustum edge may miss
        // it and still yield 1.
        if (inside == 0)
            return 0;
        if (inside < 8)
            all_inside = false;
    }
    return all_inside ? 2 : 1;
}
