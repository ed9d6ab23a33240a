// render.h — one frame: the 3D world pass with its fog, and the set-up of the 2D pass after it.
#pragma once

#include "world/vxl.h"

// Set while the world pass runs (models apply fog only then).
extern bool render_world_pass;

// What the caller knows of the frame to draw.
struct RenderView {
    bool shows_world;      // the active screen shows the world
    bool loading;          // a map is arriving: black, nothing of the world drawn
    bool show_view_model;  // the local player's arms and tool are drawn
    float now;             // the frame's time, seconds of the window clock
    int width, height;     // the window in pixels
};

// Start-up: creates the meshes rebuilt every frame and remembers the world map, which the
// frame queries (under map_lock) for the camera-inside-a-block test.
void render_init(VxlMap* world);
// Clears the back buffer to the sky (black while loading) and, when the view shows the world,
// draws it: terrain, particles, tracers, grenades, block damage, game-mode objects, players,
// clusters, the block preview and the local player's view model. Leaves the 3D projection in
// place for the screen's 3D layer.
void render_frame(const RenderView& view);
// After the frame's 3D layers: the orthographic projection of the window, no depth test,
// identity view and model matrices, for the screen's 2D layer.
void render_begin_2d(const RenderView& view);
// After the 2D layer: multisampling back on when the settings ask for it.
void render_end_2d();
