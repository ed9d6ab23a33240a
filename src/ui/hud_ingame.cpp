// hud_ingame.cpp — the in-game screen record: it shows and simulates the world.
#include "ui/hud_ingame.h"

#include "core/config.h"
#include "core/text.h"
#include "game/camera.h"
#include "game/intent.h"
#include "game/player.h"
#include "game/tool_use.h"
#include "net/network.h"

IngameState ingame_state;

namespace {

enum Selection : int { SELECTION_NONE = 0, SELECTION_TEAM = 1, SELECTION_WEAPON = 2 };

// The join request: the server answers with the local player's PacketCreatePlayer.
void queue_join(uint8_t team, uint8_t weapon) {
    IntentAction join{};
    join.kind = INTENT_JOIN;
    join.team = team;
    join.weapon = weapon;
    intent_queue(join);
}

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
        queue_join(uint8_t(ingame_state.chosen_team), weapon);
    }
    ingame_state.selection_screen = SELECTION_NONE;
}

// select_1 .. select_3 on the open selection screen.
void choose(int index) {
    static const uint8_t kTeams[3] = {0, 1, TEAM_SPECTATOR};
    if (ingame_state.selection_screen == SELECTION_TEAM)
        choose_team(kTeams[index]);
    else if (ingame_state.selection_screen == SELECTION_WEAPON)
        choose_weapon(uint8_t(index));
}

// change_team and change_weapon open their screen, or close it when it is already open.
void toggle_selection(int screen) {
    ingame_state.selection_screen = ingame_state.selection_screen == screen ? SELECTION_NONE : screen;
}

void ingame_key(int id, int action, int, int) {
    if (action != 0 || ingame_state.chat_mode != 0)
        return;
    switch (KeyId(id)) {
    case KeyId::change_team:
        toggle_selection(SELECTION_TEAM);
        break;
    case KeyId::change_weapon:
        toggle_selection(SELECTION_WEAPON);
        break;
    case KeyId::select_1:
        choose(0);
        break;
    case KeyId::select_2:
        choose(1);
        break;
    case KeyId::select_3:
        choose(2);
        break;
    case KeyId::tool_spade:
    case KeyId::tool_block:
    case KeyId::tool_gun:
    case KeyId::tool_grenade:
    case KeyId::last_tool:
    case KeyId::reload:
        // A selection opened or closed by an earlier event of this frame counts already.
        intent.held.selecting = ingame_state.selection_screen != SELECTION_NONE;
        tool_use_key(KeyId(id), hud_frame.now);
        break;
    case KeyId::quit_game:
        // Before the local player exists the selection is the way in; Esc then belongs to
        // the exit prompt.
        if (ingame_state.selection_screen != SELECTION_NONE && !(network.connected && !network.joined))
            ingame_state.selection_screen = SELECTION_NONE;
        break;
    default:
        break;
    }
}

// Spectator clicks choose whom the camera follows; the tools take the rest of the clicks.
void ingame_mouse_click(double, double, int button, int action, int) {
    if (camera.mode == CAMERA_FREE || camera.mode == CAMERA_ORBIT)
        camera_mouse_click(button, action);
    else if (tool_use_mouse_click(button, action, hud_frame.now) == TOOL_CLICK_EMPTY)
        centre_message_set("RELOAD", 0x0000FF, 0.4f, hud_frame.now);
}

void ingame_scroll(double y_offset) {
    tool_use_scroll(y_offset, hud_frame.now);
}

}  // namespace

void ingame_take_requests() {
    if (game_hud.team_selection_due) {
        ingame_state.selection_screen = SELECTION_TEAM;
        game_hud.team_selection_due = false;
    }
}

// Entries stay empty until the in-game layer is drawn; callers skip empty ones.
Hud hud_ingame = {
    .init = nullptr,
    .render_3d = nullptr,
    .render_2d = nullptr,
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
