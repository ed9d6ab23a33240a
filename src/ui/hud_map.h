// hud_map.h — the scoreboard and the map views of the in-game screen.
#pragma once

// The teams' scores and players over the game (Tab held, or the overview camera).
void hud_scoreboard_draw(float width, float height, float now);
// The full map while its toggle is on, else the minimap in the corner.
void hud_map_draw(float width, float height, float now);
