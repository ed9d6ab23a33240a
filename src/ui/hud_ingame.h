// hud_ingame.h — the screen shown while connected to a server, and its shared state.
#pragma once

#include <cstdint>

#include "ui/hud.h"

struct CentreMessage {
    char text[128];
    uint32_t color;  // 0x00BBGGRR
    float start;     // window_time when shown
    float duration;  // seconds; 0 hides it
};

// The in-game screen's state; the window layer reads `chat_mode` to leave toggles alone
// while the player types, the network and gameplay write the rest.
struct IngameState {
    int chat_mode;  // 0 closed, 1 global chat input open, 2 team chat input open
    bool exit_prompt;
    int selection_screen;  // 0 none, 1 team selection, 2 weapon selection
    int chosen_team;
    CentreMessage centre_message;
    float damage_time;
    float damage_source[2];  // wire x and y of the last damage's origin
    float respawn_delay;
    float death_time;
    int last_countdown;
};
extern IngameState ingame_state;

// Shows a message in the middle of the screen (and in the browser's disconnection window).
void centre_message_set(const char* text, uint32_t color, float duration, float start);

extern Hud hud_ingame;
