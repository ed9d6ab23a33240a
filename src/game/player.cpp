// player.cpp — the player table.
#include "game/player.h"

#include <cstring>

// Player state lives in one fixed table, so a reset rewrites the records in place.
Player players[PLAYERS_MAX];
int local_player_id = 0;
float player_view_height = 0.0f;

// Names, positions, timers, local_player_id and player_view_height keep their old values across a
// reset.
void players_reset() {
    for (Player& p : players) {
        p.connected = 0;
        p.alive = 0;
        p.held_tool = TOOL_GUN;
        p.block_color[0] = p.block_color[1] = p.block_color[2] = 111;
        std::memset(p.velocity, 0, sizeof p.velocity);
        p.jump = 0;
        p.airborne = 0;
        p.wade = 0;
        p.input_keys = 0;
        p.input_buttons = 0;
        p.score = 0;
    }
}
