// hud_ingame_3d.cpp — the in-game 3D layer in front of the world: the tool bar after a tool
// switch and the players and weapons of the selection screens.
#include <GL/glew.h>

#include <cmath>

#include "core/config.h"
#include "game/camera.h"
#include "game/player.h"
#include "game/weapon.h"
#include "net/map_transfer.h"
#include "render/matrix.h"
#include "render/model.h"
#include "render/player_draw.h"
#include "ui/hud.h"
#include "ui/hud_ingame.h"
#include "ui/hud_ingame_draw.h"

namespace {

constexpr float kDeg = 3.14159265f / 180.0f;

// Its own projection: 70 degrees, nothing beyond 128 blocks, the eye at the origin.
void begin_layer() {
    glDepthRange(0.0, 0.05);
    const float aspect = float(settings.xres) / float(settings.yres > 0 ? settings.yres : 1);
    glm_perspective(1.2217305f, aspect, 0.1f, 128.0f, matrix_projection);
    matrix_upload_projection();
    glm_mat4_identity(matrix_view);
    glm_mat4_identity(matrix_model);
    matrix_upload();
}

void end_layer() {
    glDepthRange(0.0, 1.0);
    glm_mat4_identity(matrix_model);
}

// A model at (x, y, z) turned by degrees about y, scaled, its centre on the spot.
void draw_turning(KV6Model* m, float x, float y, float z, float degrees, float scale, int team) {
    glm_mat4_identity(matrix_model);
    vec3 at = {x, y, z};
    glm_translate(matrix_model, at);
    vec3 up = {0.0f, 1.0f, 0.0f};
    glm_rotate(matrix_model, degrees * kDeg, up);
    glm_scale_uni(matrix_model, scale);
    vec3 centre = {(m->xpivot - m->xsiz / 2.0f) * m->scale, (m->zpivot - m->zsiz / 2.0f) * m->scale,
                   (m->ypivot - m->ysiz / 2.0f) * m->scale};
    glm_translate(matrix_model, centre);
    matrix_upload();
    kv6_draw(m, team);
}

// The four tools in a row while the bar shows, the held one lower and larger; a tool with
// nothing left to use is missing.
void draw_tool_bar(const Player& p, float now) {
    const float angle = 57.4f * now;
    struct Slot {
        int tool;
        int model;
        float x;
        bool shown;
    };
    const int gun_model = MODEL_SEMI + (p.weapon < WEAPON_COUNT ? p.weapon : 0);
    const Slot slots[4] = {
        {TOOL_SPADE, MODEL_SPADE, -2.25f, true},
        {TOOL_BLOCK, MODEL_BLOCK, -0.75f, local_inventory.blocks > 0},
        {TOOL_GUN, gun_model, 0.75f, local_inventory.ammo + local_inventory.ammo_reserve > 0},
        {TOOL_GRENADE, MODEL_GRENADE, 2.25f, local_inventory.grenades > 0},
    };
    KV6Model& block = models[MODEL_BLOCK];
    block.red = p.block_color[0] / 255.0f;
    block.green = p.block_color[1] / 255.0f;
    block.blue = p.block_color[2] / 255.0f;
    for (const Slot& s : slots) {
        if (!s.shown)
            continue;
        const bool held = p.held_tool == s.tool;
        draw_turning(&models[s.model], s.x, held ? -2.0f : -1.5f, -6.0f, angle, held ? 1.5f : 1.0f, p.team);
    }
}

// A player standing at (x, y, z), facing as a turn of degrees about y would turn it.
void draw_preview_player(int team, float x, float y, float z, float degrees, float now) {
    Player preview{};
    preview.alive = 1;
    preview.connected = 1;
    preview.team = uint8_t(team);
    preview.held_tool = TOOL_GUN;
    preview.weapon = players[local_player_id >= 0 ? local_player_id : 0].weapon;
    const float yaw = -degrees * kDeg;
    const float dir[3] = {std::cos(yaw), 0.0f, std::sin(yaw)};
    for (int i = 0; i < 3; i++) {
        preview.orientation[i] = dir[i];
        preview.orientation_smooth[i] = dir[i];
    }
    preview.pos[0] = preview.eye[0] = x;
    preview.pos[1] = preview.eye[1] = y;
    preview.pos[2] = preview.eye[2] = z;
    preview.walk_cycle_time = now;
    draw_player(&preview, PLAYER_PREVIEW_ID, now);
}

int preview_team() {
    const bool joined = local_player_id >= 0 && local_player_id < PLAYERS_MAX && players[local_player_id].connected;
    return joined ? players[local_player_id].team : ingame_state.chosen_team;
}

}  // namespace

void ingame_render_3d() {
    if (map_transfer.map_loading)
        return;
    const float now = hud_frame.now;
    const bool has_local = local_player_id >= 0 && local_player_id < PLAYERS_MAX;
    const bool tool_bar = has_local && camera.mode == CAMERA_FIRST_PERSON && players[local_player_id].tool_bar_shown;
    const int selection = ingame_state.selection_screen;
    if (!tool_bar && selection == SELECTION_NONE)
        return;
    begin_layer();
    if (tool_bar)
        draw_tool_bar(players[local_player_id], now);
    if (selection == SELECTION_TEAM) {
        draw_preview_player(0, -1.4f, -2.0f, -3.0f, -67.5f, now);
        draw_preview_player(1, 1.4f, -2.0f, -3.0f, -112.5f, now);
    } else if (selection == SELECTION_WEAPON) {
        const int team = preview_team();
        for (int w = 0; w < WEAPON_COUNT; w++)
            draw_turning(&models[MODEL_SEMI + w], -1.5f + 1.5f * float(w), -1.25f, -3.25f, 90.0f * now, 1.0f, team);
    }
    end_layer();
}
