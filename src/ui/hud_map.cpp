// hud_map.cpp — the map views of the in-game screen: the full map while its toggle is on, else
// the minimap in the upper-right corner, each with tracers, objectives, players and the camera.
#include "ui/hud_map.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/config.h"
#include "game/camera.h"
#include "game/gamemode.h"
#include "game/player.h"
#include "game/tracer.h"
#include "render/font.h"
#include "render/texture.h"

namespace {

constexpr float kMapSide = 512.0f;
constexpr float kWindowSide = 128.0f;  // blocks the minimap shows across
constexpr float kMarker = 12.0f;       // marker side, times s
constexpr float kTracerMark = 15.0f;
constexpr float kQuarterTurn = 1.57075f;
constexpr float kHalfTurn = 3.1415f;
constexpr uint32_t kCyan = 0xFFFF00u;  // 0x00BBGGRR

// Where a map view puts the map: map point (x0, z0) at window pixel (left, top), s pixels a
// block, z growing down the screen. The minimap keeps only what lies inside its window and
// holds the objectives on its edge.
struct MapView {
    float left, top, s;
    float x0, z0, span;
    bool windowed;
};

struct Tracked {
    float x, z, angle;
};

// Main-thread scratch for the tracers copied out under their lock.
std::vector<Tracked> tracer_scratch;

void color_packed(uint32_t c) {
    glColor3ub(uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16));
}

uint32_t darkened(uint32_t c) {
    auto channel = [](uint32_t v) { return uint32_t(float(v & 0xFF) * 0.94f); };
    return channel(c) | channel(c >> 8) << 8 | channel(c >> 16) << 16;
}

void text_centred(const char* t, float cx, float y, float size) {
    font_render(t, cx - font_length(t, size) / 2.0f, y, size);
}

// A position of the local simulation that went bad must still land somewhere on the map.
float finite_or_middle(float v) {
    return std::isfinite(v) ? v : kMapSide / 2.0f;
}

bool inside(const MapView& v, float x, float z) {
    if (!v.windowed)
        return true;
    const float dx = x - v.x0, dz = z - v.z0;
    return dx > 0.0f && dx < v.span && dz > 0.0f && dz < v.span;
}

// Window pixel of map point (x, z); on the minimap, clamped onto the window when asked.
void to_screen(const MapView& v, float x, float z, bool clamp, float* sx, float* sy) {
    if (clamp && v.windowed) {
        x = std::clamp(finite_or_middle(x), v.x0, v.x0 + v.span);
        z = std::clamp(finite_or_middle(z), v.z0, v.z0 + v.span);
    }
    *sx = v.left + (x - v.x0) * v.s;
    *sy = v.top - (z - v.z0) * v.s;
}

void marker(const Texture& t, float x, float y, float size, float angle) {
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glBindTexture(GL_TEXTURE_2D, t.name);
    texture_draw_rotated(x, y, size, size, angle);
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
}

float heading(float dx, float dz) {
    return -std::atan2(dz, dx) - kQuarterTurn;
}

void draw_tracers(const MapView& v) {
    std::vector<Tracked>& list = tracer_scratch;
    list.clear();
    {
        std::lock_guard<std::mutex> hold(tracers.lock);
        for (int i = 0; i < tracers.count; i++) {
            const Tracer* t = static_cast<const Tracer*>(entitylist_get(&tracers, i));
            list.push_back({t->pos[0], t->pos[2], heading(t->velocity[0], t->velocity[2])});
        }
    }
    glColor3f(1.0f, 1.0f, 1.0f);
    for (const Tracked& t : list) {
        if (!inside(v, t.x, t.z))
            continue;
        float x, y;
        to_screen(v, t.x, t.z, false, &x, &y);
        marker(texture_tracer, x, y, kTracerMark * v.s, t.angle);
    }
}

void draw_objectives(const MapView& v) {
    const float size = kMarker * v.s;
    float x, y;
    if (game_mode.gamemode == GAMEMODE_CTF) {
        const CtfState& ctf = game_mode.ctf;
        for (int t = 0; t < TEAM_COUNT; t++) {
            if (ctf.intel_held >> t & 1)
                continue;
            to_screen(v, ctf.intel[t].pos[0], ctf.intel[t].pos[2], true, &x, &y);
            color_packed(team_color_packed(t));
            marker(texture_intel, x, y, size, 0.0f);
        }
        for (int t = 0; t < TEAM_COUNT; t++) {
            const float* base = ctf.base[t];
            if (base[0] == 0.0f && base[2] == 0.0f)
                continue;  // no base announced
            to_screen(v, base[0], base[2], true, &x, &y);
            color_packed(darkened(team_color_packed(t)));
            glDisable(GL_TEXTURE_2D);
            texture_draw_empty(x - size / 2.0f, y + size / 2.0f, size, size);
            glColor3f(1.0f, 1.0f, 1.0f);
            marker(texture_medical, x, y, size, 0.0f);
        }
    } else if (game_mode.gamemode == GAMEMODE_TC) {
        const int count = std::min<int>(game_mode.tc.territory_count, TERRITORIES_MAX);
        for (int i = 0; i < count; i++) {
            const Territory& t = game_mode.tc.territories[i];
            to_screen(v, t.pos[0], t.pos[2], true, &x, &y);
            color_packed(darkened(team_color_packed(t.team)));  // black without an owner
            marker(texture_command, x, y, size, 0.0f);
        }
    }
}

// Team mates of the local player; in the free spectator camera everyone on a team.
bool player_shown(int id) {
    const Player& p = players[id];
    if (!p.connected || !p.alive || id == local_player_id || p.team == TEAM_SPECTATOR)
        return false;
    if (camera.mode == CAMERA_FREE)
        return true;
    return local_player_id >= 0 && local_player_id < PLAYERS_MAX && players[local_player_id].team == p.team;
}

void draw_players(const MapView& v) {
    for (int id = 0; id < PLAYERS_MAX; id++) {
        if (!player_shown(id))
            continue;
        const Player& p = players[id];
        if (!inside(v, p.pos[0], p.pos[2]))
            continue;
        float x, y;
        to_screen(v, p.pos[0], p.pos[2], false, &x, &y);
        color_packed(team_color_packed(p.team));
        marker(texture_player, x, y, kMarker * v.s, heading(p.orientation[0], p.orientation[2]));
    }
}

// The camera in cyan; on the minimap held on the window's edge should it leave the map.
void draw_camera(const MapView& v) {
    float x, y;
    to_screen(v, camera.position[0], camera.position[2], true, &x, &y);
    color_packed(kCyan);
    marker(texture_player, x, y, kMarker * v.s, camera.yaw + kHalfTurn);
}

void draw_marks(const MapView& v) {
    draw_tracers(v);
    draw_objectives(v);
    draw_players(v);
    draw_camera(v);
    glColor3f(1.0f, 1.0f, 1.0f);
}

void draw_full_map(float w, float s) {
    const MapView v{(w - 513.0f * s) / 2.0f, 556.5f * s, s, 0.0f, 0.0f, kMapSide, false};
    glColor3f(1.0f, 1.0f, 1.0f);
    texture_draw(&texture_minimap, v.left, v.top, kMapSide * s, kMapSide * s, 0.0f, 0.0f, 1.0f, 1.0f);
    font_select(FONT_TERMINAL);
    for (int k = 0; k < 8; k++) {
        const char letter[2] = {char('A' + k), '\0'}, digit[2] = {char('1' + k), '\0'};
        text_centred(letter, v.left + float(32 + 64 * k) * s, v.top + 8.0f * s, 8.0f * s);
        text_centred(digit, v.left - 8.0f * s, v.top - float(28 + 64 * k) * s, 8.0f * s);
    }
    font_select(FONT_FIXEDSYS);
    draw_marks(v);
}

// The window's corner follows the camera but stays inside the map, so that a camera near an
// edge sees the map's own edge rather than the far side wrapped round.
float window_corner(float camera_coordinate) {
    return std::clamp(finite_or_middle(camera_coordinate) - kWindowSide / 2.0f, 0.0f, kMapSide - kWindowSide);
}

void draw_minimap(float w, float s) {
    const bool local_valid = local_player_id >= 0 && local_player_id < PLAYERS_MAX;
    char square[3];
    territory_grid_name(camera.position, square);
    color_packed(local_valid ? team_color_packed(players[local_player_id].team) : 0u);  // black for spectators
    text_centred(square, w - 79.0f * s, 456.0f * s, 20.0f * s);

    glColor3f(0.0f, 0.0f, 0.0f);
    glDisable(GL_TEXTURE_2D);
    texture_draw_empty(w - 144.0f * s, 586.0f * s, 130.0f * s, 130.0f * s);

    const MapView v{w - 143.0f * s, 585.0f * s, s, window_corner(camera.position[0]), window_corner(camera.position[2]),
                    kWindowSide, true};
    glColor3f(1.0f, 1.0f, 1.0f);
    texture_draw(&texture_minimap, v.left, v.top, kWindowSide * s, kWindowSide * s, v.x0 / kMapSide, v.z0 / kMapSide,
                 kWindowSide / kMapSide, kWindowSide / kMapSide);
    draw_marks(v);
}

}  // namespace

void hud_map_draw(float width, float height, float) {
    const float s = height / 600.0f;
    if (key_down(KeyId::view_map))
        draw_full_map(width, s);
    else
        draw_minimap(width, s);
}
