// chat.cpp — the chat input line.
#include "ui/chat.h"

#include <cstring>

#include "ui/hud_ingame.h"

ChatInput chat_input;

void chat_input_type(char c) {
    if (ingame_state.chat_mode == 0)
        return;
    size_t length = std::strlen(chat_input.text);
    if (length >= size_t(CHAT_INPUT_MAX))
        return;
    chat_input.text[length] = c;
    chat_input.text[length + 1] = '\0';
}
