// render.h — one frame: the 3D world pass with its fog, then the active screen's 2D layer.
#pragma once

#include "render/tesselator.h"
#include "world/vxl.h"

// Sky and fog colour (red, green, blue 0..1); the server changes it.
extern float fog_color[3];
// Set while the world pass runs (models apply fog only then).
extern bool render_world_pass;
// Rebuilt every frame for the block-damage overlay (VERTEX_INT, no normals).
extern Tesselator render_damage_tesselator;

// Start-up: creates the damage overlay's tesselator and remembers the world map, which the
// frame queries (under map_lock) for the camera-inside-a-block test.
void render_init(VxlMap* map);
// Draws one frame into the back buffer.
void render_frame();
// The world pass, called by render_frame.
void render_world();
