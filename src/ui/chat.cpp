// chat.cpp — the chat message lists and the chat input line.
#include "ui/chat.h"

#include <cstdio>
#include <cstring>

#include "app/window.h"
#include "core/log.h"
#include "core/text.h"
#include "ui/hud_ingame.h"

MessageList chat_lines;
MessageList kill_feed;

void message_add_at(MessageList* list, const char* text, uint32_t colour, float now) {
    for (int i = 9; i > 1; i--)
        list->slots[i] = list->slots[i - 1];
    MessageSlot& slot = list->slots[1];
    text_copy(slot.text, text);
    slot.colour = colour;
    slot.time = now;
    if (list == &chat_lines)
        log_message(LOG_INFO, "main", __LINE__, "%s", slot.text);
}

void message_add(MessageList* list, const char* text, uint32_t colour) {
    message_add_at(list, text, colour, window_time());
}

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
