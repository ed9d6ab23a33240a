// chat.cpp — the chat message lists and the chat input line.
#include "ui/chat.h"

#include <cstring>

#include "ui/hud_ingame.h"

MessageList chat_lines;
MessageList kill_feed;

void chat_input_type(char c) {
    if (ingame_state.chat_mode == 0)
        return;
    char* input = chat_lines.slots[0].text;
    size_t length = std::strlen(input);
    if (length >= size_t(CHAT_INPUT_MAX))
        return;
    input[length] = c;
    input[length + 1] = '\0';
}
