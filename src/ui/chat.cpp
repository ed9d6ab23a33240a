// chat.cpp — the chat input line.
#include "ui/chat.h"

#include <GL/glew.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/config.h"
#include "core/text.h"
#include "render/font.h"
#include "render/texture.h"
#include "ui/hud_ingame.h"

ChatInput chat_input;

void chat_open(int mode, const char* text) {
    ingame_state.chat_mode = mode;
    text_copy(chat_input.text, text);
    chat_input.fresh = true;
    chat_input.opened_at = hud_frame.now;
}

void chat_key(int id, int action, int) {
    if (action == 1)
        return;
    if (id == int(KeyId::quit_game) || id == int(KeyId::ui_enter)) {
        ingame_state.chat_mode = 0;
        chat_input.text[0] = '\0';
        return;
    }
    if (id == int(KeyId::ui_backspace)) {
        size_t length = std::strlen(chat_input.text);
        if (length > 0)
            chat_input.text[length - 1] = '\0';
    }
}

void chat_input_type(char c) {
    if (ingame_state.chat_mode == 0)
        return;
    // The opening key's own character comes in the same frame as the key.
    if (chat_input.fresh && chat_input.opened_at == hud_frame.now)
        return;
    chat_input.fresh = false;
    size_t length = std::strlen(chat_input.text);
    if (length >= size_t(CHAT_INPUT_MAX))
        return;
    chat_input.text[length] = c;
    chat_input.text[length + 1] = '\0';
}

namespace {

// Lines stay on screen this long after they arrive (all of them while the input is open).
constexpr float kLineShown = 10.0f;
constexpr int kLinesDrawn = 6;

void colour(uint32_t c) {
    glColor3ub(uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16));
}

bool line_visible(const MessageSlot& slot, float now, bool input_open) {
    return slot.text[0] && (input_open || now - slot.time < kLineShown);
}

}  // namespace

void chat_draw(float width, float height, float now) {
    const float s = height / 600.0f, size = 8 * s, x = 11 * s, base = 0.15f * height;
    const bool open = ingame_state.chat_mode != 0;
    font_select(FONT_TERMINAL);
    if (settings.chat_shadow) {
        int n = 0;
        float widest = open ? width / 2.0f : 0.0f;
        for (int i = 1; i <= kLinesDrawn; i++) {
            const MessageSlot& slot = game_hud.chat_lines.slots[i];
            if (line_visible(slot, now, open)) {
                n = i;
                widest = std::max(widest, font_length(slot.text, size));
            }
        }
        if (open)
            n += 2;
        if (n > 0) {
            glEnable(GL_BLEND);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            glDisable(GL_TEXTURE_2D);
            glColor4f(0.0f, 0.0f, 0.0f, 0.5f);
            texture_draw_empty(3 * s, base + (open ? 26 : 6) * s, widest + 16 * s, 6 * s + 10 * s * float(n));
            glDisable(GL_BLEND);
        }
    }
    if (open) {
        glColor3f(1.0f, 1.0f, 1.0f);
        font_render(ingame_state.chat_mode == 2 ? "Team:" : "Global:", x, base + 20 * s, size);
        char line[CHAT_INPUT_MAX + 2];
        std::snprintf(line, sizeof line, "%s_", chat_input.text);
        font_render(line, x, base + 10 * s, size);
    }
    for (int i = 1; i <= kLinesDrawn; i++) {
        const MessageSlot& slot = game_hud.chat_lines.slots[i];
        if (!line_visible(slot, now, open))
            continue;
        colour(slot.colour);
        font_render(slot.text, x, base - 10 * s * float(i - 1), size);
    }
    for (int i = 1; i <= kLinesDrawn; i++) {
        const MessageSlot& slot = game_hud.kill_feed.slots[i];
        if (!line_visible(slot, now, false))
            continue;
        colour(slot.colour);
        font_render(slot.text, x, height - 22 * s - 10 * s * float(i - 1), size);
    }
    font_select(FONT_FIXEDSYS);
    glColor3f(1.0f, 1.0f, 1.0f);
}
