// world_objects_draw.h — tracers, grenades and the game mode's objects (intel, bases, territories) in the world pass.
#pragma once

// Each draws under the world pass's view with matrix_model as the identity and leaves it so.
// The lists are copied out under their locks and drawn after (GL context current).

// Every tracer within the render distance: its weapon's tracer model at its place, facing
// its flight, untinted.
void draw_tracers();
// Every grenade within the render distance: the grenade model raised onto its place, spinning about the horizontal axis
// across its motion while it moves, lit by the map at its cell, in its thrower's colour.
void draw_grenades(float now);
// Capture the flag: the intel of each team that is not carried and each base that has been
// placed (x or z above 0). Territory control: every territory's command post in the colour of
// its owner (team numbers above 2 draw as 2, the neutral one).
void draw_gamemode_objects();
