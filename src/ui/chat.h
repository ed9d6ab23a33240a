// chat.h — the chat input line; the lines it shows are the game's (game/messages.h).
#pragma once

#include "game/messages.h"

constexpr int CHAT_INPUT_MAX = 128;  // characters the chat input holds

// The text typed so far while the chat input is open.
struct ChatInput {
    char text[CHAT_INPUT_MAX + 1];
};
extern ChatInput chat_input;

// A typed character for the chat input: appended while the input is open and holds fewer
// than CHAT_INPUT_MAX characters, dropped otherwise.
void chat_input_type(char c);
