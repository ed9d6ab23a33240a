// particle_draw.h — the particles of the world pass: casings with their models, one batch of cubes.
#pragma once

#include <vector>

#include "render/tesselator.h"

// Clears t (VERTEX_FLOAT, no normals) and fills it with the cube of every coloured-cube
// particle within render_distance of camera_pos horizontally that has not shrunk away by now,
// its edge the particle's size at now, centred on it. Casings are not in the batch.
void particles_build_mesh(Tesselator* t, const float camera_pos[3], float render_distance, float now);

// Where one casing is drawn: its weapon's casing model at pos, facing along facing.
struct CasingPlacement {
    int model;  // ModelId
    float pos[3];
    float facing[3];  // the shooter's orientation, its height levelling out over 0.5 s
};
// The casings (kinds 0-2) within render_distance of camera_pos horizontally that have not
// shrunk away by now, copied out under the list's lock; out is cleared first.
void particles_casings(std::vector<CasingPlacement>* out, const float camera_pos[3], float render_distance,
                       float now);

// The world pass: every casing with its model, then the cube batch around the camera drawn
// at once (GL context current).
void particles_draw(Tesselator* t, float now);
