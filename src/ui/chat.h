// chat.h — the chat input line; the lines it shows are the game's (game/messages.h).
#pragma once

#include <cstddef>

#include "game/messages.h"

constexpr int CHAT_INPUT_MAX = 128;  // characters the chat input holds

// The text typed so far while the chat input is open.
struct ChatInput {
    char text[CHAT_INPUT_MAX + 1];
    bool fresh;         // opened by a key in the frame of opened_at
    float opened_at;    // hud_frame.now of the press that opened it
    int opening_char;   // the character that key types (lower case), or 0
};
extern ChatInput chat_input;

// Opens the input (1 global, 2 team) holding text, at the frame's time. opening_key is the
// window key code of the key that opened it (0: none): the character it types, arriving in the
// same frame, is not typed; anything else typed in that frame is.
void chat_open(int mode, const char* text, int opening_key = 0);
// A key while the input is open (binding id, action, window key code); presses and repeats act:
// Tab completes the last word, Enter sends the input (to everyone or the team, while connected)
// and closes it, Esc closes it unsent, Backspace deletes the last character.
void chat_key(int id, int action, int key);
// Appends pasted text as far as the input holds it (the window layer reads the clipboard).
void chat_paste(const char* text);
// The words Tab completes, in their order: connected players' names (by id), both team names,
// then the server commands. Returns how many, at most max.
int chat_candidates(const char* out[], int max);
// The candidate that best continues word (equal characters count twice what a '*' or a case
// difference counts; the first other character rules a candidate out); false when none does.
bool complete_word(const char* word, char* out, size_t size);
// A typed character for the chat input: appended while the input is open and holds fewer
// than CHAT_INPUT_MAX characters, dropped otherwise.
void chat_input_type(char c);
// The chat lines at the lower left, the kill feed at the upper left and, while it is open, the
// input line, in a window of width × height pixels at time now.
void chat_draw(float width, float height, float now);
