// hud_ingame.h — the screen shown while connected to a server, and its shared state.
#pragma once

#include <cstdint>

#include "game/messages.h"
#include "ui/hud.h"

// The in-game screen's own state; the window layer reads `chat_mode` to leave toggles alone
// while the player types. What the game tells the HUD is in game_hud (game/messages.h).
struct IngameState {
    int chat_mode;  // 0 closed, 1 global chat input open, 2 team chat input open
    bool exit_prompt;
    int selection_screen;  // 0 none, 1 team selection, 2 weapon selection
    int chosen_team;
};
extern IngameState ingame_state;

// Once a frame before the simulation: takes the game's requests to the screen (the state
// packet's team selection).
void ingame_take_requests();

extern Hud hud_ingame;
