// chat.h — the chat and kill-feed message lists and the chat input line.
#pragma once

#include <cstdint>

constexpr int CHAT_INPUT_MAX = 128;  // characters the chat input holds

// Line colours, 0x00BBGGRR (red in the low byte).
constexpr uint32_t COLOUR_RED = 0x0000FF;
constexpr uint32_t COLOUR_WHITE = 0xFFFFFF;
constexpr uint32_t COLOUR_YELLOW = 0x00FFFF;

struct MessageSlot {
    char text[256];
    uint32_t colour;  // 0x00BBGGRR
    float time;       // window_time when added
};

// Slot 1 is the newest line, 9 the oldest; slot 0 of chat_lines is the chat input text.
struct MessageList {
    MessageSlot slots[10];
};
extern MessageList chat_lines;
extern MessageList kill_feed;

// Pushes every line one slot older (the line in slot 9 is lost) and writes the text, cut to
// 255 characters, with its colour (0x00BBGGRR) and the time into slot 1. Lines added to
// chat_lines are also logged at INFO.
void message_add(MessageList* list, const char* text, uint32_t colour);
void message_add_at(MessageList* list, const char* text, uint32_t colour, float now);

// A typed character for the chat input: appended while the input is open and holds fewer
// than CHAT_INPUT_MAX characters, dropped otherwise.
void chat_input_type(char c);
