// hud_map.h — the scoreboard and the map views of the in-game screen.
#pragma once

// The teams' scores and players over the game (Tab held, or the overview camera);
// hud_scoreboard.cpp.
void hud_scoreboard_draw(float width, float height, float now);
// The full map while its toggle is on, else the minimap in the upper-right corner; hud_map.cpp.
// A window of width × height pixels, y up.
void hud_map_draw(float width, float height, float now);
