// ingame_state.cpp — the in-game screen's shared state.
#include "ui/ingame_state.h"

#include <cstdio>

// Holds the single in-game state object and replaces its centre message field by field, cutting
// text that exceeds the buffer.
IngameState ingame;

void centre_message_set(const char* text, uint32_t color, float duration, float start) {
    std::snprintf(ingame.centre_message.text, sizeof ingame.centre_message.text, "%s", text);
    ingame.centre_message.color = color;
    ingame.centre_message.duration = duration;
    ingame.centre_message.start = start;
}
