// player_draw.h — players drawn from their records: body parts, dead bodies, held tools.
#pragma once

#include "game/player.h"

// The id of the selection screens' preview record.
constexpr int PLAYER_PREVIEW_ID = 256;

// Multiplies matrix_model by a turn about y toward d, then a tilt about z by its height
// (d is normalised first unless it has no length).
void face_direction(const float d[3]);
// Draws one player in the current world view at time now (the window's clock). Writes the
// gun's casing point into the record while the gun is drawn.
void draw_player(Player* p, int id, float now);
// The local player's view model (arms and tool in the first person, else its body), when the
// active screen shows it (show_view_model); hidden for a moment after a tool switch.
void draw_local_player(float now, bool show_view_model);
// The world pass over the remote players: connected, not the local player, not spectators,
// inside the view frustum and the render distance.
void draw_players(float now);
