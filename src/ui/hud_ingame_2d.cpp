// hud_ingame_2d.cpp — the in-game 2D layer, drawn in window pixels with y up, in a fixed order:
// network graph, loading screen, prompts, countdown, crosshair or scope, health, tools,
// palette, messages, capture bar, aimed player, exit prompt, centre message, fps.
#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "audio/sound.h"
#include "core/color.h"
#include "core/config.h"
#include "game/camera.h"
#include "game/gamemode.h"
#include "game/messages.h"
#include "game/player.h"
#include "game/tool_use.h"
#include "game/weapon.h"
#include "net/map_transfer.h"
#include "net/network.h"
#include "render/font.h"
#include "render/texture.h"
#include "ui/chat.h"
#include "ui/hud_ingame.h"
#include "ui/hud_ingame_draw.h"
#include "ui/hud_map.h"

namespace {

// One frame's layout: the window and its scales, and the time.
struct Layout {
    float w, h;  // window pixels
    float s;     // h / 600: sizes scale with the height
    // Scales positions across the width in the network graph alone. The rest of the layer starts
    // from w or h and measures with s, so it keeps its proportions in a wide window.
    float sx;    // w / 800
    float now;
};

// The loading screen's credits line.
constexpr const char* kCredits = "Delvora: a world of coloured cubes to dig, build and fight in. Made by its players.";

// The arrays hold 15 characters and the terminator; a longer literal in the table does not
// compile.
struct ControlRow {
    char action[16];
    char key[16];
};
// draw_controls prints the rows in this order, 18·s apart. The key names are plain text, not
// looked up from KeyId, so a changed binding has to be changed here as well.
constexpr ControlRow kControls[] = {
    {"Movement", "W S A D"},   {"Fire", "L. Mouse"},        {"Gunsight", "R. Mouse"},
    {"Weapons", "1-4/Wheel"},  {"Reload", "R"},             {"Jump", "Space"},
    {"Crouch", "CTRL"},        {"Sneak", "V"},              {"Sprint", "SHIFT"},
    {"View Score", "TAB"},     {"Map", "M"},                {"Change Team", ","},
    {"Change Weapon", "."},    {"Global Chat", "T"},        {"Team Chat", "Y"},
    {"Color Select", "Arrow Keys"}, {"Grab Color", "E"},    {"Quit", "ESC"},
};

// Red sits in the low byte, so 0xFFFF00 gives red 0, green 255, blue 255, which is cyan. The top
// byte is ignored.
void color_packed(uint32_t c) {
    glColor3ub(uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16));
}

void white() {
    glColor3f(1.0f, 1.0f, 1.0f);
}

void text(const char* t, float x, float y, float size) {
    font_render(t, x, y, size);
}

// Measures with the font selected at the time, so font_select has to come before the call. y is
// the top of the text, as in the other text helpers.
void text_centred(const char* t, float cx, float y, float size) {
    font_render(t, cx - font_length(t, size) / 2.0f, y, size);
}

void text_right(const char* t, float right, float y, float size) {
    font_render(t, right - font_length(t, size), y, size);
}

void image(const Texture& t, float x, float y, float w, float h) {
    texture_draw(&t, x, y, w, h, 0.0f, 0.0f, 1.0f, 1.0f);
}

// A plain rectangle in the current colour, top-left corner at (x, y).
void rect(float x, float y, float w, float h) {
    // With texturing left on by an earlier draw, the fill would be tinted by whatever texture is
    // bound.
    glDisable(GL_TEXTURE_2D);
    texture_draw_empty(x, y, w, h);
}

// Anything but team 0 or 1, such as a spectator or an unowned territory, takes the fallback
// colour.
uint32_t team_colour_or(int team, uint32_t other) {
    return team == 0 || team == 1 ? team_color_packed(team) : other;
}

// The player whose view the HUD shows: the local player in the first person, the followed one
// while a spectator camera follows; -1 otherwise.
int viewed_player() {
    if (camera.mode == CAMERA_FIRST_PERSON)
        return local_player_id;
    if ((camera.mode == CAMERA_FREE || camera.mode == CAMERA_ORBIT) && camera.following)
        return camera.followed_player;
    // The caller checks for this and skips the scope, health, tool counter and palette, which
    // index players without a check of their own.
    return -1;
}

// Unlike viewed_player, this accepts the orbit camera even when it follows nobody, so the hint and
// the countdown can show while there is no player to draw a HUD for.
bool spectating_camera() {
    return camera.mode == CAMERA_ORBIT || (camera.mode == CAMERA_FREE && camera.following);
}

// Out bytes, in bytes and ping of the last 40 seconds, the oldest at the left, in a framed
// panel: the frame is the bigger rectangle wherever the depth buffer does not hold the panel.
void draw_network_graph(const Layout& l, bool loading) {
    const float s = l.s, sx = l.sx;
    if (loading)
        white();
    else
        glColor3f(0.0f, 0.0f, 0.0f);
    glEnable(GL_DEPTH_TEST);
    // With colour writes off, the panel's rectangle goes into the depth buffer alone and the
    // picture inside it stays as it was.
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    rect(8 * sx, 380 * s, 160 * s, 160 * s);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // Both rectangles lie at the same depth, so the bigger one fails this test inside the panel
    // and leaves just its rim. The panel spans 220·s to 380·s in height and the frame 219·s to
    // 381·s.
    glDepthFunc(GL_NOTEQUAL);
    rect(7 * sx, 381 * s, 162 * s, 162 * s);
    // The depth function is global state; left at GL_NOTEQUAL it would upset later depth-tested
    // drawing.
    glDepthFunc(GL_LEQUAL);
    glDisable(GL_DEPTH_TEST);

    const TrafficStats* stats = network.traffic_stats;
    // The busiest entry sets the scale: its column reaches the full 160·s and the others are drawn
    // in proportion to it.
    int max = 0;
    for (int i = 0; i < TRAFFIC_STATS_LEN; i++)
        max = std::max(max, stats[i].out_bytes + stats[i].in_bytes);
    const float base = 220 * s;
    for (int i = 0; i < TRAFFIC_STATS_LEN; i++) {
        // Entry 0 is the newest, so reading from the end puts the oldest in the leftmost column.
        // Columns are 4·s wide, and 40 of them fill the 160·s panel.
        const TrafficStats& e = stats[TRAFFIC_STATS_LEN - 1 - i];
        const float x = 8 * sx + 4 * float(i) * s;
        // With no traffic in any entry, max is 0 and the division below would have no meaning; the
        // ping is still drawn.
        if (max > 0) {
            // The blue column covers both directions and the green one is drawn over its lower
            // part, so the blue left visible is the out share. With max 2000, out 500 and in 1000,
            // blue rises to 120·s, green to 80·s, and 40·s of blue shows.
            const float total = 160.0f * float(e.out_bytes + e.in_bytes) / float(max) * s;
            const float in = 160.0f * float(e.in_bytes) / float(max) * s;
            glColor3f(0.0f, 0.0f, 1.0f);
            rect(x, base + total, 4 * s, total);
            glColor3f(0.0f, 1.0f, 0.0f);
            rect(x, base + in, 4 * s, in);
        }
        // One unit of height stands for 25 of ping: 500 rises 20·s, and 4000 or more stays at the
        // panel's top. Drawn last, it covers the lower part of the byte columns.
        const float ping = std::min(float(e.ping) / 25.0f, 160.0f) * s;
        glColor3f(1.0f, 0.0f, 0.0f);
        rect(x, base + ping, 4 * s, ping);
    }
    char line[48];
    font_select(FONT_TERMINAL);
    glColor3f(0.0f, 1.0f, 0.0f);
    // The three figures come from entry 1, the one before the newest, and each takes the colour of
    // its columns above.
    std::snprintf(line, sizeof line, "in: %i b/s", stats[1].in_bytes);
    text(line, 8 * sx, 212 * s, 8 * s);
    glColor3f(0.0f, 0.0f, 1.0f);
    std::snprintf(line, sizeof line, "out: %i b/s", stats[1].out_bytes);
    text(line, 8 * sx + 80 * s, 212 * s, 8 * s);
    glColor3f(1.0f, 0.0f, 0.0f);
    std::snprintf(line, sizeof line, "ping: %i", stats[1].ping);
    text(line, 8 * sx, 202 * s, 8 * s);
    // Other drawing functions, such as draw_countdown, print without selecting a font, so whoever
    // switches to FONT_TERMINAL has to switch back.
    font_select(FONT_FIXEDSYS);
    white();
}

// A bar 440·s wide and 20·s tall centred with its top at h/4: the left share in one colour,
// the rest in another.
void draw_bar(const Layout& l, float share, uint32_t left, uint32_t right, bool right_first) {
    const float s = l.s, width = 440 * s, x = (l.w - width) / 2.0f, y = l.h / 4.0f;
    // Outside 0 to 1 one of the two parts would get a negative width. A share of 0.25 gives 110·s
    // on the left and 330·s on the right.
    share = std::clamp(share, 0.0f, 1.0f);
    auto draw_left = [&] {
        color_packed(left);
        image(texture_white, x, y, width * share, 20 * s);
    };
    auto draw_right = [&] {
        color_packed(right);
        image(texture_white, x + width * share, y, width * (1.0f - share), 20 * s);
    };
    if (right_first) {
        draw_right();
        draw_left();
    } else {
        draw_left();
        draw_right();
    }
    white();
}

void draw_loading(const Layout& l) {
    const float s = l.s;
    // Sized from the height at 4:3, so 560·s by 420·s. Its lower edge is at 140·s, and the bar,
    // drawn afterwards from 150·s down to 130·s, overlaps it.
    const float splash_h = 0.7f * l.h, splash_w = splash_h * 4.0f / 3.0f;
    white();
    image(texture_splash, (l.w - splash_w) / 2.0f, 560 * s, splash_w, splash_h);
    // Negative counts are taken as 0, and a total of 0 gives an empty bar instead of a division by
    // zero.
    const int received = std::max(map_transfer.map_received, 0), total = std::max(map_transfer.map_total, 0);
    const float share = total > 0 ? float(received) / float(total) : 0.0f;
    draw_bar(l, share, color_rgb(255, 255, 50), color_rgb(68, 68, 68), false);
    char line[64];
    std::snprintf(line, sizeof line, "Loading Map %iKB/%iKB", received / 1024, total / 1024);
    glColor3ub(69, 69, 69);
    text_centred(line, l.w / 2.0f, 130 * s, 27 * s);
    font_select(FONT_TERMINAL);
    glColor3f(1.0f, 1.0f, 0.0f);
    text(kCredits, 0.0f, 8 * s, 8 * s);
    font_select(FONT_FIXEDSYS);
    white();
}

void draw_selection_prompts(const Layout& l) {
    const float s = l.s, y = 61 * s, size = 18 * s;
    glColor3f(1.0f, 0.0f, 0.0f);
    char line[64];
    // The prompts stand under the previews of ingame_render_3d: team 0 left, team 1 right, so key
    // 3 gets the middle. The weapon previews run left to right in key order. Changing one side
    // means changing the other.
    if (ingame_state.selection_screen == SELECTION_TEAM) {
        std::snprintf(line, sizeof line, "Press 1 to join %s", teams[0].team_name);
        text_centred(line, l.w / 4.0f, y, size);
        std::snprintf(line, sizeof line, "Press 2 to join %s", teams[1].team_name);
        text_centred(line, 3.0f * l.w / 4.0f, y, size);
        text_centred("Press 3 to spectate", l.w / 2.0f, y, size);
    } else if (ingame_state.selection_screen == SELECTION_WEAPON) {
        text_centred("Press 1 to select", l.w / 4.0f, y, size);
        text_centred("Press 2 to select", l.w / 2.0f, y, size);
        text_centred("Press 3 to select", 3.0f * l.w / 4.0f, y, size);
    }
    white();
}

void draw_spectator_labels(const Layout& l) {
    const float s = l.s;
    const int id = camera.followed_player;
    // The id is checked before it indexes players, and the local player's own name is not shown.
    if (camera.following && id >= 0 && id < PLAYERS_MAX && id != local_player_id) {
        const Player& p = players[id];
        // One byte longer than the field and zeroed, so the copy is terminated even when the name
        // fills the whole field.
        char name[sizeof p.name + 1] = {};
        std::memcpy(name, p.name, sizeof p.name);
        color_packed(team_colour_or(p.team, COLOUR_WHITE));
        font_select(FONT_TERMINAL);
        text_centred(name, l.w / 2.0f, l.h / 4.0f, 8 * s);
        font_select(FONT_FIXEDSYS);
    }
    glColor3f(1.0f, 1.0f, 0.0f);
    text_centred("Click to switch players", l.w / 2.0f, l.h, 18 * s);
    white();
}

// "INSERT COIN:n" while the respawn delay runs; each new value of 3 or less beeps, the last
// second in its own tone.
void draw_countdown(const Layout& l) {
    const float since = l.now - game_hud.death_time;
    if (since > game_hud.respawn_delay || since < 0.0f)
        return;
    // Both parts are cut to whole seconds before subtracting. With a delay of 5, the text shows 5
    // at 0.4 seconds and 1 at 4.2 seconds.
    const int value = int(game_hud.respawn_delay) - int(since);
    char line[32];
    std::snprintf(line, sizeof line, "INSERT COIN:%i", value);
    glColor3f(1.0f, 0.0f, 0.0f);
    // While a player is followed, draw_health uses the row below 53·s at the centre, so the
    // countdown moves up one row to clear it.
    text_centred(line, l.w / 2.0f, (camera.following ? 106.0f : 53.0f) * l.s, 53 * l.s);
    white();
    // This runs every frame, so the remembered value keeps one number from beeping again and
    // again. It is updated with sound off too, so switching sound on does not replay a beep for
    // the number already showing.
    if (value != game_hud.last_countdown) {
        game_hud.last_countdown = value;
        if (value <= 3 && sound_enabled)
            sound_play_local(value == 1 ? SOUND_BEEP1 : SOUND_BEEP2);
    }
}

const Texture* scope_of(int weapon) {
    switch (weapon) {
    case WEAPON_RIFLE: return &texture_zoom_semi;
    case WEAPON_SMG: return &texture_zoom_smg;
    case WEAPON_SHOTGUN: return &texture_zoom_shotgun;
    // With no scope image the caller falls back to the crosshair.
    default: return nullptr;
    }
}

void draw_scope_or_crosshair(const Layout& l, int viewed) {
    const Player& p = players[viewed];
    const Texture* scope = scope_of(p.weapon);
    white();
    // The height check also keeps the aspect ratio below from dividing by zero. If any condition
    // fails, the plain crosshair is drawn.
    if (p.held_tool == TOOL_GUN && (p.input_buttons & BUTTON_SECONDARY) && p.alive && scope && scope->height > 0) {
        const WeaponStats* w = weapon_stats(p.weapon);
        // The local player's last shot is kept in local_inventory, a followed player's in the
        // Player entry.
        const float last = viewed == local_player_id ? local_inventory.last_fire_time : p.last_shot_time;
        float k = 1.0f;
        // A shot enlarges the scope to 1.25, and it shrinks evenly back to 1 over the weapon's
        // delay. With a delay of 0.5 seconds, 0.25 seconds after the shot k is 1.125. The max
        // holds it at 1 from then on.
        if (w && w->delay > 0.0f)
            k = std::max(1.0f, 1.0f + 0.25f * (1.0f - (l.now - last) / w->delay));
        const float height = k * l.h, width = height * float(scope->width) / float(scope->height);
        const float x = (l.w - width) / 2.0f, y = (l.h + height) / 2.0f;
        image(*scope, x, y, width, height);
        // The strips beside the image repeat its outermost texel columns.
        const float texel = 1.0f / float(scope->width);
        // True when the image is narrower than the window. A square scope at k = 1 in an 800 by
        // 600 window is 600 wide, leaving 100 on each side. The last two arguments of texture_draw
        // are the size of the texture area, not its far corner.
        if (x > 0.0f) {
            texture_draw(scope, 0.0f, y, x, height, 0.0f, 0.0f, texel, 1.0f);
            texture_draw(scope, x + width, y, l.w - x - width, height, 1.0f - texel, 0.0f, texel, 1.0f);
        }
        return;
    }
    // The crosshair stays 16 pixels at any window size, and the floor puts it on whole pixels so
    // that an odd width does not blur it: at 801 wide, 392.5 becomes 392.
    image(texture_target, std::floor(l.w / 2.0f - 8.0f), std::floor(l.h / 2.0f + 8.0f), 16.0f, 16.0f);
}

// The red arc of the last hit points toward where it came from.
void draw_hit_indicator(const Layout& l) {
    // The arc lasts half a second. A damage time of 0 or less counts as no hit, which keeps the
    // arc away during the clock's first half second.
    if (l.now - game_hud.damage_time >= 0.5f || game_hud.damage_time <= 0.0f || local_player_id < 0)
        return;
    const Player& p = players[local_player_id];
    // The facing angle minus the direction to the source. The second atan2 points from the source
    // to the camera, and the added half turn reverses it. Facing +x with the source ahead on +x
    // gives 0 - 3.14 + 3.14, so no rotation. damage_source holds x and z, in that order.
    const float angle = std::atan2(p.orientation[2], p.orientation[0]) -
                        std::atan2(camera.position[2] - game_hud.damage_source[1],
                                   camera.position[0] - game_hud.damage_source[0]) +
                        3.1415f;
    white();
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // texture_draw_rotated takes no texture, so the binding and the blending are set up here and
    // undone afterwards.
    glBindTexture(GL_TEXTURE_2D, texture_indicator.name);
    texture_draw_rotated(l.w / 2.0f, l.h / 2.0f, 200.0f, 200.0f, angle);
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
}

void draw_health(const Layout& l, int viewed) {
    const Player& p = players[viewed];
    // A followed player's exact health is not used here: the number is 100 while alive and 0 when
    // dead. Red therefore means 30 or less for the local player, but death for anyone else.
    int health;
    if (viewed == local_player_id)
        health = local_inventory.health;
    else
        health = p.alive ? 100 : 0;
    const bool low = viewed == local_player_id ? health <= 30 : !p.alive;
    char line[16];
    std::snprintf(line, sizeof line, "%i", health);
    if (low)
        glColor3f(1.0f, 0.0f, 0.0f);
    else
        white();
    text_right(line, l.w / 2.0f, 53 * l.s, 53 * l.s);
    image(texture_health, l.w / 2.0f, 44 * l.s, 32 * l.s, 32 * l.s);
    white();
}

void draw_tool_counter(const Layout& l, int viewed) {
    const Player& p = players[viewed];
    const bool own = viewed == local_player_id;
    // With the block in hand, the counter moves left by the 64·s that draw_palette fills in the
    // corner.
    const float s = l.s, o = p.held_tool == TOOL_BLOCK ? 64 * s : 0.0f;
    char line[24];
    const Texture* icon = &texture_block;
    bool empty = false;
    switch (p.held_tool) {
    case TOOL_GUN: {
        const int magazine = own ? local_inventory.ammo : p.ammo;
        const int reserve = own ? int(local_inventory.ammo_reserve) : int(p.ammo_reserve);
        std::snprintf(line, sizeof line, "%i-%i", magazine, reserve);
        empty = magazine <= 0;
        icon = p.weapon == WEAPON_SMG ? &texture_ammo_smg
                                      : (p.weapon == WEAPON_SHOTGUN ? &texture_ammo_shotgun : &texture_ammo_semi);
        break;
    }
    case TOOL_GRENADE:
        // For a followed player the grenade and block counts are fixed numbers, 3 here and 50
        // below; just the gun shows figures from the Player entry.
        std::snprintf(line, sizeof line, "%i", own ? int(local_inventory.grenades) : 3);
        icon = &texture_grenade;
        break;
    // Every other tool shows the block count, so the spade does as well as the block itself.
    default:
        std::snprintf(line, sizeof line, "%i", own ? int(local_inventory.blocks) : 50);
        break;
    }
    glColor3f(1.0f, 1.0f, 0.0f);
    image(*icon, l.w - 44 * s - o, 44 * s, 32 * s, 32 * s);
    // Set after the icon is drawn, so an empty magazine turns the number red and leaves the icon
    // yellow.
    if (empty)
        glColor3f(1.0f, 0.0f, 0.0f);
    text(line, l.w - font_length(line, 53 * s) - 44 * s - o, 53 * s, 53 * s);
    white();
}

void draw_palette(const Layout& l, int viewed) {
    const Player& p = players[viewed];
    if (p.held_tool != TOOL_BLOCK)
        return;
    const float s = l.s;
    const uint32_t current = color_rgb(p.block_color[0], p.block_color[1], p.block_color[2]);
    for (int r = 0; r < 8; r++)
        for (int k = 0; k < 8; k++) {
            // The marker is found by comparing colours, so a block colour that is not in the
            // palette gets none.
            if (texture_palette_color(k, r) != current)
                continue;
            // The marker changes between black and white every quarter of a second.
            if (int(4.0f * l.now) % 2 == 0)
                glColor3f(0.0f, 0.0f, 0.0f);
            else
                white();
            rect(l.w + float(8 * k - 65) * s, float(65 - 8 * r) * s, 8 * s, 8 * s);
        }
    white();
    // Drawn last, so the image lies over the marker, which is set one unit up and to the left of
    // its cell.
    image(texture_color_palette, l.w - 64 * s, 64 * s, 64 * s, 64 * s);
}

void draw_controls(const Layout& l) {
    const float s = l.s;
    white();
    image(texture_splash, (l.w - 240 * s) / 2.0f, 599 * s, 240 * s, 180 * s);
    glColor3f(1.0f, 1.0f, 0.0f);
    text_centred("CONTROLS", l.w / 2.0f, 420 * s, 27 * s);
    // Actions end at the centre line and keys begin this far to its right: the width of a space
    // less an eighth of the text size.
    const float space = font_length(" ", 18 * s) - 18 * s / 8.0f;
    float y = 393 * s;
    for (const ControlRow& row : kControls) {
        text_right(row.action, l.w / 2.0f, y, 18 * s);
        text(row.key, l.w / 2.0f + space, y, 18 * s);
        y -= 18 * s;
    }
    white();
}

void draw_capture_bar(const Layout& l) {
    if (game_mode.gamemode != GAMEMODE_TC || local_player_id < 0)
        return;
    const ProgressBar& bar = game_mode.progress_bar;
    // An index at or past the count names no territory, so this has to come before the array is
    // read.
    if (bar.territory >= game_mode.tc.territory_count)
        return;
    const Territory& t = game_mode.tc.territories[bar.territory];
    if (t.team == bar.team)
        return;
    // Between updates the progress is carried on from the last known value: at rate 2, four
    // seconds add 0.05 · 2 · 4 = 0.4. A negative rate runs it down, but not below 0.
    const float progress = std::max(0.0f, bar.progress + 0.05f * bar.rate * (l.now - bar.start_time));
    if (progress >= 1.0f)
        return;
    const Player& p = players[local_player_id];
    float d2 = 0.0f;
    for (int i = 0; i < 3; i++)
        d2 += (p.pos[i] - t.pos[i]) * (p.pos[i] - t.pos[i]);
    // Compared as a square, which saves the root: the bar shows within 20 blocks of the territory,
    // height included.
    if (d2 >= 400.0f)
        return;
    draw_bar(l, progress, team_colour_or(bar.team, 0), team_colour_or(t.team, 0), true);
}

void draw_aimed_player(const Layout& l) {
    static const char* const kParts[4] = {"torso", "head", "arms", "legs"};
    const int id = aimed_player.id;
    // The part indexes kParts and the ids index players, so all are checked before use.
    if (id < 0 || id >= PLAYERS_MAX || local_player_id < 0 || aimed_player.part < 0 || aimed_player.part > 3)
        return;
    const Player& target = players[id];
    const Player& self = players[local_player_id];
    // A player on a team gets labels for team mates alone; a spectator gets them for everyone.
    if (self.team != TEAM_SPECTATOR && self.team != target.team)
        return;
    char name[sizeof target.name + 1] = {};
    std::memcpy(name, target.name, sizeof target.name);
    char line[64];
    std::snprintf(line, sizeof line, "%s's %s", name, kParts[aimed_player.part]);
    color_packed(team_colour_or(target.team, COLOUR_WHITE));
    font_select(FONT_TERMINAL);
    text_centred(line, l.w / 2.0f, 0.2f * l.h, 8 * l.s);
    font_select(FONT_FIXEDSYS);
    white();
}

void draw_exit_prompt(const Layout& l) {
    const float s = l.s;
    glColor3f(1.0f, 0.0f, 0.0f);
    text_centred("EXIT GAME? Y/N", l.w / 2.0f, l.h / 2.0f + 53 * s, 53 * s);
    // Whole seconds of the frame clock, split without padding: 125 shows as 2m5s.
    const int played = int(l.now);
    char line[48];
    std::snprintf(line, sizeof line, "Playing for %im%is", played / 60, played % 60);
    text_right(line, l.w, l.h, 27 * s);
    white();
}

void draw_centre_message(const Layout& l) {
    const CentreMessage& m = game_hud.centre_message;
    // A duration of 0 shows nothing.
    if (l.now - m.start >= m.duration)
        return;
    color_packed(m.color);
    text_centred(m.text, l.w / 2.0f, l.h / 2.0f, 53 * l.s);
    white();
}

void draw_fps(const Layout& l) {
    const float s = l.s;
    char line[32];
    white();
    // Without a connection the ping reads 0. With one it comes from entry 0, the newest, unlike
    // the graph's figure.
    std::snprintf(line, sizeof line, "%ims", network.connected ? network.traffic_stats[0].ping : 0);
    text(line, 11 * s, 0.33f * l.h, 20 * s);
    std::snprintf(line, sizeof line, "%i", hud_frame.fps);
    text(line, 11 * s, 0.33f * l.h - 20 * s, 20 * s);
}

}  // namespace

void ingame_render_2d(UiContext*, float scale_x, float scale_y) {
    const Layout l{800.0f * scale_x, 600.0f * scale_y, scale_y, scale_x, hud_frame.now};
    // Checked once here, since the id can lie outside players; local stays null then and the view
    // model is hidden.
    const bool local_valid = local_player_id >= 0 && local_player_id < PLAYERS_MAX;
    const Player* local = local_valid ? &players[local_player_id] : nullptr;

    // 1. The view model is shown in the first person only while no selection screen covers it.
    hud_ingame.show_view_model = local && local->team != TEAM_SPECTATOR &&
                                 (ingame_state.selection_screen == SELECTION_NONE || camera.mode != CAMERA_FIRST_PERSON);

    // Loading brings the graph up without the key, with a white frame instead of a black one.
    if (key_down(KeyId::network_stats) || map_transfer.map_loading)
        draw_network_graph(l, map_transfer.map_loading);
    if (map_transfer.map_loading) {
        draw_loading(l);
        if (settings.show_fps)
            draw_fps(l);
        // None of the playing HUD is drawn during a load, which is why the fps is drawn separately
        // just above.
        return;
    }
    // Comes after the loading branch, so the key cannot hide the loading screen, but it does drop
    // everything below, the exit prompt and the fps included.
    if (key_down(KeyId::hide_hud))
        return;

    draw_selection_prompts(l);
    // Tab while typing completes a word; it shows the board only with the chat closed.
    if ((key_down(KeyId::view_score) && ingame_state.chat_mode == 0) || camera.mode == CAMERA_OVERVIEW)
        hud_scoreboard_draw(l.w, l.h, l.now);
    if (spectating_camera()) {
        draw_spectator_labels(l);
        draw_countdown(l);
    }

    const int viewed = viewed_player();
    if (viewed >= 0 && viewed < PLAYERS_MAX) {
        draw_scope_or_crosshair(l, viewed);
        if (viewed == local_player_id)
            draw_hit_indicator(l);
        draw_health(l, viewed);
        draw_tool_counter(l, viewed);
        draw_palette(l, viewed);
    }

    // The overview camera shows the controls in place of the chat, and the map is left out below.
    if (camera.mode == CAMERA_OVERVIEW)
        draw_controls(l);
    else
        chat_draw(l.w, l.h, l.now);
    draw_capture_bar(l);
    if (camera.mode != CAMERA_OVERVIEW)
        hud_map_draw(l.w, l.h, l.now);
    draw_aimed_player(l);
    if (ingame_state.exit_prompt)
        draw_exit_prompt(l);
    draw_centre_message(l);
    if (settings.show_fps)
        draw_fps(l);
}
