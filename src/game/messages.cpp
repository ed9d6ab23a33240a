// messages.cpp — the HUD's record of the game: message lists and the centre message.
#include "game/messages.h"

#include <cstdio>

#include "core/log.h"
#include "core/text.h"

// Keeps one global HUD record that the functions here overwrite in place, stamping entries with
// the caller's clock.
GameHud game_hud;

void game_hud_reset() {
    game_hud = GameHud{};
}

void message_add(MessageList* list, const char* text, uint32_t colour, float now) {
    // Oldest first: slot 8 moves to 9 before 7 overwrites it; the other direction would copy slot
    // 1 into every later slot.
    for (int i = 9; i > 1; i--)
        list->slots[i] = list->slots[i - 1];
    MessageSlot& slot = list->slots[1];
    text_copy(slot.text, text);
    slot.colour = colour;
    slot.time = now;
    if (list == &game_hud.chat_lines)
        log_message(LOG_INFO, "main", __LINE__, "%s", slot.text);
}

void centre_message_set(const char* text, uint32_t color, float duration, float start) {
    CentreMessage& m = game_hud.centre_message;
    text_copy(m.text, text);
    m.color = color;
    m.duration = duration;
    m.start = start;
}
