// hud_ingame_draw.h — what the in-game screen draws over the world: its 3D layer (tool bar,
// selection previews) and its 2D layer (HUD, prompts, loading screen).
#pragma once

struct UiContext;

// The tool bar after a tool switch and the previews of the selection screens, each in its own
// projection in front of the world.
void ingame_render_3d();
// The whole 2D layer in window pixels (origin bottom-left) of a window of 800 × scale_x by
// 600 × scale_y pixels.
void ingame_render_2d(UiContext* ui, float scale_x, float scale_y);
