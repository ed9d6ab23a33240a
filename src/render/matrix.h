// matrix.h — the projection, view and model matrices, their shared stack, and the view frustum.
#pragma once

#include <cglm/cglm.h>

// Column-major (OpenGL layout). OpenGL's model-view is always view × model.
extern mat4 matrix_projection;
extern mat4 matrix_view;
extern mat4 matrix_model;
// Planes (a, b, c, d) with unit normals; inside where a·x + b·y + c·z + d > 0.
// Order: right, left, bottom, top, far, near.
extern vec4 frustum_planes[6];

// Saves a copy of the matrix; a ninth push logs "Matrix stack overflow!" and does nothing.
void matrix_push(mat4 matrix);
// Restores the last saved matrix into the given one; on an empty stack logs and does nothing.
void matrix_pop(mat4 matrix);
// Saved matrices currently on the stack (0..8).
int matrix_stack_depth();
// GL_MODELVIEW = view × model.
void matrix_upload();
// GL_PROJECTION = projection.
void matrix_upload_projection();
// Planes from projection × view × model.
void frustum_update();
// Box x ± size, y − size .. y + height, z ± size: 0 outside, 2 wholly inside, 1 otherwise.
int box_in_frustum(float x, float y, float z, float size, float height);
