// chat.cpp — the chat input line.
#include "ui/chat.h"

#include <GL/glew.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "core/config.h"
#include "game/gamemode.h"
#include "game/intent.h"
#include "game/player.h"
#include "net/network.h"
#include "core/text.h"
#include "render/font.h"
#include "render/texture.h"
#include "ui/hud_ingame.h"

// Runs the chat input line and draws the chat messages and the kill feed. Keys and characters
// arrive separately: chat_key completes, deletes, sends or closes, while chat_input_type and
// chat_paste append text. They share chat_input and ingame_state.chat_mode, where 0 means closed
// and 2 means team chat; nothing is appended while it is 0, so chat_open has to come first.
// Sending queues an intent instead of talking to the network here.
ChatInput chat_input;

namespace {

constexpr const char* kCommands[] = {"/help", "/medkit", "/squad",  "/votekick", "/login", "/airstrike",
                                     "/streak", "/ratio", "/intel", "/time",    "/admin", "/ping"};

// How well a candidate continues the word: 2 per equal character, 1 per '*' or a match that
// ignores case; the first other character makes it no match at all.
int completion_score(const char* word, const char* candidate) {
    // "/pi" against "/ping" scores 6 and "/PI" scores 4. An empty word scores 0 against everything
    // and so finds no completion.
    int score = 0;
    for (size_t j = 0; word[j] && candidate[j]; j++) {
        const char a = word[j], b = candidate[j];
        if (a == b)
            score += 2;
        else if (a == '*' || std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b)))
            score += 1;
        else
            return 0;
    }
    return score;
}

// The last word of the input is replaced by its completion when the result still fits.
void complete_last_word() {
    char* text = chat_input.text;
    if (!text[0])
        return;
    char* space = std::strrchr(text, ' ');
    char* word = space ? space + 1 : text;
    char candidate[64];
    if (!complete_word(word, candidate, sizeof candidate))
        return;
    // The typed word is counted too, although the candidate overwrites it, so whatever passes this
    // test is short enough.
    if (std::strlen(text) + std::strlen(candidate) >= size_t(CHAT_INPUT_MAX))
        return;
    const size_t at = size_t(word - text);
    std::snprintf(word, sizeof chat_input.text - at, "%s", candidate);
}

void send_input() {
    if (!chat_input.text[0] || !network.connected)
        return;
    IntentAction chat{};
    chat.kind = INTENT_CHAT;
    chat.team = ingame_state.chat_mode == 2 ? 1 : 0;
    text_copy(chat.text, chat_input.text);
    intent_queue(chat);
}

}  // namespace

void chat_open(int mode, const char* text, int opening_key) {
    ingame_state.chat_mode = mode;
    text_copy(chat_input.text, text);
    chat_input.fresh = true;
    // chat_input_type compares this with the current frame's time to recognise the character that
    // the opening key itself produces.
    chat_input.opened_at = hud_frame.now;
    // Window key codes of printable keys are their upper-case characters.
    chat_input.opening_char = opening_key >= 32 && opening_key < 127 ? std::tolower(opening_key) : 0;
}

int chat_candidates(const char* out[], int max) {
    int n = 0;
    for (int id = 0; id < PLAYERS_MAX && n < max; id++)
        if (players[id].connected && players[id].name[0])
            out[n++] = players[id].name;
    for (int t = 0; t < TEAM_COUNT && n < max; t++)
        out[n++] = teams[t].team_name;
    for (const char* command : kCommands)
        if (n < max)
            out[n++] = command;
    return n;
}

bool complete_word(const char* word, char* out, size_t size) {
    // The 16 leaves room for the 12 commands; with more than 16, chat_candidates would leave out
    // the last ones.
    const char* candidates[PLAYERS_MAX + TEAM_COUNT + 16];
    const int n = chat_candidates(candidates, int(sizeof candidates / sizeof candidates[0]));
    // The first of the best keeps its place: names come before teams and commands.
    int best = -1, best_score = 0;
    for (int i = 0; i < n; i++) {
        const int score = completion_score(word, candidates[i]);
        // Strictly greater, so that a tie keeps the earlier candidate: for "/s" both /squad and
        // /streak score 4, and /squad stays.
        if (score > best_score) {
            best = i;
            best_score = score;
        }
    }
    if (best < 0 || !candidates[best][0])
        return false;
    std::snprintf(out, size, "%s", candidates[best]);
    return true;
}

void chat_key(int id, int action, int) {
    if (action == 1)
        return;
    switch (KeyId(id)) {
    case KeyId::view_score: complete_last_word(); break;
    case KeyId::ui_enter:
        // Has to run before the mode is cleared, since send_input reads chat_mode to choose
        // between team and global chat. The line closes even when nothing was sent.
        send_input();
        ingame_state.chat_mode = 0;
        break;
    case KeyId::quit_game: ingame_state.chat_mode = 0; break;
    case KeyId::ui_backspace: {
        size_t length = std::strlen(chat_input.text);
        if (length > 0)
            chat_input.text[length - 1] = '\0';
        break;
    }
    default: break;
    }
}

void chat_paste(const char* text) {
    if (ingame_state.chat_mode == 0 || !text)
        return;
    size_t length = std::strlen(chat_input.text);
    for (const char* c = text; *c && length < size_t(CHAT_INPUT_MAX); c++)
        chat_input.text[length++] = *c;
    // Text beyond the limit is dropped. The terminator can land at index CHAT_INPUT_MAX, so the
    // array needs one char more than that.
    chat_input.text[length] = '\0';
}

void chat_input_type(char c) {
    if (ingame_state.chat_mode == 0)
        return;
    // The opening key's own character comes in the same frame as the key, before anything typed
    // after it.
    const bool own = chat_input.fresh && chat_input.opened_at == hud_frame.now &&
                     std::tolower(static_cast<unsigned char>(c)) == chat_input.opening_char;
    // Cleared by the first character whatever it is, so at most one is swallowed: after opening
    // with T, one t in that same frame is dropped and a second is kept.
    chat_input.fresh = false;
    if (own)
        return;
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
    // An empty slot is never shown. With the input closed, a line that came at time 5 is gone once
    // now reaches 15.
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
                // The index of the last visible slot rather than a count, so the box reaches down
                // to that line even when slots before it are hidden.
                n = i;
                widest = std::max(widest, font_length(slot.text, size));
            }
        }
        // Two more rows for the label and the input line above the messages; the box's top edge
        // rises by 20 * s to match.
        if (open)
            n += 2;
        if (n > 0) {
            glEnable(GL_BLEND);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            glDisable(GL_TEXTURE_2D);
            glColor4f(0.0f, 0.0f, 0.0f, 0.5f);
            // At height 600, closed and with n = 3, the box runs from y = 96 down to 60, around
            // lines placed at 90, 80 and 70.
            texture_draw_empty(3 * s, base + (open ? 26 : 6) * s, widest + 16 * s, 6 * s + 10 * s * float(n));
            glDisable(GL_BLEND);
        }
    }
    if (open) {
        glColor3f(1.0f, 1.0f, 1.0f);
        font_render(ingame_state.chat_mode == 2 ? "Team:" : "Global:", x, base + 20 * s, size);
        // Room for a full input, the underscore and the NUL.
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
        // Passing false lets the kill feed time out even while the input is open, unlike the chat
        // lines.
        if (!line_visible(slot, now, false))
            continue;
        colour(slot.colour);
        font_render(slot.text, x, height - 22 * s - 10 * s * float(i - 1), size);
    }
    font_select(FONT_FIXEDSYS);
    glColor3f(1.0f, 1.0f, 1.0f);
}
