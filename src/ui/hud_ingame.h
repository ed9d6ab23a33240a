// hud_ingame.h — the screen shown while connected to a server, and its shared state.
#pragma once

#include <cstdint>

#include "game/messages.h"
#include "ui/hud.h"

enum Selection : int { SELECTION_NONE = 0, SELECTION_TEAM = 1, SELECTION_WEAPON = 2 };

// The in-game screen's own state; the window layer reads `chat_mode` to leave toggles alone
// while the player types. What the game tells the HUD is in game_hud (game/messages.h).
struct IngameState {
    int chat_mode;  // 0 closed, 1 global chat input open, 2 team chat input open
    bool exit_prompt;
    int selection_screen;  // Selection
    int chosen_team;
    bool leave_requested;  // Y on the exit prompt: the app disconnects and shows the browser
};
extern IngameState ingame_state;

// Once a frame before the simulation: takes the game's requests to the screen (the state
// packet's team selection).
void ingame_take_requests();
// Whether the player asked to leave the game since the last call.
bool ingame_take_leave_request();

extern Hud hud_ingame;
