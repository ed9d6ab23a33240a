// hud_map.cpp — the scoreboard and the map views of the in-game screen.
#include "ui/hud_map.h"

// Both boards are still to be drawn: the screen calls them in their places.
void hud_scoreboard_draw(float, float, float) {}

void hud_map_draw(float, float, float) {}
