// hud_scoreboard.cpp — the scoreboard of the in-game screen: the ping, both teams' scores and
// names, and every connected player in its team's column, highest score first.
#include <GL/glew.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "game/gamemode.h"
#include "game/player.h"
#include "net/network.h"
#include "render/font.h"
#include "render/texture.h"
#include "ui/hud_map.h"

namespace {

void color_packed(uint32_t c) {
    glColor3ub(uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16));
}

void text_centred(const char* t, float cx, float y, float size) {
    font_render(t, cx - font_length(t, size) / 2.0f, y, size);
}

// A name field of the wire may fill its bytes without a terminator.
template <size_t N>
void copy_name(const char (&field)[N], char (&out)[N + 1]) {
    std::memcpy(out, field, N);
    out[N] = '\0';
}

// "captures-limit" in capture the flag, "owned-total" in territory control; nothing in a mode
// of which the board knows no score.
bool team_score_text(int team, char* out, size_t size) {
    if (game_mode.gamemode == GAMEMODE_CTF) {
        std::snprintf(out, size, "%i-%i", game_mode.ctf.team_score[team], game_mode.ctf.capture_limit);
        return true;
    }
    if (game_mode.gamemode == GAMEMODE_TC) {
        const int total = std::min<int>(game_mode.tc.territory_count, TERRITORIES_MAX);
        int owned = 0;
        for (int i = 0; i < total; i++)
            owned += game_mode.tc.territories[i].team == team ? 1 : 0;
        std::snprintf(out, size, "%i-%i", owned, total);
        return true;
    }
    out[0] = '\0';
    return false;
}

void draw_team_heads(float w, float s) {
    for (int team = 0; team < TEAM_COUNT; team++) {
        const float centre = (team == 0 ? 1.0f : 3.0f) * w / 4.0f;
        char score[16];
        const bool has_score = team_score_text(team, score, sizeof score);
        const float score_width = has_score ? font_length(score, 53 * s) : 0.0f;
        color_packed(team_color_packed(team));
        if (has_score)
            font_render(score, centre - score_width / 2.0f, 487 * s, 53 * s);
        char name[sizeof teams[team].team_name + 1];
        copy_name(teams[team].team_name, name);
        font_render(name, centre - font_length(name, 18 * s) - score_width / 2.0f, 460 * s, 18 * s);
    }
}

// The team whose intel this player carries, or -1.
int carried_intel(int id) {
    if (game_mode.gamemode != GAMEMODE_CTF)
        return -1;
    for (int t = 0; t < TEAM_COUNT; t++)
        if ((game_mode.ctf.intel_held >> t & 1) && game_mode.ctf.intel[t].carrier == id)
            return t;
    return -1;
}

void draw_player_rows(float w, float s) {
    int order[PLAYERS_MAX];
    int count = 0;
    for (int id = 0; id < PLAYERS_MAX; id++)
        if (players[id].connected)
            order[count++] = id;
    // Equal scores keep the order of their ids.
    std::stable_sort(order, order + count, [](int a, int b) { return players[a].score > players[b].score; });

    int rows[3] = {0, 0, 0};  // team 0, spectators, team 1
    for (int i = 0; i < count; i++) {
        const int id = order[i];
        const Player& p = players[id];
        const int column = p.team == 0 ? 0 : (p.team == 1 ? 2 : 1);
        const float x = float(column + 1) * w / 4.0f;
        const float y = float(427 - 18 * rows[column]++) * s;
        char name[sizeof p.name + 1];
        copy_name(p.name, name);
        const float name_width = font_length(name, 18 * s);
        const float grey = id == local_player_id || p.alive ? 1.0f : 0.6f;
        glColor3f(grey, grey, id == local_player_id ? 0.0f : grey);
        font_render(name, x - name_width, y, 18 * s);
        char line[16];
        std::snprintf(line, sizeof line, "#%i", id);
        font_render(line, x + 8.82f * s, y, 18 * s);
        if (column != 1) {
            std::snprintf(line, sizeof line, "%i", p.score);
            font_render(line, x + 44.1f * s, y, 18 * s);
        }
        const int intel = carried_intel(id);
        if (intel >= 0) {
            // The briefcase in the colour of the team it was taken from.
            color_packed(team_color_packed(intel));
            texture_draw(&texture_intel, x - name_width - 27 * s, y, 18 * s, 18 * s, 0.0f, 0.0f, 1.0f, 1.0f);
        }
    }
}

}  // namespace

void hud_scoreboard_draw(float width, float height, float) {
    const float s = height / 600.0f;
    if (network.connected && network.joined) {
        char line[32];
        std::snprintf(line, sizeof line, "PING: %ims", network.traffic_stats[0].ping);
        glColor3f(1.0f, 0.0f, 0.0f);
        font_select(FONT_TERMINAL);
        text_centred(line, width / 2.0f, 0.92f * height, 8 * s);
        font_select(FONT_FIXEDSYS);
    }
    draw_team_heads(width, s);
    draw_player_rows(width, s);
    glColor3f(1.0f, 1.0f, 1.0f);
}
