// messages.h — what the HUD shows of the game: the chat lines, the kill feed, the centre
// message, and the local player's damage and death times, written by the handlers and gameplay.
#pragma once

#include <cstdint>

// Line colours, 0x00BBGGRR (red in the low byte).
constexpr uint32_t COLOUR_RED = 0x0000FF;
constexpr uint32_t COLOUR_WHITE = 0xFFFFFF;
constexpr uint32_t COLOUR_YELLOW = 0x00FFFF;

struct MessageSlot {
    char text[256];
    uint32_t colour;  // 0x00BBGGRR
    float time;       // the clock when added
};

// Slot 1 is the newest line, 9 the oldest; slot 0 is never written.
struct MessageList {
    MessageSlot slots[10];
};

struct CentreMessage {
    char text[128];
    uint32_t color;  // 0x00BBGGRR
    float start;     // the clock when shown
    float duration;  // seconds; 0 hides it
};

// The per-connection record of what the HUD shows; game_hud_reset clears it.
struct GameHud {
    MessageList chat_lines;
    MessageList kill_feed;
    CentreMessage centre_message;
    float damage_time;
    float damage_source[2];  // game-frame x and z of the last damage's origin
    float respawn_delay;
    float death_time;
    int last_countdown;
    // The state packet asks for the team selection; the in-game screen takes the request.
    bool team_selection_due;
};
extern GameHud game_hud;

// Empties the lists and hides the centre message and the damage marks.
void game_hud_reset();

// Pushes every line one slot older (the line in slot 9 is lost) and writes the text, cut to
// 255 characters, with its colour (0x00BBGGRR) and the time into slot 1. Lines added to the
// chat lines are also logged at INFO.
void message_add(MessageList* list, const char* text, uint32_t colour, float now);

// Shows a message in the middle of the screen (and in the browser's disconnection window).
void centre_message_set(const char* text, uint32_t color, float duration, float start);
