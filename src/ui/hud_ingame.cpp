// hud_ingame.cpp — the in-game screen: its record, its start and its keys.
#include "ui/hud_ingame.h"

#include "audio/sound.h"
#include "core/config.h"
#include "core/log.h"
#include "game/camera.h"
#include "game/intent.h"
#include "game/player.h"
#include "game/tool_use.h"
#include "net/network.h"
#include "ui/chat.h"
#include "ui/hud_ingame_draw.h"
#include "ui/palette.h"

IngameState ingame_state;

namespace {

// The join request: the server answers with the local player's PacketCreatePlayer.
void queue_join(uint8_t team, uint8_t weapon) {
    IntentAction join{};
    join.kind = INTENT_JOIN;
    join.team = team;
    join.weapon = weapon;
    intent_queue(join);
}

// Once joined, a choice is sent at once as a team change. Before that, a playing team is only
// remembered in chosen_team and the weapon screen opens; choose_weapon then sends both in a single
// join request. Spectators need no weapon, so their join goes out from here.
void choose_team(uint8_t team) {
    if (network.joined) {
        IntentAction change{};
        change.kind = INTENT_CHANGE_TEAM;
        change.team = team;
        intent_queue(change);
        ingame_state.selection_screen = SELECTION_NONE;
        return;
    }
    ingame_state.chosen_team = team;
    if (team == TEAM_SPECTATOR) {
        queue_join(TEAM_SPECTATOR, 0);
        ingame_state.selection_screen = SELECTION_NONE;
    } else {
        ingame_state.selection_screen = SELECTION_WEAPON;
    }
}

void choose_weapon(uint8_t weapon) {
    if (network.joined) {
        IntentAction change{};
        change.kind = INTENT_CHANGE_WEAPON;
        change.weapon = weapon;
        intent_queue(change);
    } else {
        // chosen_team was stored by choose_team when it opened the weapon screen.
        queue_join(uint8_t(ingame_state.chosen_team), weapon);
    }
    ingame_state.selection_screen = SELECTION_NONE;
}

// select_1 .. select_3 on the open selection screen.
void choose(int index) {
    // Indexed by select key: the third slot stands for spectating, whose team value need not be 2.
    static const uint8_t kTeams[3] = {0, 1, TEAM_SPECTATOR};
    if (ingame_state.selection_screen == SELECTION_TEAM)
        choose_team(kTeams[index]);
    else if (ingame_state.selection_screen == SELECTION_WEAPON)
        choose_weapon(uint8_t(index));
}

// Prompt and pointer change together: the pointer is free while the prompt shows and captured
// again once it closes.
void set_exit_prompt(bool shown) {
    ingame_state.exit_prompt = shown;
    hud_cursor_set(shown ? HUD_CURSOR_FREE : HUD_CURSOR_CAPTURED);
}

// Before the local player exists the selection is the way in: Esc then belongs to the exit
// prompt instead of closing it.
bool selection_is_the_way_in() {
    return network.connected && !network.joined;
}

// change_team, change_weapon and Esc on the selection screens.
void selection_key(KeyId id) {
    const int open = ingame_state.selection_screen;
    const int own = id == KeyId::change_team ? SELECTION_TEAM : SELECTION_WEAPON;
    if (id == KeyId::quit_game) {
        if (selection_is_the_way_in())
            set_exit_prompt(!ingame_state.exit_prompt);
        else
            ingame_state.selection_screen = SELECTION_NONE;
        return;
    }
    // The key of the open screen closes it; the other key switches straight over, so change_weapon
    // on the team screen shows the weapons.
    ingame_state.selection_screen = open == own ? SELECTION_NONE : own;
}

void change_volume(int step) {
    int volume = settings.volume + step;
    // Held to 0 to 10: a step up from 10 stays at 10, and the message still appears.
    settings.volume = volume < 0 ? 0 : (volume > 10 ? 10 : volume);
    sound_apply_volume();
    char line[32];
    std::snprintf(line, sizeof line, "Volume: %i", settings.volume);
    message_add(&game_hud.chat_lines, line, COLOUR_RED, hud_frame.now);
}

// Indexes players without a check, so callers must first pass holds_block_tool, as palette_key and
// sample_color do. The local copy changes at once, so the next palette step starts from the new
// colour without waiting for the queued intent.
void send_block_color(const uint8_t rgb[3]) {
    Player& p = players[local_player_id];
    for (int i = 0; i < 3; i++)
        p.block_color[i] = rgb[i];
    IntentAction set{};
    set.kind = INTENT_SET_COLOR;
    for (int i = 0; i < 3; i++)
        set.color[i] = rgb[i];
    intent_queue(set);
}

bool holds_block_tool() {
    // The range test comes first and short-circuits, so players is never read with an id outside
    // the array.
    return local_player_id >= 0 && local_player_id < PLAYERS_MAX && players[local_player_id].held_tool == TOOL_BLOCK;
}

void palette_key(int dx, int dy) {
    if (camera.mode != CAMERA_FIRST_PERSON || !holds_block_tool())
        return;
    uint8_t next[3];
    palette_step(players[local_player_id].block_color, dx, dy, next);
    send_block_color(next);
}

void sample_color(float now) {
    if (!holds_block_tool())
        return;
    Player& p = players[local_player_id];
    p.tool_switch_time = now;
    p.tool_bar_time = now;
    p.tool_bar_shown = 1;
    uint8_t rgb[3];
    palette_sample(now, rgb);
    send_block_color(rgb);
}

// F1-F4, sneak and crouch as debugging aids on a local map. Sneak and crouch keep their
// movement meaning in the first person: only a debugging camera turns them into aids.
bool offline_debug_key(KeyId id) {
    if (network.connected)
        return false;
    if (id >= KeyId::camera_mode_0 && id <= KeyId::camera_mode_3) {
        // The subtraction needs the four camera_mode ids to stay consecutive in KeyId, and in the
        // order of the camera mode values.
        camera.mode = int(id) - int(KeyId::camera_mode_0);
        return true;
    }
    if (camera.mode == CAMERA_FIRST_PERSON || local_player_id < 0 || local_player_id >= PLAYERS_MAX)
        return false;
    Player& p = players[local_player_id];
    if (id == KeyId::sneak) {
        log_message(LOG_DEBUG, "hud", __LINE__, "%f,%f,%f,%f,%f", double(camera.position[0]),
                    double(camera.position[1]), double(camera.position[2]), double(camera.yaw), double(camera.pitch));
        p.pos[0] = 256.0f;
        p.pos[1] = 63.0f;
        p.pos[2] = 256.0f;
        return true;
    }
    if (id == KeyId::crouch) {
        p.alive = !p.alive;
        return true;
    }
    return false;
}

void ingame_key(int id, int action, int ctrl, int key) {
    // Tested before the action filter, because the chat input also acts on repeats such as a held
    // Backspace. While it is open no other binding here sees a key.
    if (ingame_state.chat_mode != 0) {
        chat_key(id, action, key);
        return;
    }
    // From here on only presses count; releases and repeats are dropped.
    if (action != 0)
        return;
    const float now = hud_frame.now;
    const KeyId k = KeyId(id);
    if (offline_debug_key(k))
        return;
    // The selection screens take their keys first.
    if (ingame_state.selection_screen != SELECTION_NONE &&
        ((k == KeyId::change_team && ingame_state.selection_screen == SELECTION_TEAM) ||
         (k == KeyId::change_weapon && ingame_state.selection_screen == SELECTION_WEAPON) ||
         k == KeyId::quit_game)) {
        // Only these keys are diverted. The select keys, volume and chat still reach the switch
        // while a selection is open.
        selection_key(k);
        return;
    }
    switch (k) {
    case KeyId::volume_up: change_volume(1); break;
    case KeyId::volume_down: change_volume(-1); break;
    case KeyId::chat_command: chat_open(1, "/", key); break;
    case KeyId::chat_global: chat_open(1, "", key); break;
    case KeyId::answer_yes:
        // One key with two meanings: it confirms leaving while the prompt shows, and otherwise
        // opens team chat. Leaving is only flagged here and collected through
        // ingame_take_leave_request.
        if (ingame_state.exit_prompt)
            ingame_state.leave_requested = true;
        else
            chat_open(2, "", key);
        break;
    case KeyId::answer_no:
        if (ingame_state.exit_prompt)
            set_exit_prompt(false);
        break;
    // Reached only with no selection open, since an open one has already taken this key above.
    case KeyId::quit_game: set_exit_prompt(!ingame_state.exit_prompt); break;
    case KeyId::change_team:
    case KeyId::change_weapon: selection_key(k); break;
    case KeyId::select_1: choose(0); break;
    case KeyId::select_2: choose(1); break;
    case KeyId::select_3: choose(2); break;
    case KeyId::tool_spade:
    case KeyId::tool_block:
    case KeyId::tool_gun:
    case KeyId::tool_grenade:
    case KeyId::last_tool:
    case KeyId::reload:
        // A selection opened or closed by an earlier event of this frame counts already.
        intent.held.selecting = ingame_state.selection_screen != SELECTION_NONE;
        tool_use_key(k, now);
        break;
    case KeyId::sneak:
        // Offline with a valid local player, offline_debug_key has already consumed sneak in these
        // modes, so this toggle serves the remaining cases, such as spectating on a server.
        if (camera.mode == CAMERA_FREE || camera.mode == CAMERA_ORBIT)
            camera.following = !camera.following;
        break;
    case KeyId::cube_color_up: palette_key(0, -1); break;
    case KeyId::cube_color_down: palette_key(0, 1); break;
    case KeyId::cube_color_left: palette_key(-1, 0); break;
    case KeyId::cube_color_right: palette_key(1, 0); break;
    case KeyId::cube_color_sample: sample_color(now); break;
    default: break;
    }
    (void)ctrl;
}

void ingame_init() {
    ingame_state.chat_mode = 0;
    ingame_state.exit_prompt = false;
    ingame_state.leave_requested = false;
    // set_hud has just freed the pointer; this asks for it back for mouse look.
    hud_cursor_set(HUD_CURSOR_CAPTURED);
}

// Spectator clicks choose whom the camera follows; the tools take the rest of the clicks.
void ingame_mouse_click(double, double, int button, int action, int) {
    // With the prompt up the pointer is free, and a click must neither fire a tool nor change the
    // followed player.
    if (ingame_state.exit_prompt)
        return;
    if (camera.mode == CAMERA_FREE || camera.mode == CAMERA_ORBIT)
        camera_mouse_click(button, action);
    else if (tool_use_mouse_click(button, action, hud_frame.now) == TOOL_CLICK_EMPTY)
        centre_message_set("RELOAD", 0x0000FF, 0.4f, hud_frame.now);
}

void ingame_scroll(double y_offset) {
    tool_use_scroll(y_offset, hud_frame.now);
}

}  // namespace

// Clearing the flag makes each request open the team screen once; otherwise the screen would
// reopen on every call after the player closed it.
void ingame_take_requests() {
    if (game_hud.team_selection_due) {
        ingame_state.selection_screen = SELECTION_TEAM;
        game_hud.team_selection_due = false;
    }
}

// Reading clears the request, so one confirmation is reported to one caller only.
bool ingame_take_leave_request() {
    bool requested = ingame_state.leave_requested;
    ingame_state.leave_requested = false;
    return requested;
}

// With ui null, set_hud skips the kit setup and hud_render_2d calls ingame_render_2d with a null
// context, outside any kit frame.
Hud hud_ingame = {
    .init = ingame_init,
    .render_3d = ingame_render_3d,
    .render_2d = ingame_render_2d,
    .on_key = ingame_key,
    .on_mouse_location = nullptr,  // the frame turns the camera by the cursor's movement
    .on_mouse_click = ingame_mouse_click,
    .on_scroll = ingame_scroll,
    .on_touch = nullptr,
    .ui_image = nullptr,
    .shows_world = 1,
    .show_view_model = 0,
    .ui = nullptr,
};
