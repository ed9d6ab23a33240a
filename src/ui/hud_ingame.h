// hud_ingame.h — the screen shown while connected to a server, and its shared state.
#pragma once

#include "ui/hud.h"

// The in-game screen's state; the window layer reads `chat_mode` to leave toggles alone
// while the player types.
struct IngameState {
    int chat_mode;  // 0 closed, 1 global chat input open, 2 team chat input open
};
extern IngameState ingame_state;

extern Hud hud_ingame;
