// particle_draw.h — the particles of the world pass: one batch of cubes around the camera.
#pragma once

#include "render/tesselator.h"

// Clears t (VERTEX_FLOAT, no normals) and fills it with the cube of every coloured-cube
// particle within render_distance of camera_pos horizontally that has not shrunk away by now,
// its edge the particle's size at now, centred on it. Casings are not in the batch.
void particles_build_mesh(Tesselator* t, const float camera_pos[3], float render_distance, float now);
// The world pass: the batch around the camera, drawn at once (GL context current).
void particles_draw(Tesselator* t, float now);
